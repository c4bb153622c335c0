#include "support/timers.h"

#include "platform/pc/idle.h"
#include "platform/pc/tick_count.h"
#include "platform/runtime/exit_chain.h"

uint16_t LoopsPerMs = 0;

namespace {

// Only TimerDone is the poll of a waiting loop.
int32_t Now() { return static_cast<int32_t>(BiosTickCount()); }
int32_t NowNoPoll() { return static_cast<int32_t>(BiosTickCountNoPoll()); }

}  // namespace

void StartTimer(TickTimer& T, int32_t Ticks) {
  if (Ticks > TicksPerDay) Ticks = TicksPerDay;
  T.StartTicks = NowNoPoll();
  // StartTicks is below TicksPerDay and Ticks at most TicksPerDay, so the
  // sum stays far inside 32 bits.
  T.ExpireTicks = T.StartTicks + Ticks;
}

bool TimerDone(const TickTimer& T) {
  const int32_t now = Now();
  if (now > T.ExpireTicks) return true;
  if (now < T.StartTicks) return now + TicksPerDay > T.ExpireTicks;  // midnight has passed
  return false;
}

int32_t ElapsedTicks(const TickTimer& T) {
  const int32_t now = NowNoPoll();
  if (now >= T.StartTicks) return now - T.StartTicks;
  return TicksPerDay - T.StartTicks + now;
}

// The products are formed in 64 bits so that no input overflows; every
// result that fits in 32 bits is the one 32-bit arithmetic gives.
int32_t SecondsToTicks(int32_t Secs) { return static_cast<int32_t>(static_cast<int64_t>(Secs) * 1675 / 92); }

int32_t TicksToSeconds(int32_t Ticks) { return static_cast<int32_t>((static_cast<int64_t>(Ticks) + 9) * 92 / 1675); }

// The delay sleeps on the host clock instead of counting loop passes, so
// there is nothing to measure: one pass is one millisecond of sleep.
void CalibrateDelay() { LoopsPerMs = 1; }

void DelayMs(uint16_t Ms) {
  if (Ms == 0) return;
  PcSleepMs(Ms);
  PollExitSignal();
}
