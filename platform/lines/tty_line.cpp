#include "platform/lines/tty_line.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "platform/lines/tty_device.h"
#include "platform/lines/tty_format.h"
#include "platform/lines/tty_speed.h"

TtyLine::TtyLine(std::string path, uint32_t clockBps, uint32_t startBps, bool unpaced)
    : HostLine(false, clockBps, startBps), path_(std::move(path)), unpaced_(unpaced) {}

bool TtyLine::OpenHost(int& readFd, int& writeFd) {
  fd_ = open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) return false;
  auto refuse = [this](const char* why) {
    SetFailure(why != nullptr ? why : "");
    close(fd_);
    fd_ = -1;
    return false;
  };
  if (!isatty(fd_) || tcgetattr(fd_, &saved_) != 0) return refuse("not a terminal device");
  // The advisory lock that other serial programs (picocom, tio, another
  // run of this one) take as well: two programs on one device would each
  // take the other's characters.  The descriptor holds it until it closes.
  if (flock(fd_, LOCK_EX | LOCK_NB) != 0) return refuse(errno == EWOULDBLOCK ? "locked by another program" : nullptr);
  isPty_ = IsPtySlave(fd_);
  SetPaced(isPty_ && !unpaced_);
  int bits = 0;
  hasModemLines_ = !isPty_ && ioctl(fd_, TIOCMGET, &bits) == 0;
  serial_icounter_struct counters{};
  hasCounters_ = !isPty_ && ioctl(fd_, TIOCGICOUNT, &counters) == 0;
  if (hasCounters_) {
    frameErrors_ = counters.frame;
    parityErrors_ = counters.parity;
    breaks_ = counters.brk;
    overruns_ = counters.overrun + counters.buf_overrun;
  }

  // Raw characters both ways; errors and breaks marked in the data; no
  // software flow control and no hang-up on carrier loss, since the
  // program watches the modem lines itself.  Hardware flow control stays
  // as the user set it, and so does the speed unless one was asked for:
  // a pseudo-terminal's speed is the rate it is paced at.
  termios raw = saved_;
  raw.c_iflag = INPCK | PARMRK;
  raw.c_oflag = 0;
  raw.c_lflag = 0;
  raw.c_cflag |= CREAD | CLOCAL;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (isPty_ && StartBps()) {
    LineSettings settings = TermiosFormat(raw);
    settings.Bps = StartBps();
    SetTermiosFormat(raw, settings);
  } else if (StartBps()) {
    cfsetispeed(&raw, SpeedCode(StartBps()));
    cfsetospeed(&raw, SpeedCode(StartBps()));
  }
  if (tcsetattr(fd_, TCSANOW, &raw) != 0) return refuse(nullptr);
  if (!isPty_) BoundOutput(SerialDeviceBps(fd_));
  readFd = writeFd = fd_;
  return true;
}

LineStart TtyLine::HostStart() {
  LineStart start;
  termios t{};
  tcgetattr(fd_, &t);
  start.Settings = TermiosFormat(t);
  // A pseudo-terminal keeps the speed asked for even where termios cannot
  // name it exactly.
  if (isPty_ && StartBps()) start.Settings.Bps = StartBps();
  lineBps_ = start.Settings.Bps;
  int bits = 0;
  if (hasModemLines_ && ioctl(fd_, TIOCMGET, &bits) == 0) {
    start.Dtr = (bits & TIOCM_DTR) != 0;
    start.Rts = (bits & TIOCM_RTS) != 0;
  }
  return start;
}

void TtyLine::CloseHost() {
  if (fd_ < 0) return;
  // Let the device send what it holds before its settings go back, but
  // do not hang on a line that does not move.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (TerminalOutputQueued(fd_) > 0 && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  tcsetattr(fd_, TCSANOW, &saved_);
  close(fd_);
  fd_ = -1;
}

