#pragma once
// The BIOS tick count at 0040:006C, as programs read it.  A read inside a
// waiting loop calls PcIdlePoll, so that the loop delivers interrupts and
// does not spin, and looks for a signal that ends the program.

#include <cstdint>

uint32_t BiosTickCount();
// The count read outside a waiting loop (a timer started, the time a
// transfer has taken so far).  It never polls: a loop that has seen no
// activity for a few polls sleeps until the next tick, and a program busy
// between its waits must not sleep on the way to its next one.
uint32_t BiosTickCountNoPoll();
