#include "engine_pair.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>

#include "common/cable_links.h"
#include "common/shell_process.h"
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

// The cable in link form for a pair, its links and its closing report in
// a scratch directory of its own.
CableLinks PairCable(const std::vector<std::string>& options) {
  ShellOptions run;
  run.Errors = "cable-errors.txt";
  run.OwnGroup = false;
  return CableLinks(QuoteAll(options), "", run, "cable-a", "cable-b");
}

// Stops the cable; its closing report.  The cable drains what it still
// holds first, at its own rate: the limit is only for one that hangs.
std::string StopCable(CableLinks& cable) {
  cable.Stop(60);
  return ReadFile(cable.Dir() + "/cable-errors.txt");
}

}  // namespace

PairOutcome RunEnginePair(const PairLink& link, const PairSide& a, const PairSide& b, double limitSeconds) {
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
    CableLinks cable = PairCable(link.CableOptions);
    if (!cable.Ready()) return outcome;
    children[0] = StartSide(nullptr, cable.A(), a, none);
    children[1] = StartSide(nullptr, cable.B(), b, none);
    WaitForSides(children, 2, start + limitSeconds);
    outcome.CableReport = StopCable(cable);
  }
  outcome.Seconds = Now() - start;
  outcome.StatusA = children[0].Status;
  outcome.StatusB = children[1].Status;
  outcome.InTime = children[0].Done && children[1].Done;
  return outcome;
}

ProgramOutcome RunAgainstProgram(const std::vector<std::string>& cableOptions, const PairSide& a,
                                 const std::string& command, const std::string& directory, double limitSeconds) {
  ProgramOutcome outcome;
  const double start = Now();
  CableLinks cable = PairCable(cableOptions);
  if (!cable.Ready()) return outcome;
  std::unique_ptr<HostLine> none;
  Child engine = StartSide(nullptr, cable.A(), a, none);
  // The program's standard input and output are its end of the cable.
  ShellOptions run;
  run.Dir = directory;
  run.OwnGroup = false;
  ShellProcess program("exec 0<>" + Quote(cable.B()) + " 1>&0; " + command, run);
  WaitForSides(&engine, 1, start + limitSeconds);
  if (program.WaitFor(start + limitSeconds - Now()))
    outcome.ExitStatus = program.Wait(0);
  else
    program.Wait(0);  // killed at the limit: no exit status
  outcome.CableReport = StopCable(cable);
  outcome.Seconds = Now() - start;
  outcome.Status = engine.Status;
  outcome.InTime = engine.Done && outcome.ExitStatus >= 0;
  return outcome;
}

SideProcess::SideProcess(const std::string& path, const PairSide& side) {
  std::unique_ptr<HostLine> none;
  const Child child = StartSide(nullptr, path, side, none);
  pid_ = child.Pid;
  resultFd_ = child.ResultFd;
}

SideProcess::~SideProcess() { Wait(0); }

uint16_t SideProcess::Wait(double seconds) {
  if (done_ || pid_ <= 0) return status_;
  Child child{pid_, resultFd_, NoReport, false};
  WaitForSides(&child, 1, Now() + seconds);
  done_ = true;
  status_ = child.Status;
  return status_;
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
