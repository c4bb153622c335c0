// End to end against lrzsz's sz and rz over the null-modem cable: batches
// both ways, the file-management rules, crash recovery, a damaged line,
// a cancel from the peer and the abort key.

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "engine_process.h"
#include "platform/pc/machine.h"
#include "support/status.h"

namespace {

struct TestFile {
  std::string name;
  std::string data;
  long mtime;
};

void WriteFiles(const ScratchDir& dir, const std::vector<TestFile>& files) {
  for (const TestFile& f : files) {
    WriteFile(dir / f.name, f.data);
    SetFileTime(dir / f.name, f.mtime);
  }
}

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

// What one run of the engine against a peer gave.
struct PeerRun {
  int Peer = -1;  // the peer's exit status
  EngineOutcome Engine;
  long EngineSent = 0;  // characters the engine's end put on the cable
  long PeerSent = 0;
};

struct RunPlan {
  EngineJob Job;
  std::string PeerDir;
  std::string PeerCommand;  // sz or rz with its options and files
  std::vector<std::string> Cable = {"--bps", "max"};
  double KillPeerAfter = -1;      // SIGKILL to the peer after this long
  double InjectCancelAfter = -1;  // lrzsz's cancel sequence onto the line
  double Limit = 60;
};

long Count(const std::string& report, const std::string& direction) { return CableChars(report, direction); }

PeerRun RunAgainstPeer(const RunPlan& plan) {
  ScratchDir wire;
  CableLinks cable = LineCable(wire.Path(), plan.Cable);
  PeerRun run;
  if (!cable.Ready()) return run;
  // On an unpaced cable the UART runs unpaced too; on a paced one it keeps
  // its own rate, as a real UART on a real line does.
  bool unpaced = plan.Cable.size() >= 2 && plan.Cable[0] == "--bps" && plan.Cable[1] == "max";
  std::string line = cable.A() + (unpaced ? "@max" : "");
  EngineProcess engine(plan.Job, [line] { PcSetComLine(0, line); });
  ShellProcess peer("cd " + Quote(plan.PeerDir) + " && exec " + plan.PeerCommand + " < " + Quote(cable.B()) + " > " +
                    Quote(cable.B()));
  if (plan.KillPeerAfter >= 0) {
    usleep(static_cast<useconds_t>(plan.KillPeerAfter * 1e6));
    peer.Signal(SIGKILL);
  }
  if (plan.InjectCancelAfter >= 0) {
    usleep(static_cast<useconds_t>(plan.InjectCancelAfter * 1e6));
    std::string cancel = std::string(10, '\x18') + std::string(10, '\x08');
    WriteToLine(cable.B(), cancel);
    run.Engine = engine.Wait(plan.Limit);
    peer.Signal(SIGKILL);
    run.Peer = peer.Wait(plan.Limit);
  } else {
    run.Peer = peer.Wait(plan.Limit);
    run.Engine = engine.Wait(plan.Limit);
  }
  std::string report = StopCable(cable);
  run.EngineSent = Count(report, "A->B");
  run.PeerSent = Count(report, "B->A");
  return run;
}

std::vector<TestFile> SampleBatch() {
  return {{"empty.bin", "", 1600000000},
          {"k2.bin", XorshiftBytes(2048, 1), 1600000123},
          {"notes.txt", TextBytes(5000, 2), 1500000001},
          {"big.bin", XorshiftBytes(300000, 3), 1400000000}};
}

TEST(ZmodemLrzsz, BatchFromSz) {
  ScratchDir src, dst;
  std::vector<TestFile> batch = SampleBatch();
  WriteFiles(src, batch);
  RunPlan plan;
  plan.Job.Transmit = false;
  plan.Job.Target = DosDir(dst);
  plan.PeerDir = src.Path();
  plan.PeerCommand = "sz -q";
  for (const TestFile& f : batch) plan.PeerCommand += " " + f.name;
  PeerRun run = RunAgainstPeer(plan);
  EXPECT_EQ(run.Peer, 0);
  ASSERT_TRUE(run.Engine.Finished);
  EXPECT_EQ(run.Engine.Status, StatusOk);
  for (const TestFile& f : batch) {
    std::string path = dst / Upper(f.name);
    EXPECT_TRUE(SameData(ReadFile(path), f.data)) << f.name;
    EXPECT_NEAR(static_cast<double>(FileTime(path)), static_cast<double>(f.mtime), 1) << f.name;
  }
  EXPECT_EQ(run.Engine.Log.size(), 2 * batch.size());  // receiving and received, each file
}

TEST(ZmodemLrzsz, BatchToRz) {
  ScratchDir src, dst;
  std::vector<TestFile> batch = SampleBatch();
  WriteFiles(src, batch);
  RunPlan plan;
  plan.Job.Target = DosDir(src) + "*.*";
  plan.PeerDir = dst.Path();
  plan.PeerCommand = "rz -q";
  PeerRun run = RunAgainstPeer(plan);
  EXPECT_EQ(run.Peer, 0);
  ASSERT_TRUE(run.Engine.Finished);
  EXPECT_EQ(run.Engine.Status, StatusOk);
  for (const TestFile& f : batch) {
    std::string path = dst / f.name;
    EXPECT_TRUE(SameData(ReadFile(path), f.data)) << f.name;
    EXPECT_NEAR(static_cast<double>(FileTime(path)), static_cast<double>(f.mtime), 1) << f.name;
  }
}

// The program itself, as a user runs it, with its line on standard input
// and output: a batch to rz and one from sz.
TEST(ZmodemLrzsz, ProgramBothWays) {
  const std::string kestrix = std::string(KESTRIX_BINARY_DIR) + "/kestrix";
  const std::string cable = std::string(KESTRIX_BINARY_DIR) + "/nullmodem --bps max -- ";
  std::vector<TestFile> batch = SampleBatch();
  {
    ScratchDir src, dst;
    WriteFiles(src, batch);
    int rc = RunShell(cable + Quote("cd " + Quote(src.Path()) + " && exec " + kestrix + " -P1 -D-@max -T '-F*.*'") +
                      " -- " + Quote("cd " + Quote(dst.Path()) + " && exec rz -q") + " 2>/dev/null");
    EXPECT_EQ(rc, 0);
    for (const TestFile& f : batch) EXPECT_TRUE(SameData(ReadFile(dst / f.name), f.data)) << f.name;
  }
  {
    ScratchDir src, dst;
    WriteFiles(src, batch);
    std::string names;
    for (const TestFile& f : batch) names += " " + f.name;
    int rc = RunShell(
        cable + Quote("cd " + Quote(src.Path()) + " && exec sz -q" + names) + " -- " +
        Quote("cd " + Quote(dst.Path()) + " && exec " + kestrix + " -P1 -D-@max -R -F" + Quote(dst.Path() + "/")) +
        " 2>/dev/null");
    EXPECT_EQ(rc, 0);
    for (const TestFile& f : batch) {
      EXPECT_TRUE(SameData(ReadFile(dst / Upper(f.name)), f.data)) << f.name;
      EXPECT_NEAR(static_cast<double>(FileTime(dst / Upper(f.name))), static_cast<double>(f.mtime), 1) << f.name;
    }
  }
}

// An existing file at the receiver, longer than the incoming one (so that
// crash recovery does not apply), with the management rules of both sides.
TEST(ZmodemLrzsz, ManagementRules) {
  const std::string incoming = XorshiftBytes(3000, 9);
  const std::string existing = XorshiftBytes(5000, 10);
  struct Case {
    bool toKestrix;  // sz -> kestrix, else kestrix -> rz
    std::string peerFlags;
    bool ao, on;  // kestrix's AO and ON
    bool incomingNewer;
    bool replaced;
  } cases[] = {
      {true, "", false, false, true, false},  // no rule from sz: protected
      {true, "-y", false, false, false, true},  {true, "-p", false, false, true, false},
      {true, "-p", true, false, false, true},   // AO wins over the sender
      {true, "", false, true, true, true},      // ON: the incoming one is newer
      {true, "-y", false, true, false, false},  // ON: older and shorter
      {false, "-y", false, false, false, true}, {false, "-p", false, false, true, false},
      {false, "", true, false, false, true},  // AO asks rz to overwrite
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.toKestrix ? "sz " : "rz ") + c.peerFlags + (c.ao ? " AO" : "") + (c.on ? " ON" : ""));
    ScratchDir src, dst;
    long now = 1700000000;
    WriteFile(src / "data.bin", incoming);
    SetFileTime(src / "data.bin", c.incomingNewer ? now : now - 100000);
    std::string target = dst / (c.toKestrix ? "DATA.BIN" : "data.bin");
    WriteFile(target, existing);
    SetFileTime(target, now - 50000);
    RunPlan plan;
    // The program always asks for crash recovery; rz then continues an
    // existing file whatever its own rule says, so the rules are seen
    // here without it.
    plan.Job.Resume = c.toKestrix;
    plan.Job.AlwaysOverwrite = c.ao;
    plan.Job.OverwriteNewer = c.on;
    if (c.toKestrix) {
      plan.Job.Transmit = false;
      plan.Job.Target = DosDir(dst);
      plan.PeerDir = src.Path();
      plan.PeerCommand = "sz -q " + c.peerFlags + " data.bin";
    } else {
      plan.Job.Target = DosDir(src) + "DATA.BIN";
      plan.PeerDir = dst.Path();
      plan.PeerCommand = "rz -q " + c.peerFlags;
    }
    PeerRun run = RunAgainstPeer(plan);
    ASSERT_TRUE(run.Engine.Finished);
    EXPECT_EQ(run.Engine.Status, StatusOk);
    EXPECT_TRUE(SameData(ReadFile(target), c.replaced ? incoming : existing));
  }
}

