// The cable's damage: each kind at about the rate asked for, what arrives
// agrees with what the report says was done, the same seed does the same
// damage again, and a cut line carries its first N characters only.

#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <ostream>
#include <thread>

#include "tools/cable_process.h"

namespace {

constexpr std::size_t SentChars = 100'000;

struct DamageRun {
  std::string Received;
  std::string Errors;
  CableReport Report;
};

// Sends a fixed pattern A->B through a cable with Options and collects what
// B received once the line has gone quiet.
DamageRun SendThroughDamage(const std::vector<std::string>& options) {
  std::vector<std::string> args = {"--bps", "max"};
  args.insert(args.end(), options.begin(), options.end());
  LinkedCable cable(args);
  DamageRun run;
  if (!cable.Ready()) return run;
  int a = OpenEnd(cable.LinkA());
  int b = OpenEnd(cable.LinkB());
  std::string sent = XorshiftBytes(SentChars, 6);
  std::thread writer([&] { WriteAll(a, sent); });
  run.Received = ReadUntil(b, 2 * SentChars, 0.3);
  writer.join();
  close(a);
  close(b);
  run.Errors = cable.Stop().Errors;
  run.Report = ParseCableReport(run.Errors);
  return run;
}

// True when Inner can be had from Outer by leaving characters out.
bool IsSubsequence(const std::string& inner, const std::string& outer) {
  std::size_t i = 0;
  for (char c : outer)
    if (i < inner.size() && inner[i] == c) ++i;
  return i == inner.size();
}

enum class Kind { Drop, BitErrors, Garbage };

struct DamageCase {
  const char* Option;
  const char* Rate;
  Kind What;
  double Expected;  // events in SentChars characters
};

void PrintTo(const DamageCase& c, std::ostream* out) { *out << c.Option << ' ' << c.Rate; }

class NullmodemDamage : public testing::TestWithParam<DamageCase> {};

TEST_P(NullmodemDamage, DamagesAtTheRateAskedAndTheSameSeedDamagesAlike) {
  const DamageCase& c = GetParam();
  DamageRun first = SendThroughDamage({c.Option, c.Rate, "--seed", "11"});
  ASSERT_TRUE(first.Report.Found) << first.Errors;
  EXPECT_NE(first.Errors.find("; seed 11"), std::string::npos) << first.Errors;
  const CarriedCounts& counts = first.Report.AToB;
  EXPECT_EQ(counts.Chars, SentChars);
  std::string sent = XorshiftBytes(SentChars, 6);
  double events = 0;
  switch (c.What) {
    case Kind::Drop:
      events = static_cast<double>(counts.Dropped);
      EXPECT_EQ(first.Received.size(), SentChars - counts.Dropped);
      EXPECT_TRUE(IsSubsequence(first.Received, sent));
      break;
    case Kind::BitErrors: {
      events = static_cast<double>(counts.BitsFlipped);
      ASSERT_EQ(first.Received.size(), SentChars);
      std::uint64_t flipped = 0;
      for (std::size_t i = 0; i < SentChars; ++i)
        flipped += std::popcount(static_cast<unsigned char>(sent[i] ^ first.Received[i]));
      EXPECT_EQ(flipped, counts.BitsFlipped);
      break;
    }
    case Kind::Garbage:
      events = static_cast<double>(counts.Bursts);
      EXPECT_EQ(first.Received.size(), SentChars + counts.BurstChars);
      EXPECT_GE(counts.BurstChars, counts.Bursts);
      EXPECT_LE(counts.BurstChars, 16 * counts.Bursts);
      EXPECT_TRUE(IsSubsequence(sent, first.Received));
      break;
  }
  // Far outside any chance spread of these counts (several standard deviations).
  EXPECT_GT(events, c.Expected * 0.6);
  EXPECT_LT(events, c.Expected * 1.4);

  DamageRun again = SendThroughDamage({c.Option, c.Rate, "--seed", "11"});
  EXPECT_TRUE(again.Received == first.Received) << "the same seed damaged differently";
  DamageRun other = SendThroughDamage({c.Option, c.Rate, "--seed", "12"});
  EXPECT_FALSE(other.Received == first.Received) << "another seed damaged alike";
}

INSTANTIATE_TEST_SUITE_P(Kinds, NullmodemDamage,
                         testing::Values(DamageCase{"--drop", "0.01", Kind::Drop, 1000},
                                         DamageCase{"--ber", "0.001", Kind::BitErrors, 800},
                                         DamageCase{"--garbage", "0.002", Kind::Garbage, 200}),
                         [](const testing::TestParamInfo<DamageCase>& kind) {
                           return std::string(kind.param.Option + 2);
                         });

TEST(NullmodemCut, CarriesTheFirstCharactersOfBothDirectionsTogetherAndThenNothing) {
  LinkedCable cable({"--bps", "max", "--cut-after", "1000"});
  ASSERT_TRUE(cable.Ready());
  int a = OpenEnd(cable.LinkA());
  int b = OpenEnd(cable.LinkB());
  std::string first = XorshiftBytes(600, 7), second = XorshiftBytes(600, 8);
  ASSERT_TRUE(WriteAll(a, first));
  EXPECT_TRUE(ReadUntil(b, 600, 2) == first);
  // 600 went A->B, so only 400 more pass, whichever way they go.
  ASSERT_TRUE(WriteAll(b, second));
  EXPECT_TRUE(ReadUntil(a, 600, 0.3) == second.substr(0, 400));
  ASSERT_TRUE(WriteAll(a, "after"));
  EXPECT_EQ(ReadUntil(b, 5, 0.3), "");
  close(a);
  close(b);

  CableReport report = ParseCableReport(cable.Stop().Errors);
  ASSERT_TRUE(report.Found);
  EXPECT_EQ(report.AToB.Chars, 605u);
  EXPECT_EQ(report.AToB.LostAfterCut, 5u);
  EXPECT_EQ(report.BToA.Chars, 600u);
  EXPECT_EQ(report.BToA.LostAfterCut, 200u);
}

}  // namespace
