/*
 * Checks the BIOS tick counter in two modes: a test clock that is set and stepped by hand, and the
 * real clock compared with the local time of day. The mode outlives a test, so the fixture puts
 * the real clock back after each one.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "platform/clock/bios_ticks.h"
#include "platform/pc/tick_count.h"

namespace {

class BiosClock : public ::testing::Test {
 protected:
  void TearDown() override { UseRealClock(); }
};

TEST_F(BiosClock, TestClockHoldsStepsAndWrapsAtMidnight) {
  SetTestTickCount(1234);
  EXPECT_EQ(BiosTickCount(), 1234u);
  EXPECT_EQ(BiosTickCount(), 1234u);
  AdvanceTestTicks(6);
  EXPECT_EQ(BiosTickCount(), 1240u);

  // With a step of 1, a read returns the count and then advances it, so the third read is already
  // past midnight.
  SetTestTickCount(BiosTicksPerDay - 2, 1);
  EXPECT_EQ(BiosTickCount(), BiosTicksPerDay - 2);
  EXPECT_EQ(BiosTickCount(), BiosTicksPerDay - 1);
  EXPECT_EQ(BiosTickCount(), 0u);
  EXPECT_EQ(PeekTickCount(), 1u);  // a peek does not step
  EXPECT_EQ(PeekTickCount(), 1u);

  SetTestTickCount(BiosTicksPerDay - 1);
  AdvanceTestTicks(3);
  EXPECT_EQ(BiosTickCount(), 2u);
  SetTestTickCount(BiosTicksPerDay + 5);
  EXPECT_EQ(BiosTickCount(), 5u);
  EXPECT_EQ(MicrosUntilNextTick(), 0u);
}

// The real count is the local time of day in ticks.
TEST_F(BiosClock, RealClockFollowsTheTimeOfDay) {
  UseRealClock();
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const int64_t seconds = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
  // A wrap to 0 between the readings would break the comparisons below.
  if (seconds > 86390) GTEST_SKIP() << "too close to midnight";
  const int64_t expected = seconds * 1675 / 92;
  const uint32_t count = BiosTickCount();
  EXPECT_LT(count, BiosTicksPerDay);
  // 40 ticks is about 2.2 seconds of slack.
  EXPECT_NEAR(static_cast<double>(count), static_cast<double>(expected), 40.0);
  EXPECT_GE(PeekTickCount(), count);
  const uint32_t wait = MicrosUntilNextTick();
  EXPECT_GE(wait, 1u);
  EXPECT_LE(wait, 54926u);  // one tick is 92/1675 s
}

}  // namespace
