// Two runs of the program, one on each end of the null-modem cable: every
// protocol switch of the command line, each way, from the command line to
// the result line of both sides, with the files compared byte for byte.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "peer_fixture.h"

namespace {

enum class Copy {
  Exact,
  XmodemFill,    // the last block filled with Ctrl-Z
  AsciiCapture,  // a text, and the first Ctrl-Z of the fill that ended the capture
};

struct PeerCase {
  const char* Switch;
  bool Batch;  // sends every match of *.DAT; the receiver takes the names sent
  Copy Kind;
  const char* Result;  // the line both sides print, as plain text
};

const PeerCase PeerCases[] = {
    {"-X", false, Copy::XmodemFill, "\nTransfer complete\n"},
    {"-XCRC", false, Copy::XmodemFill, "\nTransfer complete\n"},
    {"-X1K", false, Copy::XmodemFill, "\nTransfer complete\n"},  // Xmodem-1K-G
    {"-Y", true, Copy::Exact, "\nYmodem transfer complete\n"},
    {"-YG", true, Copy::Exact, "\nYmodem transfer complete\n"},  // Ymodem-G
    {"-Z", true, Copy::Exact, "\nZmodem transfer complete\n"},
    {"-ZR", true, Copy::Exact, "\nZmodem transfer complete\n"},
    {"-K", true, Copy::Exact, "\nKermit transfer complete\n"},
    {"-A", false, Copy::AsciiCapture, "\nTransfer complete\n"},
};

// Lines of text, CR LF ended, and no multiple of the 60-byte block (the
// sender pauses 100 ms after each line).
std::string SampleText(std::size_t lines) {
  std::string text;
  for (std::size_t i = 0; i < lines; ++i) text += "Line " + std::to_string(i) + " of a plain text\r\n";
  if (text.size() % 60 == 0) text += ".";
  return text;
}

const struct {
  const char* Name;
  std::size_t Size;
} SentFiles[] = {{"ONE.DAT", 2500}, {"TWO.DAT", 700}};

std::string Kestrix(const std::string& link, const std::string& arguments) {
  return "exec '" + KestrixPath() + "' -P1 -D" + link + "@max " + arguments;
}

TEST(KestrixPeer, EveryProtocolSwitchBothWays) {
  for (const PeerCase& c : PeerCases) {
    for (bool aSends : {true, false}) {
      SCOPED_TRACE(std::string(c.Switch) + (aSends ? " A to B" : " B to A"));
      ScratchDir dir;
      const std::string from = MakeSubdir(dir.Path(), "from"), to = MakeSubdir(dir.Path(), "to");
      const std::size_t files = c.Batch ? std::size(SentFiles) : 1;
      for (std::size_t i = 0; i < files; ++i)
        WriteFile(from + "/" + SentFiles[i].Name, c.Kind == Copy::AsciiCapture
                                                      ? SampleText(5)
                                                      : SampleBytes(SentFiles[i].Size, static_cast<uint32_t>(i + 20)));
      CableLinks cable = PeerCable(dir.Path());
      ASSERT_TRUE(cable.Ready());
      const std::string sendLink = aSends ? cable.A() : cable.B(), receiveLink = aSends ? cable.B() : cable.A();
      const std::string mask = c.Batch ? "*.DAT" : SentFiles[0].Name;
      const std::string target = c.Batch ? "" : std::string(" -F") + SentFiles[0].Name;

      ShellProcess receiver(Kestrix(receiveLink, std::string(c.Switch) + " -R" + target),
                            PeerRun(to, dir / "received"));
      ShellProcess sender(Kestrix(sendLink, std::string(c.Switch) + " -T -F" + mask), PeerRun(from, dir / "sent"));
      EXPECT_EQ(sender.Wait(30), 0);
      EXPECT_EQ(receiver.Wait(30), 0);
      EXPECT_EQ(ReadFile(dir / "sent"), c.Result);
      EXPECT_EQ(ReadFile(dir / "received"), c.Result);

      for (std::size_t i = 0; i < files; ++i) {
        const std::string original = ReadFile(from + "/" + SentFiles[i].Name);
        const std::string copy = ReadFile(to + "/" + SentFiles[i].Name);
        if (c.Kind == Copy::Exact) {
          EXPECT_EQ(copy, original) << SentFiles[i].Name;
        } else if (c.Kind == Copy::AsciiCapture) {
          EXPECT_EQ(copy, original + "\x1a");
        } else {
          ASSERT_GE(copy.size(), original.size());
          EXPECT_EQ(copy.substr(0, original.size()), original);
          EXPECT_EQ(copy.find_first_not_of('\x1a', original.size()), std::string::npos);
        }
      }
    }
  }
}

// The lines of a log, sorted: a batch goes in the directory's order.
std::vector<std::string> LogLines(const std::string& path) {
  std::vector<std::string> lines;
  const std::string text = ReadFile(path);
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) {
      lines.push_back(text.substr(at) + " (no CR LF)");
      break;
    }
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

TEST(KestrixPeer, BothSidesLogEveryFileInTheCurrentDirectory) {
  ScratchDir dir;
  const std::string from = MakeSubdir(dir.Path(), "from"), to = MakeSubdir(dir.Path(), "to");
  WriteFile(from + "/ONE.DAT", SampleBytes(1500, 30));
  WriteFile(from + "/TWO.DAT", SampleBytes(10, 31));
  CableLinks cable = PeerCable(dir.Path());
  ASSERT_TRUE(cable.Ready());
  ShellProcess receiver(Kestrix(cable.B(), "-YG -R LOG"), PeerRun(to, dir / "received"));
  ShellProcess sender(Kestrix(cable.A(), "LOG -YG -T -F*.DAT"), PeerRun(from, dir / "sent"));
  EXPECT_EQ(sender.Wait(30), 0);
  EXPECT_EQ(receiver.Wait(30), 0);
  EXPECT_EQ(LogLines(from + "/Kestrix.LOG"),
            (std::vector<std::string>{"YmodemG transmit ONE.DAT", "YmodemG transmit TWO.DAT"}));
  EXPECT_EQ(LogLines(to + "/Kestrix.LOG"),
            (std::vector<std::string>{"YmodemG receive ONE.DAT", "YmodemG receive TWO.DAT"}));
}

}  // namespace
