/*
 * Makes a pseudo-terminal pair and keeps both descriptors until destruction. Open has to come
 * first: it stores the rate and the slave's path, which OpenSlave needs both then and on each
 * later ReopenSlave. A failed step leaves its descriptors in the members, where the destructor
 * closes them.
 */
#include "tools/nullmodem/cable_pty.h"

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

CablePty::~CablePty() {
  if (slave_ >= 0) close(slave_);
  if (master_ >= 0) close(master_);
}

namespace {

// The termios code of a rate, or B0 when termios has none for it.
speed_t SpeedCode(std::uint64_t bps) {
  switch (bps) {
    // clang-format off
    case 300: return B300;
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 921600: return B921600;
    default: return B0;
      // clang-format on
  }
}

}  // namespace

bool CablePty::Open(std::uint64_t bps, std::string& error) {
  bps_ = bps;
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  // The slave cannot be opened before its master is granted and unlocked, so these calls precede
  // OpenSlave.
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
    error = std::string("cannot make a pseudo-terminal: ") + std::strerror(errno);
    return false;
  }
  char name[128];
  if (ptsname_r(master_, name, sizeof name) != 0) {
    error = std::string("cannot name a pseudo-terminal: ") + std::strerror(errno);
    return false;
  }
  slave_path_ = name;
  // The current flags are read first so that adding O_NONBLOCK keeps the others.
  if (fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK) != 0) {
    error = std::string("cannot make the master non-blocking: ") + std::strerror(errno);
    return false;
  }
  return OpenSlave(error);
}

bool CablePty::OpenSlave(std::string& error) {
  slave_ = open(slave_path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios mode{};
  if (slave_ < 0 || tcgetattr(slave_, &mode) != 0) {
    error = "cannot open " + slave_path_ + ": " + std::strerror(errno);
    return false;
  }
  // A cable carries bytes: no echo, no line editing, no newline mapping, no
  // flow-control characters, eight bits.
  cfmakeraw(&mode);
  // A rate without a code, such as 0 or 250000, leaves the terminal's speed as it was found.
  if (const speed_t speed = SpeedCode(bps_); speed != B0) cfsetspeed(&mode, speed);
  // A blocking read returns as soon as one byte is there, with no timeout.
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  if (tcsetattr(slave_, TCSANOW, &mode) != 0) {
    error = "cannot set " + slave_path_ + " raw: " + std::strerror(errno);
    return false;
  }
  return true;
}

// The master is untouched, so the path stays the same; raw mode and speed are applied again.
bool CablePty::ReopenSlave(std::string& error) {
  if (slave_ >= 0) close(slave_);
  slave_ = -1;
  return OpenSlave(error);
}
