#pragma once
// Runs against the real Kermit peers (C-Kermit's kermit, G-Kermit's
// gkermit): the program and a peer on the two ends of the null-modem
// cable, the engine alone in a child process against a peer (for the
// settings the program's command line does not reach), and the program in
// a terminal of its own, for the Escape key.

#include <cstdint>
#include <functional>
#include <string>

#include "common/cable_links.h"
#include "common/engine_pair.h"
#include "common/shell_process.h"
#include "common/terminal_run.h"
#include "kermit_files.h"

bool HavePeer(const std::string& program);

std::string KestrixPath();

// How the peers and the cable run: /bin/sh in Dir (empty: here), in a
// process group of its own, killed when it is dropped; -1 for the exit
// status when it had to be killed past its limit.
ShellOptions PeerRun(const std::string& dir);

// The cable in command form, CommandA and CommandB on its ends, killed
// past Seconds; the cable's exit status (nonzero past the limit).
int RunOnCable(const std::string& options, const std::string& commandA, const std::string& commandB, int seconds = 60);

// The program on the cable's end with the line on its standard input and
// output, in Dir, its screen (plain text) into Screen.
std::string KestrixOnLine(const std::string& dir, const std::string& arguments, const std::string& screen);

// The cable in link form: two pseudo-terminal links in a scratch directory
// of their own, carrying characters while it lives.
CableLinks KermitCable(const std::string& options);

struct EngineRun {
  uint16_t Status = NoReport;  // the engine side's final status
  int Peer = -1;               // the peer's exit status; -1 when it was killed
};

// The command that runs a peer on the line at a path.
using PeerOnLine = std::function<std::string(const std::string& line)>;

// Side in a child process with its own emulated PC, COM1 on one link of
// the cable (with Options); the peer on the other link, run by /bin/sh in
// PeerDir.  The engine is killed past Seconds; a peer still running two
// seconds after it ended gets a hang-up, and is killed three seconds
// later.
EngineRun RunEngineAgainst(const std::string& options, const PairSide& side, const PeerOnLine& peer,
                           const std::string& peerDir, int seconds = 60);

// The program run by /bin/sh in Dir on a terminal of its own (80x25,
// raw), with Keys typed on it once Ready holds for what the terminal has
// shown so far; all it showed.  Killed past Seconds.
std::string RunOnTerminal(const std::string& command, const std::string& dir, const std::string& keys,
                          const std::function<bool(const std::string& shown)>& ready, int seconds = 60);
