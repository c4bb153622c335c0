/*
 * Compares descriptors by the kernel's session and inode data, and opens /dev/tty only when
 * neither standard input nor output is already that terminal.
 */
#include "platform/screen/controlling_terminal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

bool IsControllingTerminal(int fd) {
  if (isatty(fd) != 1) return false;
  pid_t session = tcgetsid(fd);
  return session != -1 && session == getsid(0);
}

int OpenControllingTerminal() {
  if (IsControllingTerminal(STDIN_FILENO) || IsControllingTerminal(STDOUT_FILENO)) return -1;
  return open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
}

bool SameOpenFile(int a, int b) {
  struct stat sa, sb;
  if (fstat(a, &sa) != 0 || fstat(b, &sb) != 0) return false;
  // Inode numbers are unique only within one device, so both must match.
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}
