#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point After(double seconds) {
  return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

pid_t Spawn(const std::vector<std::string>& argv, int outputFd) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  setpgid(0, 0);
  const int null = open("/dev/null", O_RDWR);
  dup2(null, STDIN_FILENO);
  dup2(outputFd >= 0 ? outputFd : null, STDOUT_FILENO);
  dup2(outputFd >= 0 ? outputFd : null, STDERR_FILENO);
  std::vector<char*> args;
  std::vector<std::string> copies = argv;
  for (std::string& a : copies) args.push_back(a.data());
  args.push_back(nullptr);
  execvp(args[0], args.data());
  _exit(127);
}

// Waits for Pid until Deadline; kills its process group past it.
bool Reap(pid_t pid, Clock::time_point deadline, int& status) {
  while (Clock::now() < deadline) {
    if (waitpid(pid, &status, WNOHANG) == pid) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  kill(-pid, SIGKILL);
  waitpid(pid, &status, 0);
  return false;
}

}  // namespace

ChildResult RunChild(const std::vector<std::string>& argv, double limitSeconds) {
  ChildResult result;
  int fds[2];
  if (pipe(fds) != 0) return result;
  const pid_t pid = Spawn(argv, fds[1]);
  close(fds[1]);
  const auto deadline = After(limitSeconds);
  while (Clock::now() < deadline) {
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    result.Output.append(buffer, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  int status = 0;
  result.InTime = Reap(pid, deadline, status);
  if (result.InTime && WIFEXITED(status)) result.ExitCode = WEXITSTATUS(status);
  return result;
}

BackgroundChild::BackgroundChild(const std::vector<std::string>& argv) : pid_(Spawn(argv, -1)) {}

BackgroundChild::~BackgroundChild() {
  if (pid_ > 0) Wait(0);
}

bool BackgroundChild::Wait(double limitSeconds) {
  if (pid_ <= 0) return false;
  int status = 0;
  const bool ended = Reap(pid_, After(limitSeconds), status);
  pid_ = -1;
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
