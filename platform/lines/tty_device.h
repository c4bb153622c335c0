#pragma once
// What a terminal descriptor is: a pseudo-terminal (whose speed is only a
// number it was given) or a serial device (whose speed is the line's).

// A pseudo-terminal slave.
bool IsPtySlave(int fd);
// The output speed of a serial device in bits per second; 0 for a
// pseudo-terminal, anything that is not a terminal, or no known speed.
unsigned SerialDeviceBps(int fd);
