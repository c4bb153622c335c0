// What a script sees: the exit code that -E makes tell how the transfer
// went, the result line and the reasons on standard error, and nothing but
// protocol bytes on standard output when it is the line.
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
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
    const std::string program =
        "cd '" + here + "' && '" + KestrixPath() + "' -D- " + c.Program + " 2>../errors; echo $? >../code";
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

// Ctrl-C (SIGINT) in the middle of a transfer goes through the same abort
// as Escape: rz gets its cancel and ends at once, and the program ends
// with 128 plus the signal after its failure line.
TEST(ScriptResults, AStopSignalCancelsRz) {
  ScratchDir dir;
  const std::string here = MakeSubdir(dir.Path(), "here"), there = MakeSubdir(dir.Path(), "there");
  WriteFile(here + "/BIG.DAT", SampleBytes(40000, 5));  // ten seconds at 38400 bps
  CableLinks cable = PeerCable(dir.Path());
  ASSERT_TRUE(cable.Ready());
  // rz keeps a name sent in capitals in small letters.
  ShellProcess receiver("exec rz -q <'" + cable.B() + "' >'" + cable.B() + "'", PeerRun(there, dir / "rz.log"));
  ShellProcess sender("exec '" + KestrixPath() + "' -D" + cable.A() + "@38400 -Z -T -FBIG.DAT -E LOG",
                      PeerRun(here, dir / "sent"));
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // rz makes the file as the data begins.
  while (!FileExists(there + "/big.dat") && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(FileExists(there + "/big.dat")) << ReadFile(dir / "sent");

  ASSERT_EQ(kill(sender.Pid(), SIGINT), 0);
  const auto signalled = std::chrono::steady_clock::now();
  EXPECT_EQ(sender.Wait(5), 128 + SIGINT);
  EXPECT_NE(receiver.Wait(5), -1) << "rz was not told";
  EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(2));
  EXPECT_NE(ReadFile(dir / "sent").find("Zmodem transfer failed 9902"), std::string::npos) << ReadFile(dir / "sent");
  EXPECT_EQ(ReadFile(here + "/Kestrix.LOG"), "Zmodem transmit aborted BIG.DAT\r\n");
  EXPECT_LT(ReadFile(there + "/big.dat").size(), 40000u);
}

}  // namespace
