/*
 * Forks a child that runs one Zmodem transfer on an emulated PC and sends the result back through
 * a pipe as text: the status on the first line, then one line for each logged event. The parent
 * reads that text while it waits, and kills the child when the time limit passes. State set after
 * the fork, such as the abort time and the event list, exists only in the child, so runs cannot
 * disturb each other or the test. The remaining functions start and stop the cable, make and
 * compare test data, and handle file times.
 */
#include "engine_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/pc/idle.h"
#include "platform/pc/machine.h"
#include "port/device_layer.h"
#include "port/port_operations.h"
#include "port/uart_device.h"
#include "protocol/file_selection.h"
#include "protocol/protocol_operations.h"
#include "support/status.h"
#include "support/timers.h"
#include "zmodem/zmodem_record.h"

namespace {

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// The child's side.
double AbortAt = -1;
std::vector<std::string> ChildLog;

// Once the time has come it stays true at every later poll, like a key held down.
bool AbortKey() { return AbortAt >= 0 && Now() >= AbortAt; }

void LogToList(EngineRecord* Engine, uint8_t Event) {
  ChildLog.push_back(std::to_string(Event) + " " + std::string(GetFilePath(Engine).view()));
}

// Leaves only through _exit, so the forked copy never runs on into the remaining tests. The
// machine is reset before bindLine, since a reset closes the lines and would undo the binding.
[[noreturn]] void RunChild(const EngineJob& job, const std::function<void()>& bindLine, int out) {
  PcResetMachine();
  bindLine();
  InitDeviceLayer();
  InitUartLayer();
  InitProtocolCore();
  PortRecord* port = nullptr;
  OpenPortKeepLine(port, 0, 4096, 4096);
  uint16_t status = LastStatus;
  if (status == StatusOk) {
    ClearOptions(port, OptRestoreOnClose | OptDropOnClose);
    SetDtr(port, true);
    SetRts(port, true);
    // Counted from the opened port, so the time taken by fork and set-up is not part of it.
    AbortAt = job.AbortAfterSeconds >= 0 ? Now() + job.AbortAfterSeconds : -1;
    SetAbortHook(port, AbortKey);
    ZmodemRecord* engine = nullptr;
    CreateZmodem(engine, port);
    status = LastStatus;
    if (engine != nullptr) {
      ApplyRowSettings(engine, job, LogToList);
      if (job.Transmit) {
        SetSearchMask(engine, job.Target);
        ZmodemTransmit(engine);
      } else {
        SetReceiveDirectory(engine, job.Target);
        ZmodemReceive(engine);
      }
      // Read before DestroyZmodem and ClosePort, which could replace it. If no engine was created,
      // the status of CreateZmodem is what gets reported.
      status = LastStatus;
      DestroyZmodem(engine);
    }
    // The UART still shifts out its last characters (the closing "OO")
    // after the port layer has handed them over.
    PcSleepMs(100);
    ClosePort(port);
  }
  // Closing the lines lets what is still on its way to the host leave.
  PcResetMachine();
  std::string report = std::to_string(status) + "\n";
  for (const std::string& line : ChildLog) report += line + "\n";
  if (write(out, report.data(), report.size()) < 0) _exit(2);
  close(out);
  // Unlike exit, this runs no exit handlers and flushes no stdio buffers, both of which the child
  // inherited from the test program.
  _exit(0);
}

}  // namespace

void ApplyRowSettings(ZmodemRecord* Engine, const EngineJob& Job, LogHookProc Log) {
  SetHandshake(Engine, static_cast<uint16_t>(SecondsToTicks(10)), 5);
  SetLogHook(Engine, Log);
  // With both overwrite switches set, the ZMNEWL call comes last.
  if (Job.AlwaysOverwrite) SetFileManagement(Engine, true, false, ZMCLOB);
  if (Job.OverwriteNewer) SetFileManagement(Engine, true, false, ZMNEWL);
  if (Job.Resume) SetResume(Engine, true);
}

EngineProcess::EngineProcess(const EngineJob& job, std::function<void()> bindLine) {
  int fds[2];
  // Without a pipe pid_ stays -1, and Wait then returns an outcome that is not Finished.
  if (pipe(fds) != 0) return;
  // Output still buffered would be copied into the child and could appear twice.
  std::fflush(nullptr);
  pid_ = fork();
  if (pid_ == 0) {
    close(fds[0]);
    RunChild(job, bindLine, fds[1]);
  }
  close(fds[1]);
  pipe_ = fds[0];
}

