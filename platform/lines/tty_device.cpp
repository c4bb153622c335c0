/*
 * Answers questions about an open terminal descriptor through fstat, termios and ioctl, without
 * changing its settings.
 */
#include "platform/lines/tty_device.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include "platform/lines/tty_speed.h"

// Unix98 pseudo-terminal slaves use majors 136 to 143.
bool IsPtySlave(int fd) {
  struct stat st {};
  // st_rdev holds a device number only for device files, so the type is checked before the major
  // is read.
  if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
  const unsigned m = major(st.st_rdev);
  return m >= 136 && m <= 143;
}

unsigned SerialDeviceBps(int fd) {
  termios t{};
  if (!isatty(fd) || IsPtySlave(fd) || tcgetattr(fd, &t) != 0) return 0;
  return SpeedBps(cfgetospeed(&t));
}

std::size_t TerminalOutputQueued(int fd) {
  int queued = 0;
  return ioctl(fd, TIOCOUTQ, &queued) == 0 && queued > 0 ? static_cast<std::size_t>(queued) : 0;
}
