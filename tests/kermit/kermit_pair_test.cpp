// The engine against itself, each side in a process with its own emulated
// PC: a batch over an in-process line, and a file over the null-modem
// cable with bit errors and lost characters, which arrives whole or ends
// with a failure status, never cut short under a success.

#include <gtest/gtest.h>

#include <string>

#include "common/engine_pair.h"
#include "kermit/kermit_record.h"
#include "kermit_files.h"
#include "protocol/file_selection.h"
#include "protocol/protocol_operations.h"
#include "support/status.h"

namespace {

// Mask is captured by copy, since the returned side runs later, in a child process, after this
// function's argument is gone.
PairSide Sender(const std::string& mask) {
  return [mask](PortRecord* port) {
    KermitRecord* engine = nullptr;
    CreateKermit(engine, port);
    if (engine == nullptr) return LastStatus;
    SetSearchMask(engine, mask);
    KermitTransmit(engine);
    // Kept before DestroyKermit, so that nothing the clean-up does to the global LastStatus
    // reaches the report.
    uint16_t status = LastStatus;
    DestroyKermit(engine);
    return status;
  };
}

PairSide Receiver(const std::string& directory) {
  return [directory](PortRecord* port) {
    KermitRecord* engine = nullptr;
    CreateKermit(engine, port);
    // An engine that could not be created reports the reason left in LastStatus.
    if (engine == nullptr) return LastStatus;
    SetReceiveDirectory(engine, directory);
    KermitReceive(engine);
    uint16_t status = LastStatus;
    DestroyKermit(engine);
    return status;
  };
}

TEST(KermitPair, ABatchOfThreeOverAnInProcessLine) {
  ScratchDir from, to;
  const std::string text = "one\r\ntwo\r\nthree\r\n", binary = SampleBytes(20000, 4);
  WriteFile(from / "TEXT.TXT", text);
  WriteFile(from / "EVERY.BIN", binary);
  WriteFile(from / "EMPTY.DAT", "");
  PairLink link;
  link.Kind = PairLink::InProcess;
  PairOutcome outcome =
      RunEnginePair(link, Sender(DosPathOf(from.Path()) + "\\*.*"), Receiver(DosPathOf(to.Path()) + "\\"), 30);
  ASSERT_TRUE(outcome.InTime);
  EXPECT_EQ(outcome.StatusA, StatusOk);
  EXPECT_EQ(outcome.StatusB, StatusOk);
  EXPECT_EQ(ReadFile(to / "TEXT.TXT", MissingFile), text);
  EXPECT_EQ(ReadFile(to / "EVERY.BIN", MissingFile), binary);
  // MissingFile comes back for a file that is not there, which tells an empty file that arrived
  // from one that never did.
  EXPECT_EQ(ReadFile(to / "EMPTY.DAT", MissingFile), "");
}

TEST(KermitPair, ADamagedLineGivesTheFileWholeOrAFailure) {
  const std::string data = SampleBytes(30000, 8);
  for (const char* seed : {"3", "4"}) {
    SCOPED_TRACE(seed);
    ScratchDir from, to;
    WriteFile(from / "DATA.BIN", data);
    PairLink link;
    link.Kind = PairLink::Cable;
    // At these rates the 30000 bytes meet about 30000 * 8 * 1e-5 = 2.4 bit errors and 30000 * 3e-5
    // = 0.9 lost characters, before prefixes and repeated packets are counted.
    link.CableOptions = {"--bps", "115200", "--ber", "1e-5", "--drop", "3e-5", "--seed", seed};
    PairOutcome outcome =
        RunEnginePair(link, Sender(DosPathOf(from.Path()) + "\\DATA.BIN"), Receiver(DosPathOf(to.Path()) + "\\"), 90);
    ASSERT_TRUE(outcome.InTime) << outcome.CableReport;
    if (outcome.StatusB == StatusOk) {
      EXPECT_EQ(ReadFile(to / "DATA.BIN", MissingFile), data) << outcome.CableReport;
    }
    // A sender may report success only if the receiver did. The reverse is not asked: the receiver
    // can have the whole file while the last acknowledgement is lost on its way back.
    if (outcome.StatusA == StatusOk) {
      EXPECT_EQ(outcome.StatusB, StatusOk) << outcome.CableReport;
    }
  }
}

}  // namespace
