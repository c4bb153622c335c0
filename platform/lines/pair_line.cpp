/*
 * Carries characters, breaks and modem lines between two PairLine ends over one socket pair. What
 * one end's EncodeByte, HostModemControl and HostBreak write, the other end's Decode takes apart,
 * so both sides must agree on the escape codes below.
 */
#include "platform/lines/pair_line.h"

#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr uint8_t Escape = 0xFF;
constexpr uint8_t BreakStart = 0x01;
constexpr uint8_t BreakEnd = 0x02;
constexpr uint8_t ModemLines = 0x10;  // | 1 for DTR, | 2 for RTS

}  // namespace

PairLine::PairLine(int fd, bool paced, uint32_t clockBps) : HostLine(paced, clockBps, 0), fd_(fd) {}

PairLine::~PairLine() {
  // The descriptor is owned from construction, so it is closed here even if the line was never
  // opened. CloseHost leaves -1 behind, so a repeated call does nothing.
  Close();
  CloseHost();
}

bool PairLine::OpenHost(int& readFd, int& writeFd) {
  if (fd_ < 0) return false;
  readFd = writeFd = fd_;
  return true;
}

void PairLine::CloseHost() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

void PairLine::Decode(const uint8_t* data, std::size_t count) {
  for (std::size_t i = 0; i < count; i++) {
    const uint8_t b = data[i];
    // escape_ outlives the call, since a stream socket may split an escape pair between two reads.
    if (!escape_) {
      if (b == Escape) {
        escape_ = true;
      } else {
        PushReceived(b, 0);
      }
      continue;
    }
    escape_ = false;
    if (b == Escape) {
      PushReceived(Escape, 0);
    } else if (b == BreakStart) {
      PushReceived(0, RxBreak | RxFraming);
    } else if ((b & 0xF0) == ModemLines) {
      uint8_t status = 0;
      if (b & 1) status |= LineDsr | LineDcd;
      if (b & 2) status |= LineCts;
      PublishModemStatus(status);
    }
  }
}

// Out needs room for two bytes.
std::size_t PairLine::EncodeByte(uint8_t ch, uint8_t* out) {
  out[0] = ch;
  if (ch != Escape) return 1;
  out[1] = Escape;
  return 2;
}

void PairLine::HostModemControl(bool dtr, bool rts, uint8_t* out, std::size_t& length) {
  out[length++] = Escape;
  out[length++] = static_cast<uint8_t>(ModemLines | (dtr ? 1 : 0) | (rts ? 2 : 0));
}

void PairLine::HostBreak(bool on, uint8_t* out, std::size_t& length) {
  out[length++] = Escape;
  out[length++] = on ? BreakStart : BreakEnd;
}

std::pair<std::unique_ptr<HostLine>, std::unique_ptr<HostLine>> MakeLinePair(bool paced, uint32_t clockBps) {
  int fds[2];
  // On failure both pointers of the pair are null.
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) != 0) return {};
  return {std::make_unique<PairLine>(fds[0], paced, clockBps), std::make_unique<PairLine>(fds[1], paced, clockBps)};
}
