// The engine against itself: each side in a process of its own, over an
// in-process line or the null-modem cable.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "engine_process.h"
#include "platform/pc/idle.h"
#include "protocol/file_selection.h"
#include "protocol/protocol_operations.h"
#include "support/status.h"
#include "zmodem/zmodem_record.h"

namespace {

// One side as the program's Zmodem row runs it.
PairSide Side(bool transmit, std::string target, bool resume = true) {
  return [transmit, target, resume](PortRecord* port) {
    ZmodemRecord* engine = nullptr;
    CreateZmodem(engine, port);
    if (engine == nullptr) return LastStatus;
    EngineJob job;
    job.Resume = resume;
    ApplyRowSettings(engine, job, IgnoreLog);
    if (transmit) {
      SetSearchMask(engine, target);
      ZmodemTransmit(engine);
    } else {
      SetReceiveDirectory(engine, target);
      ZmodemReceive(engine);
    }
    uint16_t status = LastStatus;
    DestroyZmodem(engine);
    // The UART still shifts out the last characters it was given.
    PcSleepMs(100);
    return status;
  };
}

struct TestFile {
  std::string name;
  std::string data;
};

std::vector<TestFile> Sizes() {
  std::vector<TestFile> files;
  for (std::size_t size : {0, 1, 1023, 1024, 1025, 8192, 300000})
    files.push_back({"f" + std::to_string(size) + ".bin", XorshiftBytes(size, static_cast<uint32_t>(size))});
  files.push_back({"text.txt", TextBytes(20000, 9)});
  return files;
}

TEST(ZmodemEnginePair, BatchOnAFastLine) {
  ScratchDir src, dst;
  std::vector<TestFile> files = Sizes();
  long mtime = 1650000000;
  for (const TestFile& f : files) {
    WriteFile(src / f.name, f.data);
    SetFileTime(src / f.name, mtime += 2);
  }
  PairLink link;  // in-process, unpaced
  PairOutcome out =
      RunEnginePair(link, Side(true, DosPathOf(src.Path()) + "\\*.*"), Side(false, DosPathOf(dst.Path()) + "\\"), 60);
  ASSERT_TRUE(out.InTime);
  EXPECT_EQ(out.StatusA, StatusOk);
  EXPECT_EQ(out.StatusB, StatusOk);
  for (const TestFile& f : files) {
    std::string upper = f.name;
    for (char& c : upper) c = static_cast<char>(toupper(c));
    EXPECT_TRUE(SameData(ReadFile(dst / upper), f.data)) << f.name;
    EXPECT_EQ(FileTime(dst / upper), FileTime(src / f.name)) << f.name;
  }
}

// Bit errors, dropped characters and garbage at 115200 bps: identical, or
// a failure status on either side.
TEST(ZmodemEnginePair, DamagedCable) {
  const std::string data = XorshiftBytes(12000, 11);
  const std::vector<std::vector<std::string>> damage = {{"--ber", "1e-5"}, {"--drop", "1e-4"}, {"--garbage", "1e-4"}};
  int delivered = 0;
  for (const auto& d : damage) {
    SCOPED_TRACE(d[0] + " " + d[1]);
    ScratchDir src, dst;
    WriteFile(src / "noisy.bin", data);
    PairLink link;
    link.Kind = PairLink::Cable;
    link.CableOptions = {"--bps", "115200", "--seed", "3", d[0], d[1]};
    PairOutcome out = RunEnginePair(link, Side(true, DosPathOf(src.Path()) + "\\NOISY.BIN"),
                                    Side(false, DosPathOf(dst.Path()) + "\\"), 120);
    ASSERT_TRUE(out.InTime);
    std::string got = ReadFile(dst / "NOISY.BIN");
    if (out.StatusB == StatusOk) {
      EXPECT_TRUE(SameData(got, data));
      delivered += got == data;
    }
  }
  EXPECT_GE(delivered, 1);
}

long CharsSent(const std::string& report, const std::string& direction) { return CableChars(report, direction); }

// The cable dies part-way; run again, the file is completed, not sent
// again from its start.
TEST(ZmodemEnginePair, CrashRecovery) {
  const std::string data = XorshiftBytes(60000, 12);
  ScratchDir src, dst;
  WriteFile(src / "image.bin", data);
  PairLink link;
  link.Kind = PairLink::Cable;
  link.CableOptions = {"--bps", "max", "--cut-after", "25000"};
  // Both sides give up on the dead line: the abort key is pressed after
  // four seconds.
  auto shortWaits = [](PairSide side) {
    return [side](PortRecord* port) {
      port->AbortHook = [] {
        static auto start = std::chrono::steady_clock::now();
        return std::chrono::steady_clock::now() - start > std::chrono::seconds(4);
      };
      return side(port);
    };
  };
  PairOutcome cut = RunEnginePair(link, shortWaits(Side(true, DosPathOf(src.Path()) + "\\IMAGE.BIN")),
                                  shortWaits(Side(false, DosPathOf(dst.Path()) + "\\")), 30);
  ASSERT_TRUE(cut.InTime);
  EXPECT_NE(cut.StatusB, StatusOk);
  std::string partial = ReadFile(dst / "IMAGE.BIN");
  ASSERT_GT(partial.size(), 5000u);
  ASSERT_LT(partial.size(), data.size());
  EXPECT_TRUE(SameData(partial, data.substr(0, partial.size())));

  link.CableOptions = {"--bps", "max"};
  PairOutcome again = RunEnginePair(link, Side(true, DosPathOf(src.Path()) + "\\IMAGE.BIN"),
                                    Side(false, DosPathOf(dst.Path()) + "\\"), 60);
  ASSERT_TRUE(again.InTime);
  EXPECT_EQ(again.StatusA, StatusOk);
  EXPECT_EQ(again.StatusB, StatusOk);
  EXPECT_TRUE(SameData(ReadFile(dst / "IMAGE.BIN"), data));
  EXPECT_LT(CharsSent(again.CableReport, "A->B"), static_cast<long>(data.size() - partial.size()) + 5000);
}

}  // namespace
