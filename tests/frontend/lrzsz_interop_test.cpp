// The program against lrzsz over the null-modem cable: Xmodem with sx and
// rx (checksum, CRC and 1K blocks), Ymodem batches with sb and rb (several
// files, an empty one, dates kept).  Every file is compared byte for byte,
// and the program's result line is checked.

#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "peer_fixture.h"

namespace {

bool HaveLrzsz() { return std::system("command -v sx rx sb rb >/dev/null 2>&1") == 0; }

// Xmodem carries no size: the last block is filled with Ctrl-Z.
void ExpectXmodemCopy(const std::string& original, const std::string& copy, std::size_t block) {
  ASSERT_GE(copy.size(), original.size());
  EXPECT_EQ(copy.substr(0, original.size()), original);
  EXPECT_LT(copy.size() - original.size(), block);
  EXPECT_EQ(copy.find_first_not_of('\x1a', original.size()), std::string::npos);
}

// The program on one end of the cable, with the line on its standard input
// and output: its screen, with no terminal to go to, is written to
// standard error, which goes to Output.
std::string KestrixOnLine(const std::string& arguments, const std::string& output) {
  return "exec '" + KestrixPath() + "' -P1 -D-@max " + arguments + " 2>" + output;
}

struct XmodemCase {
  const char* Name;
  const char* Switch;
  bool KestrixSends;
  const char* Peer;  // run in the peer's directory
  std::size_t Block;
};

const XmodemCase XmodemCases[] = {
    {"checksum to rx", "-X", true, "rx REPORT.TXT", 128},        {"CRC to rx -c", "-X", true, "rx -c REPORT.TXT", 128},
    {"1K to rx -c", "-XCRC", true, "rx -c REPORT.TXT", 1024},    {"CRC from sx", "-X", false, "sx REPORT.TXT", 128},
    {"1K from sx -k", "-XCRC", false, "sx -k REPORT.TXT", 1024},
};

TEST(LrzszInterop, XmodemBothWays) {
  if (!HaveLrzsz()) GTEST_SKIP() << "lrzsz is not installed";
  for (const XmodemCase& c : XmodemCases) {
    SCOPED_TRACE(c.Name);
    ScratchDir dir;
    const std::string from = MakeSubdir(dir.Path(), "from"), to = MakeSubdir(dir.Path(), "to");
    const std::string original = SampleBytes(3000, 1);
    WriteFile(from + "/REPORT.TXT", original);
    const std::string result = dir.Path() + "/result";
    // A bare name is received into the current directory.
    const std::string kestrix =
        c.KestrixSends ? "cd '" + from + "' && " + KestrixOnLine(std::string(c.Switch) + " -T -FREPORT.TXT", result)
                       : "cd '" + to + "' && " + KestrixOnLine(std::string(c.Switch) + " -R -FREPORT.TXT", result);
    const std::string peer = "cd '" + (c.KestrixSends ? to : from) + "' && exec " + c.Peer;
    EXPECT_EQ(RunOnCable("--bps max", kestrix, peer, dir.Path()), 0) << ReadFile(dir.Path() + "/cable.log");
    EXPECT_EQ(ReadFile(result), "\nTransfer complete\n");
    ExpectXmodemCopy(original, ReadFile(to + "/REPORT.TXT"), c.Block);
  }
}

TEST(LrzszInterop, XmodemToRxOverADeviceLineWithTheWindowOnTheTerminal) {
  if (!HaveLrzsz()) GTEST_SKIP() << "lrzsz is not installed";
  ScratchDir dir;
  const std::string from = MakeSubdir(dir.Path(), "from"), to = MakeSubdir(dir.Path(), "to");
  const std::string original = SampleBytes(2000, 2);
  WriteFile(from + "/REPORT.TXT", original);
  // rx runs on one end of the cable, where its output has a terminal of
  // its own (it flushes its input terminal as it ends); the other end's
  // terminal is the device the program opens, from a terminal of its own
  // that shows the status window.
  const std::string deviceName = dir / "device";
  ShellProcess cable(
      "exec '" + CablePath() + "' --bps max -- 'tty >" + deviceName + "; exec sleep 60' -- 'exec rx -c REPORT.TXT'",
      PeerRun(to, dir / "cable.log"));
  std::string device;
  for (int i = 0; i < 500 && device.empty(); ++i) {
    device = ReadFile(deviceName);
    if (!device.empty() && device.back() == '\n') device.pop_back();
    if (device.empty()) usleep(10000);
  }
  ASSERT_FALSE(device.empty());
  int exitCode = -1;
  const std::string shown =
      RunOnTerminal("exec '" + KestrixPath() + "' -X -T -FREPORT.TXT -D" + device, from, 30, exitCode);
  EXPECT_EQ(exitCode, 0);
  EXPECT_NE(shown.find(" Kestrix Upload "), std::string::npos);
  const std::string result = "\r\nTransfer complete\r\n";
  ASSERT_GE(shown.size(), result.size());
  EXPECT_EQ(shown.substr(shown.size() - result.size()), result);
  ExpectXmodemCopy(original, ReadFile(to + "/REPORT.TXT"), 128);
}

struct BatchFile {
  const char* Name;
  std::size_t Size;
  int64_t Modified;  // even seconds: the DOS time keeps two-second steps
};

const BatchFile BatchFiles[] = {
    {"FIRST.DAT", 3000, 1589000000},
    {"SECOND.DAT", 1024, 1262304000},
    {"EMPTY.DAT", 0, 1500000000},
    {"THIRD.DAT", 2049, 1700000002},
};

// rb writes an upper-case name in lower case; the program writes what the
// sender sent, made upper case: the copy is looked up without regard to case.
std::string FindIgnoringCase(const std::string& dir, const std::string& name) {
  for (const std::string& entry : ListDir(dir)) {
    std::string folded = entry;
    for (char& ch : folded) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (folded == name) return dir + "/" + entry;
  }
  return {};
}

void WriteBatch(const std::string& dir) {
  uint32_t seed = 10;
  for (const BatchFile& f : BatchFiles) {
    WriteFile(dir + "/" + f.Name, SampleBytes(f.Size, seed++));
    SetModified(dir + "/" + f.Name, f.Modified);
  }
}

void ExpectBatchCopied(const std::string& from, const std::string& to) {
  for (const BatchFile& f : BatchFiles) {
    SCOPED_TRACE(f.Name);
    const std::string copy = FindIgnoringCase(to, f.Name);
    ASSERT_FALSE(copy.empty()) << "not received";
    EXPECT_EQ(ReadFile(copy), ReadFile(from + "/" + f.Name));
    EXPECT_EQ(Modified(copy), f.Modified);
  }
}

TEST(LrzszInterop, YmodemBatchToRb) {
  if (!HaveLrzsz()) GTEST_SKIP() << "lrzsz is not installed";
  ScratchDir dir;
  const std::string from = MakeSubdir(dir.Path(), "from"), to = MakeSubdir(dir.Path(), "to");
  WriteBatch(from);
  const std::string result = dir.Path() + "/result";
  EXPECT_EQ(RunOnCable("--bps max", "cd '" + from + "' && " + KestrixOnLine("-Y -T -F*.DAT", result),
                       "cd '" + to + "' && exec rb", dir.Path()),
            0)
      << ReadFile(dir.Path() + "/cable.log");
  EXPECT_EQ(ReadFile(result), "\nYmodem transfer complete\n");
  ExpectBatchCopied(from, to);
}

TEST(LrzszInterop, YmodemBatchFromSb) {
  if (!HaveLrzsz()) GTEST_SKIP() << "lrzsz is not installed";
  ScratchDir dir;
  const std::string from = MakeSubdir(dir.Path(), "from"), to = MakeSubdir(dir.Path(), "to");
  WriteBatch(from);
  std::string names;
  for (const BatchFile& f : BatchFiles) names += std::string(" ") + f.Name;
  const std::string result = dir.Path() + "/result";
  // Without -F the batch lands in the current directory.
  EXPECT_EQ(RunOnCable("--bps max", "cd '" + from + "' && exec sb" + names,
                       "cd '" + to + "' && " + KestrixOnLine("-Y -R", result), dir.Path()),
            0)
      << ReadFile(dir.Path() + "/cable.log");
  EXPECT_EQ(ReadFile(result), "\nYmodem transfer complete\n");
  ExpectBatchCopied(from, to);
  EXPECT_EQ(ListDir(to).size(), std::size(BatchFiles));
}

}  // namespace
