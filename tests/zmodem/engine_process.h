#pragma once
// Runs the Zmodem engine in a child process, with an emulated PC of its
// own whose COM1 is bound to the line the test gives it, and the real
// peers (lrzsz) and the null-modem cable as further child processes.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/cable_links.h"
#include "common/engine_pair.h"
#include "common/shell_process.h"
#include "common/test_files.h"
#include "zmodem/zmodem_record.h"

// What the engine's side of a run does.
struct EngineJob {
  bool Transmit = true;
  std::string Target;  // the DOS mask to send, or the receive directory
  bool Resume = true;  // the program's default
  bool AlwaysOverwrite = false;
  bool OverwriteNewer = false;
  // The abort key is "pressed" this long after the start (negative: never).
  double AbortAfterSeconds = -1;
};

// The settings the program's Zmodem row gives the engine: the handshake
// (10 seconds, 5 tries), the log hook, AO, ON and crash recovery.
void ApplyRowSettings(ZmodemRecord* Engine, const EngineJob& Job, LogHookProc Log);

struct EngineOutcome {
  bool Finished = false;  // the engine returned (not killed at the limit)
  uint16_t Status = 0xFFFF;
  std::vector<std::string> Log;  // "event path" for every log event
};

class EngineProcess {
 public:
  // BindLine runs in the child before the port is opened: it puts a line
  // behind COM1 (PcSetComLine or PcSetComHostLine).
  EngineProcess(const EngineJob& job, std::function<void()> bindLine);
  ~EngineProcess();
  EngineProcess(const EngineProcess&) = delete;
  EngineProcess& operator=(const EngineProcess&) = delete;
  // Waits for the engine; kills it past the limit.
  EngineOutcome Wait(double limitSeconds = 60);

 private:
  pid_t pid_ = -1;
  int pipe_ = -1;
};

// The null-modem cable in its link form, its two links in Directory, what
// it says on standard error into Directory/cable.err.  (ShellProcess and
// RunShell, for the peers, are in common/shell_process.h.)
CableLinks LineCable(const std::string& directory, const std::vector<std::string>& options);
// Stops the cable; what it said on standard error.
std::string StopCable(CableLinks& cable);

// The DOS path of a scratch directory, with its trailing backslash.
std::string DosDir(const ScratchDir& dir);

// Data equal to Expected, or where they part (no dump of the contents).
testing::AssertionResult SameData(const std::string& data, const std::string& expected);
bool FileExists(const std::string& path);
// Writes Data to the terminal at Path (a cable end), as a second writer.
void WriteToLine(const std::string& path, const std::string& data);
// A text of lines, differing with Seed.
std::string TextBytes(std::size_t count, uint32_t seed);
// The modification time of a file, and setting it.
long FileTime(const std::string& path);
void SetFileTime(const std::string& path, long seconds);
// The characters the cable's closing report says one direction ("A->B"
// or "B->A") carried; -1 when it says nothing.
long CableChars(const std::string& report, const std::string& direction);