// The line dies part-way; the run is repeated and the file is completed
// from where it stopped, not sent again from its start.
TEST(ZmodemLrzsz, CrashRecoveryFromSz) {
  ScratchDir src, dst;
  const std::string data = XorshiftBytes(200000, 21);
  WriteFile(src / "image.bin", data);
  RunPlan plan;
  plan.Job.Transmit = false;
  plan.Job.Target = DosDir(dst);
  plan.Job.AbortAfterSeconds = 2;  // the user gives up on the dead line
  plan.PeerDir = src.Path();
  plan.PeerCommand = "sz -q image.bin";
  plan.Cable = {"--bps", "max", "--cut-after", "80000"};
  plan.KillPeerAfter = 1.5;
  PeerRun cut = RunAgainstPeer(plan);
  ASSERT_TRUE(cut.Engine.Finished);
  EXPECT_NE(cut.Engine.Status, StatusOk);
  std::string partial = ReadFile(dst / "IMAGE.BIN");
  ASSERT_GT(partial.size(), 10000u);
  ASSERT_LT(partial.size(), data.size());
  EXPECT_TRUE(SameData(partial, data.substr(0, partial.size())));

  plan.Job.AbortAfterSeconds = -1;
  plan.Cable = {"--bps", "max"};
  plan.KillPeerAfter = -1;
  PeerRun again = RunAgainstPeer(plan);
  ASSERT_TRUE(again.Engine.Finished);
  EXPECT_EQ(again.Engine.Status, StatusOk);
  EXPECT_EQ(again.Peer, 0);
  EXPECT_TRUE(SameData(ReadFile(dst / "IMAGE.BIN"), data));
  EXPECT_LT(again.PeerSent, static_cast<long>(data.size() - partial.size()) + 5000);
}