EngineProcess::~EngineProcess() {
  // Only a child that Wait has not collected is left to kill; Wait sets pid_ to -1, so a number
  // the system has given out again is not hit.
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (pipe_ >= 0) close(pipe_);
}

// Gives a result once; a second call finds pid_ at -1 and returns the defaults.
EngineOutcome EngineProcess::Wait(double limitSeconds) {
  EngineOutcome outcome;
  if (pid_ <= 0) return outcome;
  // Read while waiting, so a long report cannot block the child.
  std::string report;
  // A blocking read would keep the loop from reaching waitpid and the deadline.
  fcntl(pipe_, F_SETFL, O_NONBLOCK);
  double deadline = Now() + limitSeconds;
  bool ended = false;
  int status = 0;
  while (!ended) {
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipe_, buffer, sizeof buffer)) > 0) report.append(buffer, n);
    ended = waitpid(pid_, &status, WNOHANG) == pid_;
    if (!ended && Now() > deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      ended = true;
    }
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The child may have written between the last read and its end, so the pipe is emptied once
  // more.
  char buffer[4096];
  ssize_t n;
  while ((n = read(pipe_, buffer, sizeof buffer)) > 0) report.append(buffer, n);
  pid_ = -1;
  std::istringstream lines(report);
  std::string line;
  // A child killed before reporting leaves no line: Finished stays false and Status 0xFFFF.
  if (std::getline(lines, line) && !line.empty()) {
    outcome.Finished = true;
    outcome.Status = static_cast<uint16_t>(std::stoul(line));
  }
  while (std::getline(lines, line)) outcome.Log.push_back(line);
  return outcome;
}

CableLinks LineCable(const std::string& directory, const std::vector<std::string>& options) {
  ShellOptions run;
  run.Errors = "cable.err";
  run.OwnGroup = false;
  return CableLinks(QuoteAll(options), directory, run, "line_a", "line_b");
}

std::string StopCable(CableLinks& cable) {
  // Stopped first, so that its closing report is in the file when it is read.
  cable.Stop();
  return ReadFile(cable.Dir() + "/cable.err");
}

std::string DosDir(const ScratchDir& dir) { return DosPathOf(dir.Path()) + "\\"; }

testing::AssertionResult SameData(const std::string& data, const std::string& expected) {
  if (data == expected) return testing::AssertionSuccess();
  // If one is the start of the other, this ends at the shorter length: "abc" against "abcd"
  // differs at 3.
  std::size_t i = 0;
  while (i < data.size() && i < expected.size() && data[i] == expected[i]) ++i;
  return testing::AssertionFailure() << data.size() << " bytes, " << expected.size()
                                     << " expected, first difference at " << i;
}

void WriteToLine(const std::string& path, const std::string& data) {
  int fd = open(path.c_str(), O_WRONLY | O_NOCTTY);
  if (fd < 0) return;
  if (write(fd, data.data(), data.size()) < 0) {
  }
  close(fd);
}

bool FileExists(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a link whose target is gone still counts as existing.
  return lstat(path.c_str(), &st) == 0;
}

std::string TextBytes(std::size_t count, uint32_t seed) {
  static const char* words[] = {"serial", "line",  "file",    "transfer", "Zmodem", "block", "@",
                                "CRC",    "modem", "receive", "send",     "\r\n",   "\n"};
  std::string s;
  // The shifts below would keep a zero at zero for ever; the 7 gives seed 0 a usable start.
  uint32_t x = seed * 2654435761u + 7;
  while (s.size() < count) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    s += words[x % 13];
    s += ' ';
  }
  // Cuts the last word, so the text has exactly count bytes.
  s.resize(count);
  return s;
}

long FileTime(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return -1;
  return static_cast<long>(st.st_mtime);
}

void SetFileTime(const std::string& path, long seconds) {
  struct timeval times[2] = {{seconds, 0}, {seconds, 0}};
  utimes(path.c_str(), times);
}

long CableChars(const std::string& report, const std::string& direction) {
  // The number follows the direction and one space: "A->B 25000" gives 25000.
  std::size_t at = report.find(direction + " ");
  if (at == std::string::npos) return -1;
  return std::strtol(report.c_str() + at + direction.size() + 1, nullptr, 10);
}
