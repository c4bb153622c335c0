#pragma once
// Programs run as children of a test (common/shell_process.h), each in a
// process group of its own with standard input from /dev/null: the
// program under test with its output collected, and a peer in the
// background.  Both are killed at a limit, so that a hung child fails the
// test instead of stalling the suite.

#include <sys/types.h>

#include <string>
#include <vector>

#include "common/shell_process.h"

struct ChildResult {
  std::string Output;  // standard output and standard error
  int ExitCode = -1;   // -1 when it did not exit normally
  bool InTime = false;
};

// Runs Argv (a path, or a name found on PATH) with standard input from
// /dev/null until it ends or Limit seconds have passed.
ChildResult RunChild(const std::vector<std::string>& argv, double limitSeconds);

class BackgroundChild {
 public:
  explicit BackgroundChild(const std::vector<std::string>& argv);
  BackgroundChild(const BackgroundChild&) = delete;
  BackgroundChild& operator=(const BackgroundChild&) = delete;
  bool Started() const { return child_.Pid() > 0; }
  // True when it ended by itself within the limit; it is killed otherwise.
  bool Wait(double limitSeconds);

 private:
  ShellProcess child_;
};

// Waits up to Limit seconds for Path to exist.
bool WaitForPath(const std::string& path, double limitSeconds);
// Waits up to Limit seconds for the file Path to hold Size bytes, and a
// moment longer for any that would follow them.
void WaitForSize(const std::string& path, std::size_t size, double limitSeconds);
