/*
 * Builds the shell commands and child processes that put the program, or its engine alone, on one
 * end of a cable and a Kermit peer on the other. In an engine run the links must be ready before
 * either side starts on its end. The engine is waited for first; a peer that lingers then loses
 * the cable before it is waited for again.
 */
#include "kermit_peer_fixture.h"

#include <chrono>
#include <cstdlib>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

bool HavePeer(const std::string& program) {
  // Program goes into the shell line as it is, so it has to be a plain command name.
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

std::string KestrixPath() { return std::string(KESTRIX_BINARY_DIR) + "/kestrix"; }

ShellOptions PeerRun(const std::string& dir) {
  ShellOptions run;
  run.Dir = dir;
  run.Signals = SignalReport::Failure;
  return run;
}

namespace {

// The cable's own messages are not the tests' business.
ShellOptions CableRun() {
  ShellOptions run = PeerRun("");
  run.Errors = "/dev/null";
  return run;
}

}  // namespace

int RunOnCable(const std::string& options, const std::string& commandA, const std::string& commandB, int seconds) {
  return RunOnCable(options, commandA, commandB, seconds, CableRun());
}

// Standard output is the line, so the screen is taken from standard error. Arguments go in
// unquoted; the caller quotes what needs it.
std::string KestrixOnLine(const std::string& dir, const std::string& arguments, const std::string& screen) {
  return "cd " + Quote(dir) + " && exec " + Quote(KestrixPath()) + " -P1 -D-@max -K " + arguments + " 2>" +
         Quote(screen);
}

CableLinks KermitCable(const std::string& options) { return CableLinks(options, "", CableRun()); }

EngineRun RunEngineAgainst(const std::string& options, const PairSide& side, const PeerOnLine& peerOnLine,
                           const std::string& peerDir, int seconds) {
  EngineRun run;
  const auto deadline = Clock::now() + std::chrono::seconds(seconds);
  // Held by pointer so that it can be dropped while the peer still runs.
  auto cableLink = std::make_unique<CableLinks>(options, "", CableRun());
  CableLinks& cable = *cableLink;
  if (!cable.Ready()) return run;
  SideProcess engine(cable.A(), side);
  ShellProcess peer("exec " + peerOnLine(cable.B()), PeerRun(peerDir));
  run.Status = engine.Wait(std::chrono::duration<double>(deadline - Clock::now()).count());
  // A peer still on the line a while after the engine ended gets a hang
  // up, as from a modem: some wait on their terminal until then.
  if (!peer.WaitFor(2)) cableLink.reset();
  run.Peer = peer.Wait(3);
  return run;
}

std::string RunOnTerminal(const std::string& command, const std::string& dir, const std::string& keys,
                          const std::function<bool(const std::string& shown)>& ready, int seconds) {
  TerminalJob job;
  job.Dir = dir;
  job.Keys = keys;
  job.Ready = ready;
  return RunOnTerminal(command, job, seconds).Shown;
}
