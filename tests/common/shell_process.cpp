/*
 * Forks a child that sets up its group, directory and streams and then becomes /bin/sh, while the
 * parent keeps its pid. WaitFor polls for the end without killing; Wait builds on it and kills
 * past the limit. Both reap the child, store its status and set pid_ to -1, which later calls take
 * as ended.
 */
#include "common/shell_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point After(double seconds) {
  return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// Opens Path for the child's output, or answers -1 when there is none.
int OpenOutput(const char* path) { return path[0] == '\0' ? -1 : open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644); }

}  // namespace

ShellProcess::ShellProcess(const std::string& command, const ShellOptions& options)
    : signals_(options.Signals), ownGroup_(options.OwnGroup) {
  // Everything the child needs is made before fork: a test program may
  // have threads, and the child must not allocate.
  std::vector<char*> environment;
  std::string zone = "TZ=UTC";
  // An inherited TZ is left out when UTC is asked for, so that the environment holds one TZ entry
  // and not two that disagree.
  for (char** entry = environ; *entry != nullptr; ++entry)
    if (!options.UtcZone || std::strncmp(*entry, "TZ=", 3) != 0) environment.push_back(*entry);
  if (options.UtcZone) environment.push_back(zone.data());
  environment.push_back(nullptr);
  const char* const argv[] = {"sh", "-c", command.c_str(), nullptr};
  const char* dir = options.Dir.c_str();
  const char* output = options.Output.c_str();
  const char* errors = options.Errors.c_str();
  const bool inputFromNull = options.InputFromNull;
  const bool ownGroup = options.OwnGroup;
  // What the test has buffered would otherwise be the child's to write too.
  std::fflush(nullptr);
  pid_ = fork();
  if (pid_ != 0) return;
  if (ownGroup) setpgid(0, 0);
  // As in a shell, 126 tells that the command could not be run where asked, and 127 below that the
  // shell itself could not be started. _exit skips the test's own exit handlers.
  if (dir[0] != '\0' && chdir(dir) != 0) _exit(126);
  if (inputFromNull) dup2(open("/dev/null", O_RDONLY), STDIN_FILENO);
  if (const int out = OpenOutput(output); out >= 0) {
    dup2(out, STDOUT_FILENO);
    dup2(out, STDERR_FILENO);
  }
  // Comes after Output, so that it replaces standard error alone.
  if (const int err = OpenOutput(errors); err >= 0) dup2(err, STDERR_FILENO);
  execve("/bin/sh", const_cast<char* const*>(argv), environment.data());
  _exit(127);
}

ShellProcess::~ShellProcess() {
  if (pid_ > 0) Wait(0);
}

int ShellProcess::StatusOf(int waitStatus) const {
  if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
  if (WIFSIGNALED(waitStatus) && signals_ == SignalReport::ShellCode) return 128 + WTERMSIG(waitStatus);
  return -1;
}

bool ShellProcess::WaitFor(double seconds) {
  // Also the case when fork failed: there is nothing to wait for, and status_ is still -1.
  if (pid_ <= 0) return true;
  const auto deadline = After(seconds);
  int waitStatus = 0;
  while (waitpid(pid_, &waitStatus, WNOHANG) != pid_) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Once reaped, the number may be given to another process, so it must not be signalled again.
  pid_ = -1;
  status_ = StatusOf(waitStatus);
  return true;
}

int ShellProcess::Wait(double seconds) {
  if (pid_ <= 0) return status_;
  if (WaitFor(seconds)) return status_;
  Signal(SIGKILL);
  int waitStatus = 0;
  // Blocks until the killed child is reaped, so that no zombie is left.
  waitpid(pid_, &waitStatus, 0);
  pid_ = -1;
  status_ = StatusOf(waitStatus);
  return status_;
}

void ShellProcess::Signal(int signal) {
  if (pid_ <= 0) return;
  // The child makes its group itself, so the group may not exist yet; the second kill reaches the
  // child even then.
  if (ownGroup_) kill(-pid_, signal);
  kill(pid_, signal);
}

int RunShell(const std::string& command, double limitSeconds, const ShellOptions& options) {
  ShellProcess shell(command, options);
  return shell.Wait(limitSeconds);
}

std::string Quote(const std::string& word) {
  // Inside single quotes only the quote itself is special, so each one closes the word, adds an
  // escaped quote and opens it again: it's becomes 'it'\''s'.
  std::string quoted = "'";
  for (char c : word) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  return quoted + "'";
}

std::string QuoteAll(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : " ") + Quote(word);
  return text;
}