TEST(ZmodemLrzsz, CrashRecoveryToRz) {
  ScratchDir src, dst;
  const std::string data = XorshiftBytes(200000, 22);
  WriteFile(src / "image.bin", data);
  // What an interrupted earlier run left at the receiver.
  WriteFile(dst / "image.bin", data.substr(0, 70000));
  RunPlan plan;
  plan.Job.Target = DosDir(src) + "IMAGE.BIN";
  plan.PeerDir = dst.Path();
  plan.PeerCommand = "rz -q -r";
  PeerRun run = RunAgainstPeer(plan);
  ASSERT_TRUE(run.Engine.Finished);
  EXPECT_EQ(run.Engine.Status, StatusOk);
  EXPECT_EQ(run.Peer, 0);
  EXPECT_TRUE(SameData(ReadFile(dst / "image.bin"), data));
  EXPECT_LT(run.EngineSent, 130000 + 10000);
}

TEST(ZmodemLrzsz, ResumeAskedBySz) {
  ScratchDir src, dst;
  const std::string data = XorshiftBytes(100000, 23);
  WriteFile(src / "part.bin", data);
  WriteFile(dst / "PART.BIN", data.substr(0, 40000));
  RunPlan plan;
  plan.Job.Transmit = false;
  plan.Job.Target = DosDir(dst);
  plan.Job.Resume = false;  // the sender's ZCRESUM alone asks for it
  plan.PeerDir = src.Path();
  plan.PeerCommand = "sz -q -r part.bin";
  PeerRun run = RunAgainstPeer(plan);
  ASSERT_TRUE(run.Engine.Finished);
  EXPECT_EQ(run.Engine.Status, StatusOk);
  EXPECT_TRUE(SameData(ReadFile(dst / "PART.BIN"), data));
  EXPECT_LT(run.PeerSent, 60000 + 5000);
}

