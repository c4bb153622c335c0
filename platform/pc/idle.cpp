#include "platform/pc/idle.h"

#include <linux/futex.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>

#include "platform/clock/bios_ticks.h"
#include "platform/pc/machine_core.h"

namespace {

// The line threads write these: they have a cache line to themselves,
// away from what the main thread reads on every port access.
struct alignas(64) Notifications {
  // Counts PcNotifyEvent calls, so that a sleep never misses one that
  // came after the last look round.
  std::atomic<uint32_t> count{0};
  std::atomic<bool> sleeping{false};
};
Notifications Events;

// A waiting loop that has polled this often with nothing happening sleeps
// until the next event.
constexpr int QuietPollsBeforeSleep = 3;
// Nothing but a tick is due: still look round now and then.
constexpr uint64_t LongestSleepNs = 50'000'000;

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free,
              "the event count is a futex word");

// The main thread sleeps on the event count itself: a line thread's news
// costs it one system call to wake the sleeper and the sleeper one to
// wait, where a mutex and a condition variable cost twice that and more
// when the two meet at the lock.
uint32_t* CountWord() { return reinterpret_cast<uint32_t*>(&Events.count); }

uint32_t LastActivity = 0;
int QuietPolls = 0;

// The kernel may let a timed sleep run late by the thread's timer slack,
// 50 us by default: more than half a character time at 115200 bps, so a
// transmitter woken that late would leave a gap on the line.
constexpr unsigned long TimerSlackNs = 1000;

// Sleeps until Deadline unless an event comes after SeenEvents was read.
void SleepUntil(uint64_t deadline, uint32_t seenEvents) {
  static thread_local bool slackSet = false;
  if (!slackSet) {
    slackSet = true;
    prctl(PR_SET_TIMERSLACK, TimerSlackNs, 0, 0, 0);
  }
  // Saying so before the last look at the count: a notifier that counts
  // after this sees the sleeper, and the wait itself returns at once when
  // the count has moved since SeenEvents.
  Events.sleeping.store(true);
  const timespec until{static_cast<time_t>(deadline / 1'000'000'000), static_cast<long>(deadline % 1'000'000'000)};
  while (Events.count.load() == seenEvents) {
    // The monotonic clock is the one MonotonicNs reads.
    const long done = syscall(SYS_futex, CountWord(), FUTEX_WAIT_BITSET | FUTEX_PRIVATE_FLAG, seenEvents, &until,
                              nullptr, FUTEX_BITSET_MATCH_ANY);
    if (done != 0 && errno == ETIMEDOUT) break;
  }
  Events.sleeping.store(false);
}

}  // namespace

uint64_t MonotonicNs() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

void PcNotifyEvent() {
  Events.count.fetch_add(1);
  if (Events.sleeping.load()) syscall(SYS_futex, CountWord(), FUTEX_WAKE | FUTEX_PRIVATE_FLAG, 1, nullptr, nullptr, 0);
}

void PcIdlePoll() {
  const uint32_t events = Events.count.load();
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
  const uint64_t deadline = std::min<uint64_t>({now + micros * 1000ull, now + LongestSleepNs, MachineNextEvent(now)});
  if (deadline > now) SleepUntil(deadline, events);
}

void PcSleepMs(unsigned ms) {
  const uint64_t end = MonotonicNs() + ms * 1'000'000ull;
  for (;;) {
    const uint32_t events = Events.count.load();
    MachineCatchUp();
    MachineService(true);
    MachineDeliverInterrupts();
    const uint64_t now = MonotonicNs();
    if (now >= end) return;
    MachineFlushLines();
    SleepUntil(std::min(end, MachineNextEvent(now)), events);
  }
}
