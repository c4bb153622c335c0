#pragma once
// End-to-end runs of the program against its peers: a scratch directory
// per test, sample files, shell commands run as children with a time
// limit, and the null-modem cable in its two forms (two links to open, or
// two commands on its ends), run the way the peers need them.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/cable_links.h"
#include "common/engine_pair.h"
#include "common/shell_process.h"
#include "common/terminal_run.h"
#include "common/test_files.h"

std::string KestrixPath();

// Makes the directory Dir/Name and answers its path.  (ScratchDir, a
// directory removed at the end, is in common/engine_pair.h.)
std::string MakeSubdir(const std::string& dir, const std::string& name);

bool FileExists(const std::string& path);
// Sets a file's modification time (seconds since 1970).
void SetModified(const std::string& path, int64_t seconds);
int64_t Modified(const std::string& path);
// The names in a directory, sorted.
std::vector<std::string> ListDir(const std::string& path);

// Count bytes of every value, differing with Seed: the control characters
// a protocol has to escape among them.
std::string SampleBytes(std::size_t count, uint32_t seed);

// How the peers run: /bin/sh in Dir, in a process group of its own, with
// standard input from /dev/null and standard output and error into the
// file Output (nothing kept when it is empty), and TZ=UTC so that file
// dates mean the same on both sides.  Their exit code; -1 when one did not
// end within its limit (it is then killed) or ended by a signal.
ShellOptions PeerRun(const std::string& dir, const std::string& output);

// The cable in link form: two pseudo-terminal links LinkA and LinkB in
// Dir, carrying characters while it lives, run as the peers are, its
// output into Dir/cable.log.
CableLinks PeerCable(const std::string& dir, const std::string& options = "--bps max");

// Runs Command with /bin/sh in Dir on a raw 80x25 pseudo-terminal, as its
// standard input, output and error and its controlling terminal, with
// TZ=UTC; answers everything it wrote there.  ExitCode is -1 past Seconds.
std::string RunOnTerminal(const std::string& command, const std::string& dir, int seconds, int& exitCode);

// The cable in command form: CommandA and CommandB on its two ends (each
// run by /bin/sh with TZ=UTC), run in Dir as the peers are, its output
// into Dir/cable.log.  The cable's exit code; -1 past Seconds.
int RunOnCable(const std::string& options, const std::string& commandA, const std::string& commandB,
               const std::string& dir, int seconds = 60);
