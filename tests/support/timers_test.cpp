#include <gtest/gtest.h>

#include <chrono>

#include "platform/clock/bios_ticks.h"
#include "support/timers.h"

namespace {

class TimersTest : public ::testing::Test {
 protected:
  void TearDown() override { UseRealClock(); }
};

TEST_F(TimersTest, TimerExpiresAfterItsTicksOnly) {
  SetTestTickCount(1000);
  TickTimer t;
  StartTimer(t, 18);
  EXPECT_EQ(t.StartTicks, 1000);
  EXPECT_EQ(t.ExpireTicks, 1018);
  SetTestTickCount(1018);
  EXPECT_FALSE(TimerDone(t));
  EXPECT_EQ(ElapsedTicks(t), 18);
  SetTestTickCount(1019);
  EXPECT_TRUE(TimerDone(t));
}

TEST_F(TimersTest, ZeroTicksExpireWhenTheCountMovesOn) {
  SetTestTickCount(500);
  TickTimer t;
  StartTimer(t, 0);
  EXPECT_FALSE(TimerDone(t));
  AdvanceTestTicks(1);
  EXPECT_TRUE(TimerDone(t));
}

TEST_F(TimersTest, NegativeTicksGiveAnExpiredTimer) {
  for (uint32_t start : {0u, 77u, 1573039u}) {
    SetTestTickCount(start);
    TickTimer t;
    StartTimer(t, -1);
    EXPECT_TRUE(TimerDone(t)) << "start " << start;
  }
}

TEST_F(TimersTest, LongerThanADayIsOneDay) {
  SetTestTickCount(100);
  TickTimer t;
  StartTimer(t, 2000000);
  EXPECT_EQ(t.ExpireTicks, 100 + TicksPerDay);
  SetTestTickCount(99);  // the next day, one tick before the start time
  EXPECT_FALSE(TimerDone(t));
}

TEST_F(TimersTest, TimersSurviveMidnight) {
  SetTestTickCount(1573000);
  TickTimer t;
  StartTimer(t, 100);
  SetTestTickCount(1573039);
  EXPECT_FALSE(TimerDone(t));
  EXPECT_EQ(ElapsedTicks(t), 39);
  SetTestTickCount(10);
  EXPECT_FALSE(TimerDone(t));
  SetTestTickCount(40);
  EXPECT_EQ(ElapsedTicks(t), 80);
  SetTestTickCount(60);
  EXPECT_FALSE(TimerDone(t));
  SetTestTickCount(61);
  EXPECT_TRUE(TimerDone(t));
}

// A waiting loop that polls the tick count with nothing happening sleeps
// until the next tick; starting a timer or reading how long one has run
// is not such a poll.  A program busy between its waits (a packet read, an
// answer to send) used to sleep a tick on its way to the next one.
TEST_F(TimersTest, StartingOrReadingATimerNeverSleeps) {
  const auto start = std::chrono::steady_clock::now();
  TickTimer t;
  for (int i = 0; i < 20; ++i) {
    StartTimer(t, 18);
    ElapsedTicks(t);
  }
  // Twenty sleeps to the next tick would take about a second.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
}

TEST_F(TimersTest, SecondsAndTicksConvert) {
  struct Case {
    int32_t In, Out;
  };
  for (Case c : {Case{0, 0}, Case{1, 18}, Case{10, 182}, Case{92, 1675}, Case{86400, 1573043}})
    EXPECT_EQ(SecondsToTicks(c.In), c.Out) << c.In << " s";
  for (Case c : {Case{0, 0}, Case{8, 0}, Case{9, 0}, Case{10, 1}, Case{182, 10}, Case{1675, 92}})
    EXPECT_EQ(TicksToSeconds(c.In), c.Out) << c.In << " ticks";
}

}  // namespace
