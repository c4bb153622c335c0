#include "kermit_peer_fixture.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

std::string CablePath() { return std::string(KESTRIX_BINARY_DIR) + "/nullmodem"; }

// Waits for Pid until Deadline, then kills it (its process group too);
// the exit status, -1 when it had to be killed.
int WaitOrKill(pid_t pid, Clock::time_point deadline) {
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) != pid) {
    if (Clock::now() > deadline) {
      kill(-pid, SIGKILL);
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

pid_t StartShell(const std::string& command, const std::string& dir) {
  pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

}  // namespace

bool HavePeer(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

std::string KestrixPath() { return std::string(KESTRIX_BINARY_DIR) + "/kestrix"; }

std::string Quote(const std::string& word) {
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

int RunOnCable(const std::string& options, const std::string& commandA, const std::string& commandB,
               int seconds) {
  pid_t cable = StartShell("exec " + Quote(CablePath()) + " " + options + " -- " + Quote(commandA) +
                               " -- " + Quote(commandB) + " 2>/dev/null",
                           "");
  return WaitOrKill(cable, Clock::now() + std::chrono::seconds(seconds));
}

std::string KestrixOnLine(const std::string& dir, const std::string& arguments, const std::string& screen) {
  return "cd " + Quote(dir) + " && exec " + Quote(KestrixPath()) + " -P1 -D-@max -K " + arguments + " 2>" +
         Quote(screen);
}

CableLink::CableLink(const std::string& options) {
  pid_ = StartShell("exec " + Quote(CablePath()) + " " + options + " " + Quote(A()) + " " + Quote(B()) +
                        " 2>/dev/null",
                    "");
  struct stat info {};
  for (int i = 0; i < 1000 && !ready_; ++i) {
    ready_ = lstat(A().c_str(), &info) == 0 && lstat(B().c_str(), &info) == 0;
    if (!ready_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

CableLink::~CableLink() {
  kill(pid_, SIGTERM);
  WaitOrKill(pid_, Clock::now() + std::chrono::seconds(5));
}

Shell::Shell(const std::string& command, const std::string& dir) : pid_(StartShell(command, dir)) {}

Shell::~Shell() {
  if (pid_ > 0) WaitOrKill(pid_, Clock::now());
}

bool Shell::WaitFor(int seconds) {
  if (pid_ <= 0) return true;
  const auto deadline = Clock::now() + std::chrono::seconds(seconds);
  int status = 0;
  while (waitpid(pid_, &status, WNOHANG) != pid_) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  pid_ = -1;
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return true;
}

int Shell::Wait(int seconds) {
  if (pid_ > 0) {
    status_ = WaitOrKill(pid_, Clock::now() + std::chrono::seconds(seconds));
    pid_ = -1;
  }
  return status_;
}

EngineRun RunEngineAgainst(const std::string& options, const PairSide& side, const PeerOnLine& peerOnLine,
                           const std::string& peerDir, int seconds) {
  EngineRun run;
  const auto deadline = Clock::now() + std::chrono::seconds(seconds);
  auto cableLink = std::make_unique<CableLink>(options);
  CableLink& cable = *cableLink;
  if (!cable.Ready()) return run;
  int fds[2];
  if (pipe(fds) != 0) return run;
  pid_t engine = fork();
  if (engine == 0) {
    close(fds[0]);
    uint16_t status = RunSideOn(cable.A() + "@max", side);
    ssize_t ignored = write(fds[1], &status, sizeof status);
    (void)ignored;
    _exit(0);
  }
  close(fds[1]);
  Shell peer("exec " + peerOnLine(cable.B()), peerDir);
  if (WaitOrKill(engine, deadline) == 0) {
    uint16_t status = NoReport;
    if (read(fds[0], &status, sizeof status) == sizeof status) run.Status = status;
  }
  close(fds[0]);
  // A peer still on the line a while after the engine ended gets a hang
  // up, as from a modem: some wait on their terminal until then.
  if (!peer.WaitFor(2)) cableLink.reset();
  run.Peer = peer.Wait(3);
  return run;
  return run;
}

std::string RunOnTerminal(const std::string& command, const std::string& dir, const std::string& keys,
                          const std::function<bool(const std::string& shown)>& ready, int seconds) {
  termios raw{};
  cfmakeraw(&raw);
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int master = -1;
  pid_t child = forkpty(&master, nullptr, &raw, &size);
  if (child < 0) return {};
  if (child == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    setenv("TERM", "xterm", 1);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  const auto deadline = Clock::now() + std::chrono::seconds(seconds);
  std::string shown;
  bool typed = false;
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 20) > 0) {
      char buffer[4096];
      ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) break;  // the terminal closed: the program has ended
      shown.append(buffer, static_cast<std::size_t>(n));
    }
    if (!typed && ready(shown)) {
      typed = write(master, keys.data(), keys.size()) == static_cast<ssize_t>(keys.size());
    }
    if (Clock::now() > deadline) break;
  }
  WaitOrKill(child, Clock::now() + std::chrono::seconds(2));
  close(master);
  return shown;
}
