#pragma once
// Event timers on the BIOS tick count (1675 ticks per 92 seconds, back to 0
// at midnight), conversions between seconds and ticks, and the millisecond
// delay.  A timer survives one midnight wrap: callers store and compare tick
// counts only through these operations.

#include <cstdint>

struct TickTimer {
  int32_t StartTicks;   // the tick count when the timer was started
  int32_t ExpireTicks;  // StartTicks plus the duration; may pass TicksPerDay
};

constexpr int32_t TicksPerDay = 1573040;

// Passes of the delay loop in about one millisecond, set by CalibrateDelay.
extern uint16_t LoopsPerMs;

// Starts T to expire Ticks ticks from now (at most one day; a negative
// count gives a timer that has already expired).
void StartTimer(TickTimer& T, int32_t Ticks);
// True once the count has moved past the expiry, across midnight too.  A
// timer of 0 ticks expires when the count first moves on.
bool TimerDone(const TickTimer& T);
int32_t ElapsedTicks(const TickTimer& T);

int32_t SecondsToTicks(int32_t Secs);   // Secs * 1675 div 92
int32_t TicksToSeconds(int32_t Ticks);  // nearest whole second

void DelayMs(uint16_t Ms);
void CalibrateDelay();
