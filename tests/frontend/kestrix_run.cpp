/*
 * Forks a child that execs the program, drains its output until end of file or a deadline, then
 * reaps it for the exit code. The terminal path gives the child a pseudo-terminal for both output
 * streams, so its error text lands in Output; the pipe path keeps the two apart. Draining comes
 * before waiting, since a child blocked on a full pipe would never exit.
 */
#include "kestrix_run.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

namespace {

std::string ProgramPath() { return std::string(KESTRIX_BINARY_DIR) + "/kestrix"; }

[[noreturn]] void ExecProgram(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  std::string path = ProgramPath();
  argv.push_back(path.data());
  // The pointers go into argv only once all copies exist, as a growing vector could move the
  // strings.
  std::vector<std::string> copies = arguments;
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  int null = open("/dev/null", O_RDONLY);
  if (null >= 0) dup2(null, STDIN_FILENO);
  execv(path.c_str(), argv.data());
  // A failed exec shows up as exit code 127, without running the parent's exit handlers in the
  // child.
  _exit(127);
}

// Reads until the child closes its end (EOF, or EIO on a pty), with a
// generous limit so a hung child fails the test instead of the suite.
std::string Drain(int fd) {
  std::string text;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    // Waking every 100 ms lets a silent child still meet the deadline.
    if (poll(&p, 1, 100) <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

KestrixRun Finish(pid_t child, std::string output) {
  KestrixRun run;
  run.Output = std::move(output);
  int status = 0;
  if (waitpid(child, &status, 0) == child && WIFEXITED(status)) run.ExitCode = WEXITSTATUS(status);
  return run;
}

}  // namespace

KestrixRun RunKestrix(const std::vector<std::string>& arguments, KestrixOutput output) {
  if (output == KestrixOutput::Terminal) {
    int master = -1;
    const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
    if (child < 0) return {};
    if (child == 0) ExecProgram(arguments);
    std::string text = Drain(master);
    close(master);
    return Finish(child, std::move(text));
  }
  int fds[2], errors[2];
  if (pipe(fds) != 0) return {};
  if (pipe(errors) != 0) return {};
  const pid_t child = fork();
  if (child < 0) return {};
  if (child == 0) {
    setsid();
    dup2(fds[1], STDOUT_FILENO);
    dup2(errors[1], STDERR_FILENO);
    for (int fd : {fds[0], fds[1], errors[0], errors[1]}) close(fd);
    ExecProgram(arguments);
  }
  // With a write end still open here, the reads would never see end of file.
  close(fds[1]);
  close(errors[1]);
  // Standard error carries a line or two: the pipe holds them while the
  // output is read.
  std::string text = Drain(fds[0]);
  close(fds[0]);
  std::string errorText = Drain(errors[0]);
  close(errors[0]);
  KestrixRun run = Finish(child, std::move(text));
  run.Errors = std::move(errorText);
  return run;
}
