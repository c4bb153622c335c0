// The cable's arguments: the help text, and arguments it must refuse
// before it makes anything.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "tools/cable_process.h"

namespace {

// Runs the built nullmodem binary and judges it from outside, by exit status and text. The help
// test goes through a shell and searches the captured output; the parameterized test hands each
// bad argument list to RunCable in a fresh scratch directory, so that relative link names such as
// a and b would show up there.
TEST(NullmodemOptions, HelpTellsHowToUseIt) {
  ScratchDir scratch;
  std::string out = scratch / "help";
  // Only standard output is redirected, so help sent to standard error would leave the file empty
  // and fail the searches below.
  ASSERT_EQ(std::system((std::string(KESTRIX_BINARY_DIR "/nullmodem --help > ") + out).c_str()), 0);
  std::string help = ReadFile(out);
  for (const char* word : {"SYNOPSIS", "LINK_A LINK_B", "-- COMMAND_A -- COMMAND_B", "--bps", "--latency-ms", "--ber",
                           "--drop", "--garbage", "--cut-after", "--seed", "--grace", "EXIT STATUS"})
    EXPECT_NE(help.find(word), std::string::npos) << word;
}

class NullmodemBadArguments : public testing::TestWithParam<std::vector<std::string>> {};

TEST_P(NullmodemBadArguments, AreRefusedWithStatusTwo) {
  ScratchDir scratch;
  // A cable that wrongly accepted its arguments could run on; the 10-second limit kills it, and
  // the status becomes 128 plus the signal number instead of 2.
  CableRun run = RunCable(GetParam(), scratch.Path(), 10);
  EXPECT_EQ(run.ExitStatus, 2);
  EXPECT_NE(run.Errors.find("nullmodem: "), std::string::npos);
  // Nothing was made: the only file is the test's own copy of the errors.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.Path()), std::filesystem::directory_iterator()),
            1);
}

// Some lists differ from valid ones in a single detail: "--seed" ends without its value, "a" names
// both links, and "sx", "file" splits a command that must be one argument.
INSTANTIATE_TEST_SUITE_P(Cases, NullmodemBadArguments,
                         testing::Values(std::vector<std::string>{"--bps", "fast", "a", "b"},
                                         std::vector<std::string>{"--bps", "-9600", "a", "b"},
                                         std::vector<std::string>{"--ber", "1.5", "a", "b"},
                                         std::vector<std::string>{"--drop=-0.1", "a", "b"},
                                         std::vector<std::string>{"--garbage", "nan", "a", "b"},
                                         std::vector<std::string>{"--cut-after", "1e3", "a", "b"},
                                         std::vector<std::string>{"a", "b", "--seed"},
                                         std::vector<std::string>{"--speed", "9600", "a", "b"},
                                         std::vector<std::string>{"a"}, std::vector<std::string>{"a", "b", "c"},
                                         std::vector<std::string>{"a", "a"}, std::vector<std::string>{"--", "true"},
                                         std::vector<std::string>{"--", "true", "--"},
                                         std::vector<std::string>{"--", "sx", "file", "--", "rx"},
                                         std::vector<std::string>{"a", "--", "true", "--", "true"}));

}  // namespace
