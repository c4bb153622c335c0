#pragma once
// The null-modem cable for the tests.  In its link form nullmodem makes two
// pseudo-terminals and a link to each, and carries characters between them
// until it is stopped with SIGTERM; in its command form it runs a command
// on each end and ends with them.

#include <sys/types.h>

#include <memory>
#include <string>

#include "common/scratch_dir.h"
#include "common/shell_process.h"

// The nullmodem program the build made.
std::string CablePath();

class CableLinks {
 public:
  // Starts the cable with Options (shell words) and the links Dir/NameA
  // and Dir/NameB, run in Dir as Run says otherwise (so that its output
  // files may be named relative to Dir); waits up to five seconds for both
  // links.  An empty Dir: a scratch directory of its own, removed with it.
  CableLinks(const std::string& options, const std::string& dir, const ShellOptions& run = {},
             const std::string& nameA = "a", const std::string& nameB = "b");
  // Stops it, as Stop does, if it still runs.
  ~CableLinks();
  CableLinks(const CableLinks&) = delete;
  CableLinks& operator=(const CableLinks&) = delete;
  // True once both links are there (the cable started).
  bool Ready() const { return ready_; }
  const std::string& Dir() const { return dir_; }
  const std::string& A() const { return a_; }
  const std::string& B() const { return b_; }
  pid_t Pid() const { return cable_.Pid(); }
  // Stops the cable with SIGTERM, so that it writes its closing report;
  // kills it past Seconds.  Its exit status, as Run says.
  int Stop(double seconds = 5);

 private:
  std::unique_ptr<ScratchDir> scratch_;  // before the rest: it outlives the cable
  std::string dir_, a_, b_;
  ShellProcess cable_;
  bool ready_ = false;
};

// The cable in command form, CommandA and CommandB (shell commands) on its
// ends, with Options (shell words), run as Run says; its exit status,
// killed past Seconds.
int RunOnCable(const std::string& options, const std::string& commandA, const std::string& commandB, double seconds,
               const ShellOptions& run);
