#include "platform/events/event_count.h"

#include <linux/futex.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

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

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free,
              "the event count is a futex word");

// The main thread sleeps on the event count itself: a line thread's news
// costs it one system call to wake the sleeper and the sleeper one to
// wait, where a mutex and a condition variable cost twice that and more
// when the two meet at the lock.
uint32_t* CountWord() { return reinterpret_cast<uint32_t*>(&Events.count); }

// The kernel may let a timed sleep run late by the thread's timer slack,
// 50 us by default: more than half a character time at 115200 bps, so a
// transmitter woken that late would leave a gap on the line.
constexpr unsigned long TimerSlackNs = 1000;

}  // namespace

void PcNotifyEvent() {
  Events.count.fetch_add(1);
  if (Events.sleeping.load()) syscall(SYS_futex, CountWord(), FUTEX_WAKE | FUTEX_PRIVATE_FLAG, 1, nullptr, nullptr, 0);
}

uint32_t EventCountNow() { return Events.count.load(); }

void WaitForEventUntil(uint64_t deadline, uint32_t seen) {
  static thread_local bool slackSet = false;
  if (!slackSet) {
    slackSet = true;
    prctl(PR_SET_TIMERSLACK, TimerSlackNs, 0, 0, 0);
  }
  // Saying so before the last look at the count: a notifier that counts
  // after this sees the sleeper, and the wait itself returns at once when
  // the count has moved since Seen.
  Events.sleeping.store(true);
  const timespec until{static_cast<time_t>(deadline / 1'000'000'000), static_cast<long>(deadline % 1'000'000'000)};
  while (Events.count.load() == seen) {
    // The monotonic clock, as the deadline is.
    const long done = syscall(SYS_futex, CountWord(), FUTEX_WAIT_BITSET | FUTEX_PRIVATE_FLAG, seen, &until, nullptr,
                              FUTEX_BITSET_MATCH_ANY);
    if (done != 0 && errno == ETIMEDOUT) break;
  }
  Events.sleeping.store(false);
}