// The options lrzsz's users set for a difficult line: every control
// character escaped (asked for by rz -e in its ZRINIT, or sent so by
// sz -e), and sz's window of a given size, with 1K subpackets.  A batch of
// three at 115200 bps, every file compared.
TEST(ZmodemLrzsz, PeerLineOptions) {
  struct Case {
    bool toKestrix;
    std::string peerOptions;
    std::size_t files;
  } cases[] = {
      {false, "-e", 3}, {true, "-e", 1}, {true, "-e", 3}, {true, "-w 2048", 3}, {true, "-w 4096 -l 1024", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((c.toKestrix ? "sz " : "rz ") + c.peerOptions + " x" + std::to_string(c.files));
    ScratchDir src, dst;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < c.files; ++i) {
      names.push_back("f" + std::to_string(i) + ".bin");
      WriteFile(src / names.back(), XorshiftBytes(12000 + 1000 * i, static_cast<uint32_t>(50 + i)));
    }
    RunPlan plan;
    plan.Cable = {"--bps", "115200"};
    if (c.toKestrix) {
      plan.Job.Transmit = false;
      plan.Job.Target = DosDir(dst);
      plan.PeerDir = src.Path();
      plan.PeerCommand = "sz -q " + c.peerOptions;
      for (const std::string& n : names) plan.PeerCommand += " " + n;
    } else {
      plan.Job.Target = DosDir(src) + "*.BIN";
      plan.PeerDir = dst.Path();
      plan.PeerCommand = "rz -q " + c.peerOptions;
    }
    PeerRun run = RunAgainstPeer(plan);
    EXPECT_EQ(run.Peer, 0);
    ASSERT_TRUE(run.Engine.Finished);
    EXPECT_EQ(run.Engine.Status, StatusOk);
    for (const std::string& n : names)
      EXPECT_TRUE(SameData(ReadFile(dst / (c.toKestrix ? Upper(n) : n)), ReadFile(src / n))) << n;
  }
}

