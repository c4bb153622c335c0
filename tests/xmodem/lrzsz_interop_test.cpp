// The engines against lrzsz's sx, rx, sb and rb on the null-modem cable:
// a quick check that both directions speak the same protocol.

#include <gtest/gtest.h>
#include <utime.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "common/engine_pair.h"
#include "file_bytes.h"
#include "pair_sides.h"
#include "support/status.h"

namespace {

const std::vector<std::string> Fast = {"--bps", "max"};
// Short waits on our side, so that an end left unconfirmed costs seconds.
const Waits Quick{9, 5, 9};

bool HaveLrzsz() { return std::system("command -v sx rx sb rb > /dev/null 2>&1") == 0; }

// lrzsz ends by flushing its terminal right after the last thing it sends
// (rx and rb: the ACK of the EOT or of the empty header; sb streaming: the
// empty header, which nobody acknowledges).  On a pseudo-terminal that is
// lost whenever the cable has not read it yet, and our engine cannot but
// report the end as unconfirmed.  Such a run is tried again, into an
// empty directory Into.
ProgramOutcome WithLrzsz(const PairSide& ours, const std::string& command, const std::string& dir,
                         const std::string& into) {
  ProgramOutcome run;
  for (int attempt = 0; attempt < 4; ++attempt) {
    std::filesystem::remove_all(into);
    std::filesystem::create_directory(into);
    run = RunAgainstProgram(Fast, ours, command, dir);
    if (!(run.InTime && run.ExitStatus == 0 && run.Status != StatusOk)) break;
  }
  return run;
}

std::string Filled(const std::string& data, std::size_t block) {
  return data + std::string((data.size() + block - 1) / block * block - data.size(), '\x1a');
}

class Lrzsz : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveLrzsz()) GTEST_SKIP() << "lrzsz is not installed";
    setenv("TZ", "UTC", 1);
    tzset();
  }
  ScratchDir ours_, theirs_;
};

TEST_F(Lrzsz, OurXmodemSenderToRx) {
  const std::string data = RandomBytes(5000, 1);
  WriteBytes(ours_ / "DATA.BIN", data);
  for (bool oneK : {false, true}) {
    SCOPED_TRACE(oneK ? "Xmodem1K" : "XmodemCRC");
    const EngineKind kind{false, oneK, false, false};
    ProgramOutcome run = WithLrzsz(
        [&](PortRecord* port) { return SendSide(port, kind, DosPathOf(ours_ / "DATA.BIN"), Quick); },
        "rx -c -q got.bin 2>/dev/null", theirs_.Path(), theirs_.Path());
    ASSERT_TRUE(run.InTime);
    EXPECT_EQ(run.Status, StatusOk);
    EXPECT_EQ(run.ExitStatus, 0);
    EXPECT_TRUE(ReadBytes(theirs_ / "got.bin") == Filled(data, oneK ? 1024 : 128));
  }
}

TEST_F(Lrzsz, SxToOurXmodemReceiver) {
  const std::string data = RandomBytes(5000, 2);
  WriteBytes(theirs_ / "data.bin", data);
  struct Case {
    const char* Name;
    const char* Options;
    bool Checksum;
    std::size_t Block;
  } cases[] = {
      {"CRC", "", false, 128},
      {"checksum", "", true, 128},
      {"1K", "-k", false, 1024},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::filesystem::remove(ours_ / "DATA.BIN");
    const EngineKind kind{false, false, false, c.Checksum};
    ProgramOutcome run = RunAgainstProgram(
        Fast, [&](PortRecord* port) { return ReceiveSide(port, kind, DosPathOf(ours_.Path()), "DATA.BIN", Quick); },
        std::string("sx -q ") + c.Options + " data.bin 2>/dev/null", theirs_.Path());
    ASSERT_TRUE(run.InTime);
    EXPECT_EQ(run.Status, StatusOk);
    EXPECT_EQ(run.ExitStatus, 0);
    EXPECT_TRUE(ReadBytes(ours_ / "DATA.BIN") == Filled(data, c.Block));
  }
}

TEST_F(Lrzsz, OurYmodemSenderToRb) {
  const std::string a = RandomBytes(1500, 3), b = RandomBytes(70000, 4);
  WriteBytes(ours_ / "FIRST.TXT", a);
  WriteBytes(ours_ / "SECOND.BIN", b);
  utimbuf times{1577836800, 1577836800};
  utime((ours_ / "FIRST.TXT").c_str(), &times);
  const EngineKind kind{true, true, false, false};
  ProgramOutcome run = WithLrzsz(
      [&](PortRecord* port) { return SendSide(port, kind, DosPathOf(ours_ / "*.*"), Quick); }, "rb -q 2>/dev/null",
      theirs_.Path(), theirs_.Path());
  ASSERT_TRUE(run.InTime);
  EXPECT_EQ(run.Status, StatusOk);
  EXPECT_EQ(run.ExitStatus, 0);
  EXPECT_TRUE(ReadBytes(theirs_ / "first.txt") == a);
  EXPECT_TRUE(ReadBytes(theirs_ / "second.bin") == b);
  EXPECT_EQ(std::filesystem::last_write_time(theirs_ / "first.txt"),
            std::filesystem::last_write_time(ours_ / "FIRST.TXT"));
}

TEST_F(Lrzsz, SbToOurYmodemReceiver) {
  const std::string a = RandomBytes(1500, 5), b = RandomBytes(70000, 6);
  WriteBytes(theirs_ / "first.txt", a);
  WriteBytes(theirs_ / "second.bin", b);
  utimbuf times{1577836800, 1577836800};
  utime((theirs_ / "first.txt").c_str(), &times);
  for (bool streaming : {false, true}) {
    SCOPED_TRACE(streaming ? "YmodemG" : "Ymodem");
    const EngineKind kind{true, true, streaming, false};
    ProgramOutcome run = WithLrzsz(
        [&](PortRecord* port) { return ReceiveSide(port, kind, DosPathOf(ours_.Path()), "", Quick); },
        "sb -q first.txt second.bin 2>/dev/null", theirs_.Path(), ours_.Path());
    ASSERT_TRUE(run.InTime);
    EXPECT_EQ(run.Status, StatusOk);
    EXPECT_EQ(run.ExitStatus, 0);
    EXPECT_TRUE(ReadBytes(ours_ / "FIRST.TXT") == a);
    EXPECT_TRUE(ReadBytes(ours_ / "SECOND.BIN") == b);
    EXPECT_EQ(std::filesystem::last_write_time(ours_ / "FIRST.TXT"),
              std::filesystem::last_write_time(theirs_ / "first.txt"));
  }
}

}  // namespace
