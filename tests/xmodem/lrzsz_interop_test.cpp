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
// Short waits on our side: a fault costs seconds, not minutes.
const Waits Quick{9, 5, 9};

bool HaveLrzsz() { return std::system("command -v sx rx sb rb socat > /dev/null 2>&1") == 0; }

// lrzsz ends by flushing its terminal right after the last thing it sends
// (rx and rb: the ACK of the EOT or of the empty header; sb streaming: the
// empty header), and on a pseudo-terminal that flush also drops what the
// cable has not read yet.  So it talks through socat over pipes, which it
// cannot flush, and socat passes everything on.
std::string OnPipes(const std::string& command) {
  return "socat -b 65536 STDIO,rawer 'SYSTEM:" + command + ",pipes' 2>/dev/null";
}

std::string Filled(const std::string& data, std::size_t block) {
  return data + std::string((data.size() + block - 1) / block * block - data.size(), '\x1a');
}

class Lrzsz : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveLrzsz()) GTEST_SKIP() << "lrzsz or socat is not installed";
    setenv("TZ", "UTC", 1);
    tzset();
  }
  ScratchDir ours_, theirs_;
};

TEST_F(Lrzsz, OurXmodemSenderToRx) {
  const std::string data = RandomBytes(5000, 1);
  WriteFile(ours_ / "DATA.BIN", data);
  for (bool oneK : {false, true}) {
    SCOPED_TRACE(oneK ? "Xmodem1K" : "XmodemCRC");
    const EngineKind kind{false, oneK, false, false};
    ProgramOutcome run = RunAgainstProgram(
        Fast, [&](PortRecord* port) { return SendSide(port, kind, DosPathOf(ours_ / "DATA.BIN"), Quick); },
        OnPipes("rx -c -q got.bin"), theirs_.Path());
    ASSERT_TRUE(run.InTime);
    EXPECT_EQ(run.Status, StatusOk);
    EXPECT_EQ(run.ExitStatus, 0);
    EXPECT_TRUE(ReadBytes(theirs_ / "got.bin") == Filled(data, oneK ? 1024 : 128));
  }
}

TEST_F(Lrzsz, SxToOurXmodemReceiver) {
  const std::string data = RandomBytes(5000, 2);
  WriteFile(theirs_ / "data.bin", data);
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
        OnPipes(std::string("sx -q ") + c.Options + " data.bin"), theirs_.Path());
    ASSERT_TRUE(run.InTime);
    EXPECT_EQ(run.Status, StatusOk);
    EXPECT_EQ(run.ExitStatus, 0);
    EXPECT_TRUE(ReadBytes(ours_ / "DATA.BIN") == Filled(data, c.Block));
  }
}

TEST_F(Lrzsz, OurYmodemSenderToRb) {
  const std::string a = RandomBytes(1500, 3), b = RandomBytes(70000, 4);
  WriteFile(ours_ / "FIRST.TXT", a);
  WriteFile(ours_ / "SECOND.BIN", b);
  utimbuf times{1577836800, 1577836800};
  utime((ours_ / "FIRST.TXT").c_str(), &times);
  const EngineKind kind{true, true, false, false};
  ProgramOutcome run = RunAgainstProgram(
      Fast, [&](PortRecord* port) { return SendSide(port, kind, DosPathOf(ours_ / "*.*"), Quick); }, OnPipes("rb -q"),
      theirs_.Path());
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
  WriteFile(theirs_ / "first.txt", a);
  WriteFile(theirs_ / "second.bin", b);
  utimbuf times{1577836800, 1577836800};
  utime((theirs_ / "first.txt").c_str(), &times);
  for (bool streaming : {false, true}) {
    SCOPED_TRACE(streaming ? "YmodemG" : "Ymodem");
    const EngineKind kind{true, true, streaming, false};
    std::filesystem::remove_all(ours_.Path());
    std::filesystem::create_directory(ours_.Path());
    ProgramOutcome run = RunAgainstProgram(
        Fast, [&](PortRecord* port) { return ReceiveSide(port, kind, DosPathOf(ours_.Path()), "", Quick); },
        OnPipes("sb -q first.txt second.bin"), theirs_.Path());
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
