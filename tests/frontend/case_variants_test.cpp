// Host names that differ only in case are different files.  The real
// program sends each with its own bytes: a mask with wildcards finds every
// variant, a name without wildcards the variant written, and each found
// file is the one opened, although the engines spell every path in upper
// case.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "peer_fixture.h"

namespace {

bool HaveLrzsz() { return std::system("command -v rx rb >/dev/null 2>&1") == 0; }

// The program on one end of the cable, the line on its standard input and
// output, its screen on standard error into Output.
std::string KestrixOnLine(const std::string& arguments, const std::string& output) {
  return "exec '" + KestrixPath() + "' -P1 -D-@max " + arguments + " 2>'" + output + "'";
}

const struct {
  const char* Name;
  const char* Bytes;
} Variants[] = {{"a.txt", "lower"}, {"A.TXT", "UPPER"}, {"A.txt", "mixed"}};

void WriteVariants(const std::string& dir) {
  for (const auto& v : Variants) WriteFile(dir + "/" + v.Name, v.Bytes);
}

// What the files of a directory hold, sorted: every variant arrives under
// the name A.TXT, so the receiver keeps them under names of its own.
std::vector<std::string> Contents(const std::string& dir) {
  std::vector<std::string> contents;
  for (const std::string& name : ListDir(dir)) contents.push_back(ReadFile(dir + "/" + name));
  std::sort(contents.begin(), contents.end());
  return contents;
}

TEST(CaseVariants, ABatchSendsEveryVariantWithItsOwnBytes) {
  const struct {
    const char* Switch;
    const char* Receiver;  // empty: the program itself, with the same switch
    const char* Result;
  } cases[] = {
      {"-Y", "", "\nYmodem transfer complete\n"},
      {"-Z", "", "\nZmodem transfer complete\n"},
      {"-K", "", "\nKermit transfer complete\n"},
      {"-Y", "rb -E", "\nYmodem transfer complete\n"},  // -E: a name already taken gets a suffix
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Switch) + " to " + (*c.Receiver ? c.Receiver : "kestrix"));
    if (*c.Receiver && !HaveLrzsz()) continue;
    ScratchDir dir;
    const std::string from = MakeSubdir(dir.Path(), "from"), to = MakeSubdir(dir.Path(), "to");
    WriteVariants(from);
    const std::string receiver = *c.Receiver ? std::string("exec ") + c.Receiver
                                             : KestrixOnLine(std::string(c.Switch) + " -R", dir / "received");
    EXPECT_EQ(RunOnCable("--bps max",
                         "cd '" + from + "' && " + KestrixOnLine(std::string(c.Switch) + " -T '-F*.TXT'", dir / "sent"),
                         "cd '" + to + "' && " + receiver, dir.Path()),
              0)
        << ReadFile(dir / "cable.log");
    EXPECT_EQ(ReadFile(dir / "sent"), c.Result);
    EXPECT_EQ(Contents(to), (std::vector<std::string>{"UPPER", "lower", "mixed"}));
  }
}

TEST(CaseVariants, XmodemSendsTheVariantNamed) {
  if (!HaveLrzsz()) GTEST_SKIP() << "lrzsz is not installed";
  for (const auto& v : Variants) {
    SCOPED_TRACE(v.Name);
    ScratchDir dir;
    const std::string from = MakeSubdir(dir.Path(), "from"), to = MakeSubdir(dir.Path(), "to");
    WriteVariants(from);
    EXPECT_EQ(
        RunOnCable("--bps max", "cd '" + from + "' && " + KestrixOnLine(std::string("-X -T -F") + v.Name, dir / "sent"),
                   "cd '" + to + "' && exec rx -c COPY", dir.Path()),
        0)
        << ReadFile(dir / "cable.log");
    EXPECT_EQ(ReadFile(dir / "sent"), "\nTransfer complete\n");
    // One 128-byte block, filled with Ctrl-Z.
    EXPECT_EQ(ReadFile(to + "/COPY"), v.Bytes + std::string(128 - std::string(v.Bytes).size(), '\x1a'));
  }
}

}  // namespace
