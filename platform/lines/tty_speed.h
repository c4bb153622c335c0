#pragma once
// Between bits per second and the termios speed codes.

#include <termios.h>

#include <cstdint>

// The standard speed nearest to Bps.
speed_t SpeedCode(uint32_t bps);
// Bits per second of a speed code; 0 for B0 or an unknown code.
uint32_t SpeedBps(speed_t code);
