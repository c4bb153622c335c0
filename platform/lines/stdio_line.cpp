#include "platform/lines/stdio_line.h"

#include <unistd.h>

#include "platform/lines/tty_device.h"

StdioLine::StdioLine(bool paced, uint32_t clockBps, uint32_t startBps) : HostLine(paced, clockBps, startBps) {
  // The descriptors stay blocking, as other users of them expect; the
  // helper writes only what a pipe takes at once.
  writeChunk_ = 512;
}

bool StdioLine::OpenHost(int& readFd, int& writeFd) {
  if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved_) == 0) {
    termios raw = saved_;
    cfmakeraw(&raw);
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) restoreTerminal_ = true;
  }
  // Standard output on a serial device (picocom's or minicom's line) keeps
  // only a little of the line's time queued.
  BoundOutput(SerialDeviceBps(STDOUT_FILENO));
  readFd = STDIN_FILENO;
  writeFd = STDOUT_FILENO;
  return true;
}

void StdioLine::CloseHost() {
  if (restoreTerminal_) tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
  restoreTerminal_ = false;
}

// Standard output on a terminal (a serial device, or the far side of a
// pseudo-terminal) drops what its queue holds; a pipe or a socket cannot.
void StdioLine::HostDiscardOutput() {
  if (isatty(STDOUT_FILENO)) tcflush(STDOUT_FILENO, TCOFLUSH);
}

std::size_t StdioLine::HostOutputQueued() { return TerminalOutputQueued(STDOUT_FILENO); }
