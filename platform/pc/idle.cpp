#include "platform/pc/idle.h"

#include <algorithm>
#include <chrono>

#include "platform/clock/bios_ticks.h"
#include "platform/events/event_count.h"
#include "platform/pc/machine_core.h"

namespace {

// A waiting loop that has polled this often with nothing happening sleeps
// until the next event.
constexpr int QuietPollsBeforeSleep = 3;

uint32_t LastActivity = 0;
int QuietPolls = 0;

}  // namespace

uint64_t MonotonicNs() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

void PcIdlePoll() {
  const uint32_t events = EventCountNow();
  MachineCatchUp();
  MachineService(true);
  MachineDeliverInterrupts();
  MachineNudgeLines();
  const uint32_t activity = MachineActivity();
  if (activity != LastActivity) {
    LastActivity = activity;
    QuietPolls = 0;
    return;
  }
  // Counted up to the limit only: a quiet line may be polled for ever.
  if (QuietPolls < QuietPollsBeforeSleep && ++QuietPolls < QuietPollsBeforeSleep) return;
  // A test clock moves only when the test moves it: never wait for it.
  const uint32_t micros = MicrosUntilNextTick();
  if (micros == 0) return;
  MachineFlushLines();
  const uint64_t now = MonotonicNs();
  // The next tick ends every sleep: a waiting loop looks at the count.
  // Everything else that may end it (a line's news, a key) wakes it.
  const uint64_t deadline = std::min<uint64_t>(now + micros * 1000ull, MachineNextEvent(now));
  if (deadline > now) WaitForEventUntil(deadline, events);
}

void PcSleepMs(unsigned ms) {
  const uint64_t end = MonotonicNs() + ms * 1'000'000ull;
  for (;;) {
    const uint32_t events = EventCountNow();
    MachineCatchUp();
    MachineService(true);
    MachineDeliverInterrupts();
    const uint64_t now = MonotonicNs();
    if (now >= end) return;
    MachineFlushLines();
    WaitForEventUntil(std::min(end, MachineNextEvent(now)), events);
  }
}