// Bit errors, dropped characters and garbage at 115200 bps: every file
// arrives identical, or the transfer ends with a failure status.
TEST(ZmodemLrzsz, DamagedLine) {
  const std::string data = XorshiftBytes(16000, 31);
  const std::vector<std::vector<std::string>> damage = {
      {"--ber", "1e-5"}, {"--ber", "1e-4"}, {"--drop", "1e-4"}, {"--garbage", "1e-4"}};
  int delivered = 0, runs = 0;
  for (bool toKestrix : {true, false}) {
    for (const auto& d : damage) {
      SCOPED_TRACE((toKestrix ? "sz -> kestrix " : "kestrix -> rz ") + d[0] + " " + d[1]);
      ScratchDir src, dst;
      WriteFile(src / "noisy.bin", data);
      RunPlan plan;
      plan.Cable = {"--bps", "115200", "--seed", "5", d[0], d[1]};
      if (toKestrix) {
        plan.Job.Transmit = false;
        plan.Job.Target = DosDir(dst);
        plan.PeerDir = src.Path();
        plan.PeerCommand = "sz -q noisy.bin";
      } else {
        plan.Job.Target = DosDir(src) + "NOISY.BIN";
        plan.PeerDir = dst.Path();
        plan.PeerCommand = "rz -q";
      }
      plan.Limit = 120;
      PeerRun run = RunAgainstPeer(plan);
      ASSERT_TRUE(run.Engine.Finished);
      ++runs;
      std::string got = ReadFile(dst / (toKestrix ? "NOISY.BIN" : "noisy.bin"));
      if (run.Engine.Status == StatusOk) {
        EXPECT_TRUE(SameData(got, data));
        if (got == data) ++delivered;
      }
    }
  }
  // The protocol recovers from this much damage: most runs deliver.
  EXPECT_GE(delivered, runs - 2);
}

// A cancel from the peer: rz's own (lrzsz sends its cancel sequence when
// its --stop-at time comes, at the earliest 10 seconds after it starts),
// and lrzsz's cancel sequence put on the line in the middle of sz's data;
// or the abort key here.
void ExpectCancel(bool toKestrix, bool abortHere) {
  ScratchDir src, dst;
  WriteFile(src / "long.bin", XorshiftBytes(abortHere ? 100000 : 300000, 41));
  RunPlan plan;
  plan.Cable = {"--bps", "115200"};
  std::string stop = abortHere || toKestrix ? "" : " --stop-at +10";
  if (toKestrix) {
    plan.Job.Transmit = false;
    plan.Job.Target = DosDir(dst);
    plan.PeerDir = src.Path();
    plan.PeerCommand = "sz -q" + stop + " long.bin";
  } else {
    plan.Job.Target = DosDir(src) + "LONG.BIN";
    plan.PeerDir = dst.Path();
    plan.PeerCommand = "rz -q" + stop;
  }
  if (abortHere)
    plan.Job.AbortAfterSeconds = 1;
  else if (toKestrix)
    plan.InjectCancelAfter = 1;
  plan.Limit = 40;
  PeerRun run = RunAgainstPeer(plan);
  ASSERT_TRUE(run.Engine.Finished);
  EXPECT_EQ(run.Engine.Status, StatusCancelRequested);
  EXPECT_NE(run.Peer, 0);
  ASSERT_FALSE(run.Engine.Log.empty());
  // The file ends as aborted: 2 receiving, 6 sending.
  EXPECT_EQ(run.Engine.Log.back().substr(0, 2), toKestrix ? "2 " : "6 ");
}

TEST(ZmodemLrzsz, SzCancels) { ExpectCancel(true, false); }
TEST(ZmodemLrzsz, RzCancels) { ExpectCancel(false, false); }
TEST(ZmodemLrzsz, AbortKeyWhileReceiving) { ExpectCancel(true, true); }
TEST(ZmodemLrzsz, AbortKeyWhileSending) { ExpectCancel(false, true); }

}  // namespace
