#pragma once
// A shell command run as a child of a test, by /bin/sh -c, waited for up
// to a limit and killed past it, so that a hung peer fails the test
// instead of stalling the suite.  The options are the few ways the tests'
// children differ: where they run, what their standard streams are, their
// time zone, and how an end by a signal is told.

#include <sys/types.h>

#include <string>
#include <vector>

// How Wait reports a child that a signal ended (the limit's kill among
// them): as the shell does, 128+N for signal N, or as a plain failure, -1.
enum class SignalReport { ShellCode, Failure };

struct ShellOptions {
  std::string Dir;             // runs there; empty: where the test runs
  bool InputFromNull = false;  // standard input from /dev/null, else the test's
  // Standard output and error together into this file (truncated first);
  // empty: the test's own.
  std::string Output;
  // Standard error alone into this file, over what Output says; empty: as
  // Output says.
  std::string Errors;
  bool UtcZone = false;  // TZ=UTC, so that file dates mean the same on both sides
  // A process group of its own, so that a signal and the limit's kill
  // reach the whole command.  Never a session of its own: were a line its
  // controlling terminal, the hang-up when the command ends would drop the
  // last characters it wrote (a peer's cancel sequence).
  bool OwnGroup = true;
  SignalReport Signals = SignalReport::ShellCode;
};

class ShellProcess {
 public:
  explicit ShellProcess(const std::string& command, const ShellOptions& options = {});
  // Kills it (its group too) if it still runs.
  ~ShellProcess();
  ShellProcess(const ShellProcess&) = delete;
  ShellProcess& operator=(const ShellProcess&) = delete;
  // True once it has ended, waiting up to Seconds; it is not killed.
  bool WaitFor(double seconds);
  // Its exit status, as Options.Signals says for a signal; past Seconds it
  // is killed.  Asked again, the same status.
  int Wait(double seconds);
  // Sends Signal to it, and to its group when it has one.
  void Signal(int signal);
  // -1 once it has ended.
  pid_t Pid() const { return pid_; }

 private:
  int StatusOf(int waitStatus) const;

  pid_t pid_ = -1;
  int status_ = -1;
  SignalReport signals_;
  bool ownGroup_;
};

// Runs Command to its end, killed past Limit; its exit status.
int RunShell(const std::string& command, double limitSeconds = 60, const ShellOptions& options = {});

// Word quoted for /bin/sh.
std::string Quote(const std::string& word);
// Words quoted for /bin/sh, apart by spaces.
std::string QuoteAll(const std::vector<std::string>& words);