// Which condition a PARMRK mark stands for: the device's error counters
// tell; without them a marked NUL is a break, and another character a
// parity error when parity is on, else a framing error.
uint8_t TtyLine::MarkedCondition(uint8_t ch) {
  serial_icounter_struct counters{};
  if (hasCounters_ && ioctl(fd_, TIOCGICOUNT, &counters) == 0) {
    if (static_cast<uint32_t>(counters.brk) != breaks_) {
      breaks_++;
      return RxBreak | RxFraming;
    }
    if (static_cast<uint32_t>(counters.frame) != frameErrors_) {
      frameErrors_++;
      return RxFraming;
    }
    if (static_cast<uint32_t>(counters.parity) != parityErrors_) {
      parityErrors_++;
      return RxParity;
    }
  }
  if (ch == 0) return RxBreak | RxFraming;
  termios t{};
  tcgetattr(fd_, &t);
  return (t.c_cflag & PARENB) ? RxParity : RxFraming;
}

void TtyLine::Decode(const uint8_t* data, std::size_t count) {
  uint8_t overrun = 0;
  serial_icounter_struct counters{};
  if (hasCounters_ && ioctl(fd_, TIOCGICOUNT, &counters) == 0) {
    const auto lost = static_cast<uint32_t>(counters.overrun + counters.buf_overrun);
    if (lost != overruns_) overrun = RxOverrun;
    overruns_ = lost;
  }
  auto push = [&](uint8_t ch, uint8_t conditions) {
    PushReceived(ch, conditions | overrun);
    overrun = 0;
  };
  for (std::size_t i = 0; i < count; i++) {
    const uint8_t b = data[i];
    switch (markState_) {
      case 0:
        if (b == 0xFF) {
          markState_ = 1;
        } else {
          push(b, 0);
        }
        break;
      case 1:
        markState_ = 0;
        if (b == 0xFF) {
          push(0xFF, 0);
        } else if (b == 0) {
          markState_ = 2;
        } else {
          push(0xFF, 0);
          push(b, 0);
        }
        break;
      default:
        markState_ = 0;
        push(b, MarkedCondition(b));
        break;
    }
  }
}

void TtyLine::HostSettings(const LineSettings& settings) {
  termios t{};
  if (tcgetattr(fd_, &t) != 0) return;
  SetTermiosFormat(t, settings);
  tcsetattr(fd_, TCSADRAIN, &t);
  lineBps_ = settings.Bps;
  if (!isPty_) BoundOutput(SerialDeviceBps(fd_));
}

void TtyLine::HostModemControl(bool dtr, bool rts, uint8_t*, std::size_t&) {
  if (!hasModemLines_) return;
  int set = (dtr ? TIOCM_DTR : 0) | (rts ? TIOCM_RTS : 0);
  int clear = (dtr ? 0 : TIOCM_DTR) | (rts ? 0 : TIOCM_RTS);
  if (set) ioctl(fd_, TIOCMBIS, &set);
  if (clear) ioctl(fd_, TIOCMBIC, &clear);
}

void TtyLine::HostBreak(bool on, uint8_t*, std::size_t&) {
  if (on) {
    tcdrain(fd_);
    ioctl(fd_, TIOCSBRK);
    breakStart_ = std::chrono::steady_clock::now();
    return;
  }
  // A receiver sees a break only when the line stays spacing for longer
  // than a whole character; hold it for two at the line's speed.
  const auto least =
      std::chrono::microseconds(std::max<uint64_t>(1000, 20'000'000ull / std::max<uint32_t>(lineBps_, 1)));
  std::this_thread::sleep_until(breakStart_ + least);
  ioctl(fd_, TIOCCBRK);
}

// The driver's queue (or, on a pseudo-terminal, what the far side has
// not yet taken in) goes too.
void TtyLine::HostDiscardOutput() { tcflush(fd_, TCOFLUSH); }

std::size_t TtyLine::HostOutputQueued() { return TerminalOutputQueued(fd_); }

uint8_t TtyLine::HostModemStatus() {
  if (!hasModemLines_) return LineCts | LineDsr | LineDcd;
  int bits = 0;
  if (ioctl(fd_, TIOCMGET, &bits) != 0) return ModemStatus();
  uint8_t status = 0;
  if (bits & TIOCM_CTS) status |= LineCts;
  if (bits & TIOCM_DSR) status |= LineDsr;
  if (bits & TIOCM_RNG) status |= LineRi;
  if (bits & TIOCM_CAR) status |= LineDcd;
  return status;
}
