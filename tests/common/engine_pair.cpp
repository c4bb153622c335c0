#include "engine_pair.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "common/test_files.h"
#include "platform/clock/bios_ticks.h"
#include "platform/lines/host_line.h"
#include "platform/lines/pair_line.h"
#include "platform/pc/machine.h"
#include "port/device_layer.h"
#include "port/port_operations.h"
#include "port/uart_device.h"
#include "protocol/file_selection.h"
#include "support/status.h"

namespace {

constexpr uint16_t RingSize = 4096;
constexpr uint16_t NoPort = 0xFFFE;

double Now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// COM1 of this process's PC, its line set by Attach, opened as the program
// opens its port; Side's status.
uint16_t RunSideAttached(const std::function<void()>& attach, const PairSide& side) {
  PcResetMachine();
  attach();
  UseRealClock();
  InitDeviceLayer();
  InitUartLayer();
  InitProtocolCore();
  PortRecord* port = nullptr;
  OpenPortKeepLine(port, 0, RingSize, RingSize);
  if (port == nullptr) return LastStatus != StatusOk ? LastStatus : NoPort;
  ClearOptions(port, OptRestoreOnClose | OptDropOnClose);
  SetDtr(port, true);
  SetRts(port, true);
  uint16_t status = side(port);
  ClosePort(port);
  // Closing the machine closes the line, which lets its last output go.
  PcResetMachine();
  return status;
}

// Line, or else the device at Path at full speed.
uint16_t RunSide(std::unique_ptr<HostLine> line, const std::string& path, const PairSide& side) {
  if (!line) return RunSideOn(path + "@max", side);
  return RunSideAttached([&] { PcSetComHostLine(0, std::move(line)); }, side);
}

struct Child {
  pid_t Pid = -1;
  int ResultFd = -1;
  uint16_t Status = NoReport;
  bool Done = false;
};

Child StartSide(std::unique_ptr<HostLine> line, const std::string& path, const PairSide& side,
                std::unique_ptr<HostLine>& other) {
  Child child;
  int fds[2];
  if (pipe(fds) != 0) return child;
  child.Pid = fork();
  if (child.Pid == 0) {
    close(fds[0]);
    other.reset();
    uint16_t status = RunSide(std::move(line), path, side);
    ssize_t ignored = write(fds[1], &status, sizeof status);
    (void)ignored;
    _exit(0);
  }
  close(fds[1]);
  child.ResultFd = fds[0];
  return child;
}

// Collects what has ended; kills what is still running once Deadline has
// passed.
void WaitForSides(Child* children, int count, double deadline) {
  for (;;) {
    int running = 0;
    for (int i = 0; i < count; ++i) {
      Child& c = children[i];
      if (c.Done || c.Pid <= 0) continue;
      int status = 0;
      if (waitpid(c.Pid, &status, WNOHANG) == c.Pid) {
        uint16_t result = NoReport;
        if (read(c.ResultFd, &result, sizeof result) == sizeof result) c.Status = result;
        close(c.ResultFd);
        c.Done = true;
      } else {
        ++running;
      }
    }
    if (running == 0) return;
    if (Now() > deadline) {
      for (int i = 0; i < count; ++i) {
        Child& c = children[i];
        if (c.Done || c.Pid <= 0) continue;
        kill(c.Pid, SIGKILL);
        waitpid(c.Pid, nullptr, 0);
        close(c.ResultFd);
      }
      return;
    }
    usleep(2000);
  }
}

std::string KestrixBinary(const std::string& name) { return std::string(KESTRIX_BINARY_DIR) + "/" + name; }

// The cable in its link form; the links are ready when Start returns true.
class Cable {
 public:
  bool Start(const std::vector<std::string>& options, const std::string& dir) {
    linkA_ = dir + "/cable-a";
    linkB_ = dir + "/cable-b";
    errors_ = dir + "/cable-errors.txt";
    std::vector<std::string> args = {KestrixBinary("nullmodem")};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(linkA_);
    args.push_back(linkB_);
    pid_ = fork();
    if (pid_ == 0) {
      int fd = open(errors_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd >= 0) dup2(fd, 2);
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    struct stat info {};
    for (int i = 0; i < 2000; ++i) {
      if (lstat(linkA_.c_str(), &info) == 0 && lstat(linkB_.c_str(), &info) == 0) return true;
      usleep(2000);
    }
    return false;
  }
  // Stops the cable and answers its closing report.
  std::string Stop() {
    if (pid_ <= 0) return {};
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    return ReadFile(errors_);
  }
  ~Cable() { Stop(); }
  const std::string& LinkA() const { return linkA_; }
  const std::string& LinkB() const { return linkB_; }

 private:
  pid_t pid_ = -1;
  std::string linkA_, linkB_, errors_;
};

}  // namespace

PairOutcome RunEnginePair(const PairLink& link, const PairSide& a, const PairSide& b,
                          double limitSeconds) {
  PairOutcome outcome;
  const double start = Now();
  Child children[2];
  std::unique_ptr<HostLine> none;
  if (link.Kind == PairLink::InProcess) {
    auto ends = MakeLinePair(link.Paced);
    children[0] = StartSide(std::move(ends.first), {}, a, ends.second);
    children[1] = StartSide(std::move(ends.second), {}, b, none);
    WaitForSides(children, 2, start + limitSeconds);
  } else {
    ScratchDir dir;
    Cable cable;
    if (!cable.Start(link.CableOptions, dir.Path())) return outcome;
    children[0] = StartSide(nullptr, cable.LinkA(), a, none);
    children[1] = StartSide(nullptr, cable.LinkB(), b, none);
    WaitForSides(children, 2, start + limitSeconds);
    outcome.CableReport = cable.Stop();
  }
  outcome.Seconds = Now() - start;
  outcome.StatusA = children[0].Status;
  outcome.StatusB = children[1].Status;
  outcome.InTime = children[0].Done && children[1].Done;
  return outcome;
}

ProgramOutcome RunAgainstProgram(const std::vector<std::string>& cableOptions, const PairSide& a,
                                 const std::string& command, const std::string& directory,
                                 double limitSeconds) {
  ProgramOutcome outcome;
  const double start = Now();
  ScratchDir dir;
  Cable cable;
  if (!cable.Start(cableOptions, dir.Path())) return outcome;
  std::unique_ptr<HostLine> none;
  Child engine = StartSide(nullptr, cable.LinkA(), a, none);
  pid_t program = fork();
  if (program == 0) {
    int fd = open(cable.LinkB().c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0 || chdir(directory.c_str()) != 0) _exit(126);
    dup2(fd, 0);
    dup2(fd, 1);
    close(fd);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  WaitForSides(&engine, 1, start + limitSeconds);
  int status = 0;
  for (;;) {
    if (waitpid(program, &status, WNOHANG) == program) {
      outcome.ExitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    if (Now() > start + limitSeconds) {
      kill(program, SIGKILL);
      waitpid(program, nullptr, 0);
      break;
    }
    usleep(2000);
  }
  outcome.CableReport = cable.Stop();
  outcome.Seconds = Now() - start;
  outcome.Status = engine.Status;
  outcome.InTime = engine.Done && outcome.ExitStatus >= 0;
  return outcome;
}

uint16_t RunSideOn(const std::string& line, const PairSide& side) {
  return RunSideAttached([&] { PcSetComLine(0, line); }, side);
}

std::string DosPathOf(const std::string& hostPath) {
  std::string text = std::filesystem::absolute(hostPath).string();
  for (char& c : text)
    if (c == '/') c = '\\';
  return "C:" + text;
}

ScratchDir::ScratchDir() {
  char templ[] = "/tmp/kestrix-pair-XXXXXX";
  if (mkdtemp(templ) != nullptr) path_ = templ;
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}
