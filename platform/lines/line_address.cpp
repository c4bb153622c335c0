/*
 * Turns the text that names a line into a HostLine in two steps. ParseLineAddress strips a speed
 * suffix from the end, then sorts what is left into standard input/output, TCP or a device path.
 * MakeHostLine builds the matching class from that result, and the caller owns it.
 */
#include "platform/lines/line_address.h"

#include "platform/lines/stdio_line.h"
#include "platform/lines/tcp_line.h"
#include "platform/lines/tty_line.h"

namespace {

constexpr uint32_t BaseClockBps = 115200;
constexpr uint32_t HighestBps = 4000000;

// At most seven digits keep the value below 10,000,000, so the sum cannot overflow. Bps is written
// only on success.
bool ParseBps(std::string_view digits, uint32_t& bps) {
  if (digits.empty() || digits.size() > 7) return false;
  uint32_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  if (value == 0 || value > HighestBps) return false;
  bps = value;
  return true;
}

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

bool ParseLineAddress(std::string_view text, LineAddress& address) {
  LineAddress parsed;
  // A speed suffix is recognised only in its own forms, so a device path
  // that happens to hold an '@' still names that device.
  const std::size_t at = text.rfind('@');
  if (at != std::string_view::npos) {
    const std::string_view suffix = text.substr(at + 1);
    if (suffix == "max" || suffix == "MAX") {
      parsed.Unpaced = true;
      text = text.substr(0, at);
    } else if (AllDigits(suffix)) {
      if (!ParseBps(suffix, parsed.StartBps)) return false;
      text = text.substr(0, at);
    }
  }
  if (text.empty()) return false;
  if (text == "-") {
    parsed.Kind = LineAddress::Stdio;
  } else if (text.substr(0, 4) == "tcp:") {
    const std::string_view rest = text.substr(4);
    // The last colon splits off the port, since an IPv6 host has its own: "tcp:[::1]:23" gives
    // host "::1" and port "23".
    const std::size_t colon = rest.rfind(':');
    if (colon == std::string_view::npos) return false;
    std::string_view host = rest.substr(0, colon);
    const std::string_view port = rest.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    if (host.empty() || port.empty()) return false;
    parsed.Kind = LineAddress::Tcp;
    parsed.Path = std::string(host);
    parsed.Port = std::string(port);
  } else {
    parsed.Kind = LineAddress::Device;
    parsed.Path = std::string(text);
  }
  // Assigned only here, so a failed parse leaves the caller's address as it was.
  address = std::move(parsed);
  return true;
}

std::unique_ptr<HostLine> MakeHostLine(const LineAddress& address) {
  // Divisor 1 must reach the starting speed: 9600 keeps the clock at 115200, 230400 raises it to
  // 230400.
  const uint32_t clock = address.StartBps > BaseClockBps ? address.StartBps : BaseClockBps;
  switch (address.Kind) {
    case LineAddress::Stdio:
      return std::make_unique<StdioLine>(!address.Unpaced, clock, address.StartBps);
    case LineAddress::Tcp:
      return std::make_unique<TcpLine>(address.Path, address.Port, !address.Unpaced, clock, address.StartBps);
    case LineAddress::Device:
      break;
  }
  return std::make_unique<TtyLine>(address.Path, clock, address.StartBps, address.Unpaced);
}
