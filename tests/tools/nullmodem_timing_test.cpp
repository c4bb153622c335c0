// The cable's speed and delay.  The bounds are generous so that a loaded
// machine does not fail them; they still catch an unpaced line, a line
// paced at the wrong rate, and directions that share one schedule.  The
// exact rate is measured by bench/nullmodem_rate.sh.

#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

#include "tools/cable_process.h"

namespace {

// Writes Data to From and returns the seconds until all of it came out of To.
double SecondsToCarry(int from, int to, const std::string& data, std::string& got) {
  double start = MonotonicSeconds();
  std::thread writer([&] { WriteAll(from, data); });
  got = ReadUntil(to, data.size(), 5);
  double seconds = MonotonicSeconds() - start;
  writer.join();
  return seconds;
}

TEST(NullmodemTiming, PacesEachDirectionOnItsOwnAtTenBitsPerCharacter) {
  LinkedCable cable({"--bps", "9600"});
  ASSERT_TRUE(cable.Ready());
  int a = OpenEnd(cable.LinkA());
  int b = OpenEnd(cable.LinkB());
  std::string to_b = XorshiftBytes(2000, 3), to_a = XorshiftBytes(2000, 4);
  std::string at_a, at_b;
  double b_to_a = 0;
  // 2000 characters at 960 a second: 2.08 s each way, both at once.
  std::thread other([&] { b_to_a = SecondsToCarry(b, a, to_a, at_a); });
  double a_to_b = SecondsToCarry(a, b, to_b, at_b);
  other.join();
  EXPECT_TRUE(at_b == to_b);
  EXPECT_TRUE(at_a == to_a);
  for (double seconds : {a_to_b, b_to_a}) {
    EXPECT_GT(seconds, 2.083 * 0.95);
    EXPECT_LT(seconds, 2.083 * 1.4);
  }
  close(a);
  close(b);
}

TEST(NullmodemTiming, DelaysEveryCharacterByTheLatency) {
  LinkedCable cable({"--bps", "9600", "--latency-ms", "300"});
  ASSERT_TRUE(cable.Ready());
  int a = OpenEnd(cable.LinkA());
  int b = OpenEnd(cable.LinkB());
  // 100 characters take 0.104 s to send, and each lands 0.3 s after it was sent.
  std::string data = XorshiftBytes(100, 5), got;
  double start = MonotonicSeconds();
  ASSERT_TRUE(WriteAll(a, data));
  std::string first = ReadUntil(b, 1, 2);
  double first_seconds = MonotonicSeconds() - start;
  got = first + ReadUntil(b, data.size() - 1, 2);
  double all_seconds = MonotonicSeconds() - start;
  EXPECT_TRUE(got == data);
  EXPECT_GT(first_seconds, 0.3);
  EXPECT_LT(first_seconds, 0.3 + 0.2);
  EXPECT_GT(all_seconds, 0.404 * 0.95);
  EXPECT_LT(all_seconds, 0.404 + 0.2);

  // The way back is delayed as well.
  start = MonotonicSeconds();
  ASSERT_TRUE(WriteAll(b, "x"));
  EXPECT_EQ(ReadUntil(a, 1, 2), "x");
  EXPECT_GT(MonotonicSeconds() - start, 0.3);
  close(a);
  close(b);
}

}  // namespace
