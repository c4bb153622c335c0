#include "peer_fixture.h"

#include <dirent.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <utime.h>

std::string KestrixPath() { return std::string(KESTRIX_BINARY_DIR) + "/kestrix"; }
std::string CablePath() { return std::string(KESTRIX_BINARY_DIR) + "/nullmodem"; }

std::string MakeSubdir(const std::string& dir, const std::string& name) {
  const std::string path = dir + "/" + name;
  mkdir(path.c_str(), 0755);
  return path;
}

bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

void SetModified(const std::string& path, int64_t seconds) {
  utimbuf times{static_cast<time_t>(seconds), static_cast<time_t>(seconds)};
  utime(path.c_str(), &times);
}

int64_t Modified(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return -1;
  return st.st_mtime;
}

std::vector<std::string> ListDir(const std::string& path) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(path.c_str())) {
    while (dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string SampleBytes(std::size_t count, uint32_t seed) {
  std::string bytes(count, '\0');
  uint32_t state = seed * 2654435761u + 1;
  for (std::size_t i = 0; i < count; ++i) {
    state = state * 1103515245u + 12345u;
    // Every value appears; runs of the protocols' control characters too.
    bytes[i] = static_cast<char>(i % 7 == 0 ? static_cast<uint8_t>(i / 7) : static_cast<uint8_t>(state >> 16));
  }
  return bytes;
}

ShellProcess::ShellProcess(const std::string& command, const std::string& dir, const std::string& output) {
  pid_ = fork();
  if (pid_ != 0) return;
  setpgid(0, 0);
  if (chdir(dir.c_str()) != 0) _exit(126);
  int in = open("/dev/null", O_RDONLY);
  dup2(in, STDIN_FILENO);
  int out = output.empty() ? open("/dev/null", O_WRONLY)
                           : open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(out, STDOUT_FILENO);
  dup2(out, STDERR_FILENO);
  setenv("TZ", "UTC", 1);
  execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
  _exit(127);
}

ShellProcess::~ShellProcess() {
  if (pid_ > 0 && !done_) {
    kill(-pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

int ShellProcess::Wait(int seconds) {
  if (pid_ <= 0) return -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int status = 0;
  for (;;) {
    const pid_t ended = waitpid(pid_, &status, WNOHANG);
    if (ended == pid_) break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(-pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      done_ = true;
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  done_ = true;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

CableLinks::CableLinks(const std::string& dir, const std::string& options) {
  A = dir + "/LinkA";
  B = dir + "/LinkB";
  cable_ = new ShellProcess("exec '" + CablePath() + "' " + options + " '" + A + "' '" + B + "'", dir,
                            dir + "/cable.log");
  for (int i = 0; i < 500 && !ready_; ++i) {
    ready_ = FileExists(A) && FileExists(B);
    if (!ready_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

CableLinks::~CableLinks() {
  if (cable_->Pid() > 0) kill(cable_->Pid(), SIGTERM);
  cable_->Wait(5);
  delete cable_;
}

int RunOnCable(const std::string& options, const std::string& commandA, const std::string& commandB,
               const std::string& dir, int seconds) {
  auto quote = [](const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
      if (c == '\'')
        quoted += "'\\''";
      else
        quoted += c;
    }
    return quoted + "'";
  };
  ShellProcess cable("exec '" + CablePath() + "' " + options + " -- " + quote(commandA) + " -- " +
                         quote(commandB),
                     dir, dir + "/cable.log");
  return cable.Wait(seconds);
}

std::string RunOnTerminal(const std::string& command, const std::string& dir, int seconds, int& exitCode) {
  termios raw{};
  cfmakeraw(&raw);
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int master = -1;
  const pid_t child = forkpty(&master, nullptr, &raw, &size);
  exitCode = -1;
  if (child < 0) return {};
  if (child == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    setenv("TZ", "UTC", 1);
    setenv("TERM", "xterm", 1);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string text;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  bool timedOut = true;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) {
      timedOut = false;
      break;
    }
    text.append(buffer, static_cast<std::size_t>(n));
  }
  if (timedOut) kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  close(master);
  if (!timedOut && WIFEXITED(status)) exitCode = WEXITSTATUS(status);
  return text;
}
