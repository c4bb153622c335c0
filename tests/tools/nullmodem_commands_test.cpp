// The cable's command form: the two commands talk over the cable, the cable
// ends when both have ended with the status of the first that failed, and
// a command left alone is hung up after the grace period.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ostream>

#include "tools/cable_process.h"

namespace {

TEST(NullmodemCommands, MovesAFileFromOneCommandToTheOther) {
  ScratchDir scratch;
  std::string data = XorshiftBytes(1'000'000, 9);
  WriteFile(scratch / "in", data);
  CableRun run = RunCable({"--bps", "max", "--", "cat in", "--", "head -c 1000000 > out"}, scratch.Path());
  EXPECT_EQ(run.ExitStatus, 0) << run.Errors;
  EXPECT_TRUE(ReadFile(scratch / "out") == data);
  CableReport report = ParseCableReport(run.Errors);
  ASSERT_TRUE(report.Found) << run.Errors;
  EXPECT_EQ(report.AToB.Chars, data.size());
}

TEST(NullmodemCommands, GivesTheOtherCommandItsGraceFromTheLastCharacterItGot) {
  // The sender ends as soon as the terminal has taken its 20000 characters,
  // well before the line has carried them (1.7 s at 115200 bps); the
  // receiver must not be hung up while they still arrive.
  ScratchDir scratch;
  std::string data = XorshiftBytes(20'000, 10);
  WriteFile(scratch / "in", data);
  CableRun run = RunCable({"--grace", "0.3", "--", "cat in", "--", "head -c 20000 > out"}, scratch.Path());
  EXPECT_EQ(run.ExitStatus, 0) << run.Errors;
  EXPECT_TRUE(ReadFile(scratch / "out") == data);
}

struct StatusCase {
  const char* CommandA;
  const char* CommandB;
  int Status;
  double MaxSeconds;
};

void PrintTo(const StatusCase& c, std::ostream* out) { *out << '\'' << c.CommandA << "' and '" << c.CommandB << '\''; }

class NullmodemExitStatus : public testing::TestWithParam<StatusCase> {};

TEST_P(NullmodemExitStatus, IsTheStatusOfTheFirstCommandThatFailed) {
  const StatusCase& c = GetParam();
  ScratchDir scratch;
  CableRun run = RunCable({"--grace", "0.3", "--", c.CommandA, "--", c.CommandB}, scratch.Path(), 20);
  EXPECT_EQ(run.ExitStatus, c.Status) << run.Errors;
  EXPECT_LT(run.Seconds, c.MaxSeconds);
  EXPECT_TRUE(ParseCableReport(run.Errors).Found) << run.Errors;
}

INSTANTIATE_TEST_SUITE_P(Cases, NullmodemExitStatus,
                         testing::Values(StatusCase{"true", "true", 0, 5}, StatusCase{"exit 3", "true", 3, 5},
                                         StatusCase{"true", "exit 4", 4, 5},
                                         // The first to fail in time, not the first on the line.
                                         StatusCase{"sleep 0.3; exit 5", "exit 6", 6, 5},
                                         StatusCase{"exit 7", "sleep 0.3; exit 8", 7, 5},
                                         // Left alone: hung up after the grace period...
                                         StatusCase{"true", "sleep 30", 128 + SIGHUP, 5},
                                         // ...and killed when it ignores the hang-up.
                                         StatusCase{"trap '' HUP; sleep 30", "exit 0", 128 + SIGKILL, 8},
                                         // A command that cannot start fails like any other.
                                         StatusCase{"true", "/nonexistent/program", 127, 5}));

TEST(NullmodemCommands, RunsEachCommandWithTheCableAsItsTerminal) {
  ScratchDir scratch;
  // /dev/tty is the command's end of the cable: what A writes there reaches
  // B's standard input.
  CableRun run =
      RunCable({"--", "test -t 0 && test -t 1 && echo hello > /dev/tty", "--", "head -c 6 > out"}, scratch.Path());
  EXPECT_EQ(run.ExitStatus, 0) << run.Errors;
  EXPECT_EQ(ReadFile(scratch / "out"), "hello\n");
}

TEST(NullmodemCommands, KeepsWhatACommandWroteBeforeItFlushedItsTerminalAndEnded) {
  // lrzsz's rx ends so: its last acknowledgement, a drain, a flush.  On a
  // pseudo-terminal the drain does not wait for the cable, and the flush
  // throws away what the kernel has not yet passed on.
  ScratchDir scratch;
  for (int run = 0; run < 5; ++run) {
    CableRun result = RunCable({"--grace", "0.5", "--",
                                "perl -MPOSIX -e 'syswrite STDOUT, \"last\"; POSIX::tcdrain(0); "
                                "POSIX::tcflush(0, POSIX::TCIOFLUSH())'",
                                "--", "head -c 4 > out"},
                               scratch.Path());
    EXPECT_EQ(result.ExitStatus, 0) << result.Errors;
    EXPECT_EQ(ReadFile(scratch / "out"), "last");
  }
}

TEST(NullmodemCommands, StoppingTheCableHangsUpBothCommands) {
  ScratchDir scratch;
  std::string errors_path = scratch / "errors";
  double start = MonotonicSeconds();
  pid_t pid = fork();
  if (pid == 0) {
    int errors = open(errors_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(errors, STDERR_FILENO);
    execl(KESTRIX_BINARY_DIR "/nullmodem", "nullmodem", "--", "sleep 30", "--", "sleep 30", nullptr);
    _exit(127);
  }
  // Stopped once it runs both commands, so that both have a line to lose.
  const double deadline = MonotonicSeconds() + 5;
  while (ChildCount(pid) < 2 && MonotonicSeconds() < deadline) usleep(5'000);
  EXPECT_EQ(ChildCount(pid), 2);
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_LT(MonotonicSeconds() - start, 5);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGHUP);
  EXPECT_TRUE(ParseCableReport(ReadFile(errors_path)).Found);
}

TEST(NullmodemCommands, CarriesAnXmodemTransferBetweenSxAndRx) {
  if (access("/usr/bin/sx", X_OK) != 0 || access("/usr/bin/rx", X_OK) != 0) GTEST_SKIP() << "lrzsz is not installed";
  ScratchDir scratch;
  // A whole number of 128-byte blocks, so that the receiver's padding adds nothing.
  std::string data = XorshiftBytes(128 * 128, 11);
  WriteFile(scratch / "file", data);
  CableRun run = RunCable({"--", "sx -q file", "--", "rx -q copy"}, scratch.Path(), 60);
  EXPECT_EQ(run.ExitStatus, 0) << run.Errors;
  EXPECT_TRUE(ReadFile(scratch / "copy") == data);
}

}  // namespace
