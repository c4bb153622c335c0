#pragma once
// The emulated PC's configuration: which host line is behind each COM
// port, which UART sits at its address, and what kind of machine it is.
//
// COM1 0x3F8 IRQ 4, COM2 0x2F8 IRQ 3, COM3 0x3E8 IRQ 4, COM4 0x2E8 IRQ 3;
// on a Micro Channel machine COM3 and COM4 sit at 0x3220 and 0x3228.  By
// default COM1 to COM4 are the host's /dev/ttyS0 to /dev/ttyS3.  A line is
// opened at the first access to its UART's addresses; a port with no line,
// or whose line cannot be opened, has no UART at its address (every
// register reads 0xFF), so the port layer's presence test fails.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/pc/uart_kind.h"

class HostLine;

constexpr uint8_t PcComPortCount = 4;  // COM1 to COM4, indexes 0 to 3

// Binds a COM port to a host line described by a line address:
//   a device path      a serial tty (or a pseudo-terminal slave), via termios
//   tcp:HOST:PORT      a TCP connection to HOST:PORT
//   -                  standard input and standard output
// optionally followed by @<bits per second> (the speed the line starts at)
// or @max (a virtual line runs unpaced).  an empty address leaves the port with
// no line.  Returns false, changing nothing, when the address is malformed.
// A line already open on the port is closed.
bool PcSetComLine(uint8_t comIndex, std::string_view lineAddress);

// Puts an already made line behind a COM port (tests: an end of an
// in-process pair).  Null leaves the port with no line.
void PcSetComHostLine(uint8_t comIndex, std::unique_ptr<HostLine> line);

// Why the port's line failed to open at its last try, as
// "<line address>: <reason>"; empty when it did not fail.
std::string PcComLineFailure(uint8_t comIndex);

// The port's line is gone for good (end of file, a broken pipe, a
// hang-up) and every character it brought has been taken from the chip.
bool PcComLineGone(uint8_t comIndex);

// The port layer's purge of its output reaches past the chip: the line
// behind the UART at Base drops what it has taken and not yet sent.  On a
// PC the output ends at the chip; here the line's queue and the host's
// follow it, and what they hold would reach the peer long after the
// program gave it up.
void PcDiscardLineOutput(uint16_t base);

void PcSetUartKind(uint8_t comIndex, UartKind kind);

// Back to power-on: every line closed, default lines and kinds, an ordinary
// PC, interrupt controllers masked, interrupts enabled, vectors empty.
void PcResetMachine();

// The port's I/O base address on the current machine.
uint16_t PcComBase(uint8_t comIndex);
