// The program end to end over a pseudo-terminal that socat holds: a file
// sent with -A -T arrives in a plain capture byte for byte (with the
// Ctrl-Z fill of its last block), and what cat puts on the line is
// captured by -A -R up to and with its Ctrl-Z.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "child_process.h"
#include "common/engine_pair.h"
#include "common/test_files.h"

namespace {

const std::string Program = std::string(KESTRIX_BINARY_DIR) + "/kestrix";

// Every byte value, Ctrl-Z and CAN among them, and a few lines ended by
// CR (each costs the sender a 100 ms pause).
std::string SampleText(bool withCtrlZ) {
  std::string s;
  for (int round = 0; round < 3; ++round) {
    for (int b = 0; b < 256; ++b)
      if (b != 13 && (withCtrlZ || b != 26)) s += static_cast<char>(b);
    s += "line " + std::to_string(round) + "\r\n";
  }
  return s + "last line without an end";
}

TEST(AsciiProgram, SendsIntoAPlainCapture) {
  ScratchDir dir;
  const std::string data = SampleText(true);
  WriteFile(dir / "data.txt", data);
  BackgroundChild capture({"socat", "-u", "PTY,link=" + (dir / "tty") + ",raw,echo=0", "CREATE:" + (dir / "out")});
  ASSERT_TRUE(capture.Started());
  ASSERT_TRUE(WaitForPath(dir / "tty", 10));

  const ChildResult run = RunChild({Program, "-A", "-T", "-D" + (dir / "tty"), "-F" + DosPathOf(dir / "data.txt")}, 60);
  ASSERT_TRUE(run.InTime);
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_NE(run.Output.find("Transfer complete"), std::string::npos) << run.Output;

  const std::size_t whole = (data.size() + 59) / 60 * 60;
  const std::string expected = data + std::string(whole - data.size(), '\x1a');
  // The program has ended: all it sent is on its way to the file.
  WaitForSize(dir / "out", expected.size(), 10);
  const std::string got = ReadFile(dir / "out", MissingFile);
  EXPECT_EQ(got.size(), expected.size());
  EXPECT_TRUE(got == expected);
}

TEST(AsciiProgram, CapturesWhatCatSends) {
  ScratchDir dir;
  const std::string data = SampleText(false) + "\x1a";
  WriteFile(dir / "data.txt", data);
  // cat starts once the program has opened the line; socat then holds the
  // line open until it is stopped, since closing it would discard what
  // the program has not yet read.
  BackgroundChild sender({"socat", "-u", "SYSTEM:cat " + (dir / "data.txt") + "; sleep 60",
                          "PTY,link=" + (dir / "tty") + ",raw,echo=0,wait-slave"});
  ASSERT_TRUE(sender.Started());
  ASSERT_TRUE(WaitForPath(dir / "tty", 10));

  const ChildResult run =
      RunChild({Program, "-A", "-R", "-D" + (dir / "tty"), "-F" + DosPathOf(dir / "capture.txt")}, 60);
  ASSERT_TRUE(run.InTime);
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_NE(run.Output.find("Transfer complete"), std::string::npos) << run.Output;
  const std::string got = ReadFile(dir / "CAPTURE.TXT", MissingFile);
  EXPECT_EQ(got.size(), data.size());
  EXPECT_TRUE(got == data);
}

}  // namespace
