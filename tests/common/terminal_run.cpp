/*
 * Runs a shell command on a pseudo-terminal of 80 by 25 and plays the user at its master end. One
 * loop collects what the program shows, and types the keys once Ready accepts the text so far. It
 * ends when the terminal closes or the time is up, and then the child is reaped or killed.
 */
#include "common/terminal_run.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// The exit code of Pid, waiting until Deadline; past it the child and its
// session's group (forkpty made it their leader) are killed, and -1.
int WaitOrKill(pid_t pid, Clock::time_point deadline) {
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) != pid) {
    if (Clock::now() > deadline) {
      // The negative pid names the whole group, so that programs the shell started end too.
      kill(-pid, SIGKILL);
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TerminalRun RunOnTerminal(const std::string& command, const TerminalJob& job, int seconds) {
  TerminalRun run;
  termios raw{};
  // Raw mode keeps the terminal from echoing the keys into Shown and from changing line ends.
  cfmakeraw(&raw);
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int master = -1;
  const pid_t child = forkpty(&master, nullptr, &raw, &size);
  if (child < 0) return run;
  if (child == 0) {
    if (chdir(job.Dir.c_str()) != 0) _exit(126);
    if (job.UtcZone) setenv("TZ", "UTC", 1);
    setenv("TERM", "xterm", 1);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  const auto deadline = Clock::now() + std::chrono::seconds(seconds);
  bool closed = false, typed = false;
  while (!closed && Clock::now() < deadline) {
    pollfd p{master, POLLIN, 0};
    // Waits at most 20 ms, so that Ready and the deadline are looked at even while the program is
    // silent.
    if (poll(&p, 1, 20) > 0) {
      char buffer[4096];
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) {
        closed = true;  // the terminal closed: the program has ended
        break;
      }
      run.Shown.append(buffer, static_cast<std::size_t>(n));
    }
    if (!typed && job.Ready && job.Ready(run.Shown))
      typed = write(master, job.Keys.data(), job.Keys.size()) == static_cast<ssize_t>(job.Keys.size());
  }
  // A closed terminal can come just before the exit, so the child gets two seconds more; after a
  // time-out it is killed unless it has already ended.
  const int code = WaitOrKill(child, closed ? Clock::now() + std::chrono::seconds(2) : Clock::now());
  close(master);
  if (closed) run.ExitCode = code;
  return run;
}
