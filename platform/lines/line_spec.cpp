/*
 * Turns the text that names a line into a LineSpec, and a LineSpec into an unopened HostLine.
 * ParseLineSpec strips a speed suffix first, then sorts the remainder into standard streams, TCP
 * or a device path. MakeHostLine picks the class and the clock from the result.
 */
#include "platform/lines/line_spec.h"

#include "platform/lines/stdio_line.h"
#include "platform/lines/tcp_line.h"
#include "platform/lines/tty_line.h"

namespace {

constexpr uint32_t BaseClockBps = 115200;
constexpr uint32_t HighestBps = 4000000;

bool ParseBps(std::string_view digits, uint32_t& bps) {
  // Seven digits are at most 9999999, so the sum below cannot overflow 32 bits; leading zeros
  // count towards the seven.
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

bool ParseLineSpec(std::string_view text, LineSpec& spec) {
  LineSpec parsed;
  // A speed suffix is recognised only in its own forms, so a device path
  // that happens to hold an '@' still names that device.
  const std::size_t at = text.rfind('@');
  if (at != std::string_view::npos) {
    const std::string_view suffix = text.substr(at + 1);
    if (suffix == "max" || suffix == "MAX") {
      parsed.Unpaced = true;
      text = text.substr(0, at);
    } else if (AllDigits(suffix)) {
      // An all-digit suffix is always taken as a speed, so one out of range, such as @0, fails the
      // whole text instead of becoming part of a path.
      if (!ParseBps(suffix, parsed.StartBps)) return false;
      text = text.substr(0, at);
    }
  }
  if (text.empty()) return false;
  if (text == "-") {
    parsed.Kind = LineSpec::Stdio;
  } else if (text.substr(0, 4) == "tcp:") {
    const std::string_view rest = text.substr(4);
    // The last colon splits off the port, so those inside an IPv6 host stay with it: tcp:[::1]:23
    // gives host ::1 and port 23.
    const std::size_t colon = rest.rfind(':');
    if (colon == std::string_view::npos) return false;
    std::string_view host = rest.substr(0, colon);
    const std::string_view port = rest.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    if (host.empty() || port.empty()) return false;
    parsed.Kind = LineSpec::Tcp;
    parsed.Path = std::string(host);
    parsed.Port = std::string(port);
  } else {
    parsed.Kind = LineSpec::Device;
    parsed.Path = std::string(text);
  }
  // The caller's spec is written only on success; a failed parse leaves it as it was.
  spec = std::move(parsed);
  return true;
}

std::unique_ptr<HostLine> MakeHostLine(const LineSpec& spec) {
  // A start speed of 9600 keeps the clock at 115200, while 230400 raises it to 230400.
  const uint32_t clock = spec.StartBps > BaseClockBps ? spec.StartBps : BaseClockBps;
  switch (spec.Kind) {
    case LineSpec::Stdio:
      return std::make_unique<StdioLine>(!spec.Unpaced, clock, spec.StartBps);
    case LineSpec::Tcp:
      return std::make_unique<TcpLine>(spec.Path, spec.Port, !spec.Unpaced, clock, spec.StartBps);
    case LineSpec::Device:
      break;
  }
  // Takes Unpaced as it is, not inverted as above, because TtyLine settles its pacing when it
  // opens and finds out whether the device is a pseudo-terminal.
  return std::make_unique<TtyLine>(spec.Path, clock, spec.StartBps, spec.Unpaced);
}
