#pragma once
// The BIOS tick count of the emulated PC: timer interrupts since midnight,
// 1675 ticks per 92 seconds, back to 0 when it reaches 1573040.  On the
// host it runs from the monotonic clock, starting at the local time of day
// when the program first reads it.  Tests set the count instead.

#include <cstdint>

constexpr uint32_t BiosTicksPerDay = 1573040;

// The count as a program's read finds it: a test clock moves on by its
// step after each one.  The PC's BiosTickCount reads it this way.
uint32_t ReadTickCount();

// The count without moving a test clock, for the platform's own use (the
// idle logic itself).
uint32_t PeekTickCount();
// Microseconds until the count next moves on its own; 0 on a test clock,
// which moves only when a test moves it.
uint32_t MicrosUntilNextTick();

// A test clock: the count stays at Count, and after each read by
// BiosTickCount moves on by Step ticks (0 keeps it still), wrapping at
// midnight.  UseRealClock goes back to the monotonic clock.
void SetTestTickCount(uint32_t Count, uint32_t Step = 0);
void AdvanceTestTicks(uint32_t Ticks);
void UseRealClock();
