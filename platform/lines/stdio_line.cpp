#include "platform/lines/stdio_line.h"

#include <limits.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/lines/tty_device.h"

namespace {

// The most one write gives a descriptor that stays blocking and says it
// has room: a terminal's queue may have room for little.  A socket is
// written without blocking, call by call, and takes what fits of a large
// chunk.
constexpr std::size_t TerminalWriteChunk = 512;
constexpr std::size_t SocketWriteChunk = 16384;

}  // namespace

StdioLine::StdioLine(bool paced, uint32_t clockBps, uint32_t startBps) : HostLine(paced, clockBps, startBps) {}

bool StdioLine::OpenHost(int& readFd, int& writeFd) {
  if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved_) == 0) {
    termios raw = saved_;
    cfmakeraw(&raw);
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) restoreTerminal_ = true;
  }
  // Standard output on a serial device (picocom's or minicom's line) keeps
  // only a little of the line's time queued.
  BoundOutput(SerialDeviceBps(STDOUT_FILENO));
  // The descriptors stay blocking, as other users of them expect, so the
  // helper writes only what the output takes at once: a pipe that says it
  // has room has a whole buffer free, PIPE_BUF bytes.
  struct stat out {};
  const bool known = fstat(STDOUT_FILENO, &out) == 0;
  socketOutput_ = known && S_ISSOCK(out.st_mode);
  writeChunk_ = socketOutput_ ? SocketWriteChunk : known && S_ISFIFO(out.st_mode) ? PIPE_BUF : TerminalWriteChunk;
  readFd = STDIN_FILENO;
  writeFd = STDOUT_FILENO;
  return true;
}

void StdioLine::CloseHost() {
  if (restoreTerminal_) tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
  restoreTerminal_ = false;
}

ssize_t StdioLine::HostWrite(const uint8_t* data, std::size_t count) {
  if (socketOutput_) return send(WriteFd(), data, count, MSG_DONTWAIT | MSG_NOSIGNAL);
  return HostLine::HostWrite(data, count);
}

// Standard output on a terminal (a serial device, or the far side of a
// pseudo-terminal) drops what its queue holds; a pipe or a socket cannot.
void StdioLine::HostDiscardOutput() {
  if (isatty(STDOUT_FILENO)) tcflush(STDOUT_FILENO, TCOFLUSH);
}

std::size_t StdioLine::HostOutputQueued() { return TerminalOutputQueued(STDOUT_FILENO); }
