#include "platform/keyboard/terminal_mode.h"

#include <unistd.h>

bool InForeground(int fd) {
  pid_t foreground = tcgetpgrp(fd);
  return foreground == -1 || foreground == getpgrp();
}

bool EnterRawMode(int fd, termios& saved) {
  if (isatty(fd) != 1 || !InForeground(fd)) return false;
  if (tcgetattr(fd, &saved) != 0) return false;
  termios raw = saved;
  // Keys byte by byte, unechoed, unchanged: Enter as CR and Ctrl-S and
  // Ctrl-Q as keys.  Output is left alone.
  raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_lflag &= ~(ECHO | ECHONL | ICANON | IEXTEN);
  // Ctrl-C still stops the run through the exit handlers, but Ctrl-\ and
  // Ctrl-Z, which would leave the terminal raw, are plain keys.
  raw.c_lflag |= ISIG;
  raw.c_cc[VQUIT] = _POSIX_VDISABLE;
  raw.c_cc[VSUSP] = _POSIX_VDISABLE;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return tcsetattr(fd, TCSANOW, &raw) == 0;
}

void RestoreTerminalMode(int fd, const termios& saved) {
  tcsetattr(fd, TCSANOW, &saved);
  tcflush(fd, TCIFLUSH);
}
