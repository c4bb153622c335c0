#pragma once
// What a terminal descriptor is: a pseudo-terminal (whose speed is only a
// number it was given) or a serial device (whose speed is the line's).

#include <cstddef>

// A pseudo-terminal slave.
bool IsPtySlave(int fd);
// The output speed of a serial device in bits per second; 0 for a
// pseudo-terminal, anything that is not a terminal, or no known speed.
unsigned SerialDeviceBps(int fd);
// Characters written to a terminal and not yet sent (a serial driver's
// queue); 0 when it cannot tell, as a pseudo-terminal cannot.
std::size_t TerminalOutputQueued(int fd);
