#pragma once
// The text that names a host line:
//   a device path      a serial tty or a pseudo-terminal slave
//   tcp:HOST:PORT      a TCP connection (HOST may be [IPv6])
//   -                  standard input and output
// optionally followed by @<bits per second>, the speed the line starts at,
// or @max, which runs a virtual line unpaced.  A speed above 115200 is
// reached with divisor 1, as on a card with a faster crystal, so that
// divisor N gives that speed divided by N.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/lines/host_line.h"

struct LineAddress {
  enum Kind { Device, Tcp, Stdio } Kind = Device;
  std::string Path;       // device path, or the TCP host
  std::string Port;       // TCP port
  uint32_t StartBps = 0;  // 0: the line's own, or 115200
  bool Unpaced = false;
};

bool ParseLineAddress(std::string_view text, LineAddress& address);

// The line the address names, not yet open.
std::unique_ptr<HostLine> MakeHostLine(const LineAddress& address);
