// Transfers over a damaged null-modem cable between two pseudo-terminals:
// whatever the damage, a transfer either delivers the file as it was or
// ends with a failure status on the side that did not get it, and both
// sides end within the protocol's own time-outs.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/engine_pair.h"
#include "file_bytes.h"
#include "pair_sides.h"
#include "support/status.h"

namespace {

const Variant Variants[] = {
    {"XmodemCRC", {false, false, false, false}}, {"Xmodem1K", {false, true, false, false}},
    {"Xmodem1KG", {false, true, true, false}},   {"Ymodem", {true, true, false, false}},
    {"YmodemG", {true, true, true, false}},
};

// Half-second waits: a lost character costs little, and a dead line ends
// both sides in seconds.
const Waits Quick{9, 5, 9};

struct Damage {
  const char* Name;
  std::vector<std::string> Options;
  bool Kills;  // nothing can get through to the end
  int Seeds;   // random damage differs by seed, a cut does not
};

const Damage Damages[] = {
    {"bit errors 1e-5", {"--ber", "1e-5"}, false, 2},
    {"dropped characters", {"--drop", "2e-5"}, false, 2},
    {"line cut mid-file", {"--cut-after", "30000"}, true, 1},
};

class DamagedLine : public ::testing::TestWithParam<Variant> {};

TEST_P(DamagedLine, DeliversTheFileWholeOrFails) {
  const EngineKind kind = GetParam().Kind;
  const std::string data = RandomBytes(96 * 1024, 11);
  for (const Damage& damage : Damages) {
    for (int seed = 1; seed <= damage.Seeds; ++seed) {
      SCOPED_TRACE(std::string(damage.Name) + ", seed " + std::to_string(seed));
      ScratchDir out, in;
      WriteFile(out / "data.bin", data);
      PairLink link{PairLink::Cable, false, {"--bps", "max", "--seed", std::to_string(seed)}};
      link.CableOptions.insert(link.CableOptions.end(), damage.Options.begin(), damage.Options.end());
      PairOutcome run = RunEnginePair(
          link, [&](PortRecord* port) { return SendSide(port, kind, DosPathOf(out / "data.bin"), Quick); },
          [&](PortRecord* port) { return ReceiveSide(port, kind, DosPathOf(in.Path()), "DATA.BIN", Quick); }, 90);
      SCOPED_TRACE(run.CableReport);
      ASSERT_TRUE(run.InTime);
      ASSERT_NE(run.StatusA, NoReport);
      ASSERT_NE(run.StatusB, NoReport);
      if (run.StatusB == StatusOk) {
        EXPECT_TRUE(ReadBytes(in / "DATA.BIN") == ReceivedAs(data, kind));
      }
      if (run.StatusA == StatusOk) {
        EXPECT_EQ(run.StatusB, StatusOk);
      }
      if (damage.Kills) {
        EXPECT_NE(run.StatusA, StatusOk);
        EXPECT_NE(run.StatusB, StatusOk);
      }
      RecordProperty(std::string(damage.Name) + std::to_string(seed), std::to_string(run.StatusA) + "/" +
                                                                          std::to_string(run.StatusB) + " in " +
                                                                          std::to_string(run.Seconds) + " s");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Variants, DamagedLine, ::testing::ValuesIn(Variants),
                         [](const auto& variant) { return std::string(variant.param.Name); });

}  // namespace
