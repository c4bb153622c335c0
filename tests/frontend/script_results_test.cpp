// What a script sees: the exit code that -E makes tell how the transfer
// went, the result line and the reasons on standard error, and nothing but
// protocol bytes on standard output when it is the line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/kestrix_run.h"
#include "frontend/peer_fixture.h"

namespace {

struct ResultCase {
  const char* What;
  const char* Program;  // the program's arguments on its end of the cable
  const char* Peer;     // the command on the other end
  int ExitCode;
  const char* ResultLine;
};

// Each outcome with -E, and the same failure without it, which keeps the
// exit code 0 that a transfer has always given.
const ResultCase ResultCases[] = {
    {"complete", "-Z -T -FA.DAT -E", "cd ../there && exec rz -q", 0, "Zmodem transfer complete"},
    {"failed", "-X -R -Fnodir/B.DAT -E", "cd ../there && exec sx -q B.DAT", 10, "Transfer failed 3"},
    {"failed, no -E", "-X -R -Fnodir/B.DAT", "cd ../there && exec sx -q B.DAT", 0, "Transfer failed 3"},
    {"cancelled by the peer", "-X -T -FA.DAT -E", "printf '\\030\\030\\030\\030\\030'; sleep 2", 12,
     "Transfer failed 9901"},
    {"no matching file", "-Z -T -FNONE*.* -E", "sleep 2", 13, "Zmodem transfer failed 9906"},
};

TEST(ScriptResults, ExitCodesTellTheOutcomeWithE) {
  for (const ResultCase& c : ResultCases) {
    SCOPED_TRACE(c.What);
    ScratchDir dir;
    const std::string here = MakeSubdir(dir.Path(), "here"), there = MakeSubdir(dir.Path(), "there");
    WriteFile(here + "/A.DAT", SampleBytes(3000, 1));
    WriteFile(there + "/B.DAT", SampleBytes(3000, 2));
    // Standard error apart from the line: the result line reaches it.
    const std::string program = "cd '" + here + "' && '" + KestrixPath() + "' -D- " + c.Program +
                                " 2>../errors; echo $? >../code";
    RunOnCable("--bps max", program, "cd '" + here + "' && " + c.Peer, dir.Path(), 30);
    EXPECT_EQ(ReadFile(dir / "code"), std::to_string(c.ExitCode) + "\n");
    EXPECT_NE(ReadFile(dir / "errors").find(std::string(c.ResultLine) + "\n"), std::string::npos)
        << ReadFile(dir / "errors");
  }
}

// With standard input and output as the line, a bad argument's message and
// the usage text go to standard error, wherever -D- stands.
TEST(ScriptResults, NothingButProtocolBytesReachAStandardStreamsLine) {
  const struct {
    std::vector<std::string> Arguments;
    std::string Errors;
    int ExitCode;
  } cases[] = {
      {{"-D-", "RAND.BIN"}, "Invalid Paramater: RAND.BIN 1\n", 1},
      {{"RAND.BIN", "-D-@max"}, "Invalid Paramater: RAND.BIN 1\n", 1},
      {{"-D-", "-B12X", "-E"}, "Invalid Baud Rate: 12X \n", 1},
      {{"-D-", "?"}, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Arguments[0] + " " + c.Arguments[1]);
    const KestrixRun run = RunKestrix(c.Arguments);
    EXPECT_EQ(run.Output, "");
    EXPECT_EQ(run.ExitCode, c.ExitCode);
    if (!c.Errors.empty()) {
      EXPECT_EQ(run.Errors, c.Errors);
    } else {
      EXPECT_NE(run.Errors.find("Usage: Kestrix [options] Filename(s)\n"), std::string::npos) << run.Errors;
    }
  }
}

// The port's failure line stays as it was; a line on standard error names
// the line and the host's reason.
TEST(ScriptResults, AnOpenFailureSaysWhichLineAndWhy) {
  const struct {
    std::string Line;
    std::string Reason;
  } cases[] = {
      {"/nonexistent/line", "/nonexistent/line: No such file or directory"},
      {"/dev/null", "/dev/null: not a terminal device"},
      {"tcp:127.0.0.1:1", "tcp:127.0.0.1:1: Connection refused"},
      {"tcp:localhost:no-such-service", "tcp:localhost:no-such-service: Servname not supported for ai_socktype"},
      {"tcp:localhost", "tcp:localhost: not a line address"},
      {"", "-D: no line named"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Line);
    const KestrixRun run = RunKestrix({"-Z", "-T", "-D" + c.Line});
    EXPECT_EQ(run.Output, "Failed to open port: 202\n");
    EXPECT_EQ(run.Errors, c.Reason + "\n");
    EXPECT_EQ(run.ExitCode, 202);
  }
}

}  // namespace
