#include "platform/clock/bios_ticks.h"

#include <atomic>
#include <chrono>
#include <ctime>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int64_t NanosPerPeriod = 92'000'000'000;  // 92 seconds
constexpr int64_t TicksPerPeriod = 1675;

std::atomic<bool> TestClock{false};
std::atomic<uint32_t> TestCount{0};
std::atomic<uint32_t> TestStep{0};

// Ticks of a span of nanoseconds, split at whole periods so that the
// product cannot overflow however long the program runs.
int64_t TicksIn(int64_t nanos) {
  return nanos / NanosPerPeriod * TicksPerPeriod + nanos % NanosPerPeriod * TicksPerPeriod / NanosPerPeriod;
}

struct RealClockOrigin {
  Clock::time_point Start;
  int64_t StartTicks;  // the count at Start: the local time of day in ticks
};

const RealClockOrigin& Origin() {
  static const RealClockOrigin origin = [] {
    RealClockOrigin o{Clock::now(), 0};
    const auto wall = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(wall);
    std::tm local{};
    localtime_r(&seconds, &local);
    const int64_t sinceMidnight = int64_t(local.tm_hour) * 3600 + local.tm_min * 60 + local.tm_sec;
    o.StartTicks = TicksIn(sinceMidnight * 1'000'000'000);
    return o;
  }();
  return origin;
}

int64_t RealNanosSinceOrigin() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - Origin().Start).count();
}

uint32_t Wrap(uint64_t ticks) { return static_cast<uint32_t>(ticks % BiosTicksPerDay); }

}  // namespace

uint32_t PeekTickCount() {
  if (TestClock.load()) return TestCount.load();
  return Wrap(uint64_t(Origin().StartTicks + TicksIn(RealNanosSinceOrigin())));
}

uint32_t ReadTickCount() {
  if (TestClock.load()) {
    const uint32_t count = TestCount.load();
    if (uint32_t step = TestStep.load()) TestCount.store(Wrap(uint64_t(count) + step));
    return count;
  }
  return PeekTickCount();
}

uint32_t MicrosUntilNextTick() {
  if (TestClock.load()) return 0;
  const int64_t nanos = RealNanosSinceOrigin();
  const int64_t next = TicksIn(nanos) + 1;
  // The first nanosecond at which the count reaches next, found from the
  // whole periods and the ticks inside the last one.
  const int64_t periods = next / TicksPerPeriod;
  const int64_t inside = next % TicksPerPeriod;
  const int64_t at = periods * NanosPerPeriod + (inside * NanosPerPeriod + TicksPerPeriod - 1) / TicksPerPeriod;
  const int64_t wait = at - nanos;
  return static_cast<uint32_t>(wait <= 0 ? 0 : (wait + 999) / 1000);
}

void SetTestTickCount(uint32_t Count, uint32_t Step) {
  TestCount.store(Wrap(Count));
  TestStep.store(Step);
  TestClock.store(true);
}

void AdvanceTestTicks(uint32_t Ticks) { TestCount.store(Wrap(uint64_t(TestCount.load()) + Ticks)); }

void UseRealClock() {
  TestClock.store(false);
  TestStep.store(0);
}
