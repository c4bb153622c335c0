/*
 * Runs programs through ShellProcess as an exec command, so that the pid waited for and killed is
 * the program's own and not a shell's. RunChild gathers the output in a scratch file and returns
 * it with the exit code, while BackgroundChild discards it and leaves the waiting to its caller.
 * The two path waits poll every 5 ms against a steady deadline.
 */
#include "child_process.h"

#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "common/scratch_dir.h"
#include "common/test_files.h"

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point After(double seconds) {
  return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// Argv as a command for /bin/sh, which finds a bare name on PATH.
std::string CommandOf(const std::vector<std::string>& argv) { return "exec " + QuoteAll(argv); }

ShellOptions ChildRun(const std::string& output) {
  ShellOptions run;
  run.InputFromNull = true;
  run.Output = output;
  run.Signals = SignalReport::Failure;
  return run;
}

}  // namespace

ChildResult RunChild(const std::vector<std::string>& argv, double limitSeconds) {
  ChildResult result;
  // Declared before the child, so that the directory is removed only after the child is gone.
  ScratchDir dir;
  const std::string output = dir / "output";
  ShellProcess child(CommandOf(argv), ChildRun(output));
  result.InTime = child.WaitFor(limitSeconds);
  // Gives the stored code if the child ended in time, and kills it otherwise; the output is read
  // after that.
  result.ExitCode = child.Wait(0);
  result.Output = ReadFile(output);
  return result;
}

BackgroundChild::BackgroundChild(const std::vector<std::string>& argv)
    : child_(CommandOf(argv), ChildRun("/dev/null")) {}

bool BackgroundChild::Wait(double limitSeconds) {
  if (!Started()) return false;
  const bool ended = child_.WaitFor(limitSeconds);
  // Kills what outlived the limit. The pid is then -1, so a further call answers false.
  child_.Wait(0);
  return ended;
}

bool WaitForPath(const std::string& path, double limitSeconds) {
  const auto deadline = After(limitSeconds);
  struct stat st;
  while (Clock::now() < deadline) {
    if (lstat(path.c_str(), &st) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

void WaitForSize(const std::string& path, std::size_t size, double limitSeconds) {
  const auto deadline = After(limitSeconds);
  struct stat st;
  while (Clock::now() < deadline) {
    if (stat(path.c_str(), &st) == 0 && static_cast<std::size_t>(st.st_size) >= size) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
}
