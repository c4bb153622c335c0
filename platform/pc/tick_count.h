#pragma once
// The BIOS tick count at 0040:006C, as programs read it.  Every read calls
// PcIdlePoll, so that waiting loops deliver interrupts and do not spin, and
// looks for a signal that ends the program.

#include <cstdint>

uint32_t BiosTickCount();
