#pragma once
// Two engines talking to each other, each in a process of its own with its
// own emulated PC, on COM1; the two COM1 lines are joined either by an
// in-process pair (unpaced, or paced at the UART's rate) or by the
// null-modem cable between two pseudo-terminals, with its damage options.
// Both sides run in forked children, so an engine that never ends cannot
// hang the test: the parent only waits, up to a limit.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/scratch_dir.h"
#include "port/port_record.h"

struct PairLink {
  enum Kind { InProcess, Cable } Kind = InProcess;
  bool Paced = false;                     // InProcess: characters take their time
  std::vector<std::string> CableOptions;  // Cable: nullmodem options before the links
};

// One side's work on its open port; the result is its final LastStatus.
// The port has 4096-byte rings and DTR and RTS up; the clock is real.
using PairSide = std::function<uint16_t(PortRecord* Port)>;

constexpr uint16_t NoReport = 0xFFFF;  // the side ended without a result

struct PairOutcome {
  uint16_t StatusA = NoReport;
  uint16_t StatusB = NoReport;
  bool InTime = false;      // both sides ended within the limit
  double Seconds = 0;       // until both ended (or the limit)
  std::string CableReport;  // the cable's closing line, for the Cable kind
};

PairOutcome RunEnginePair(const PairLink& link, const PairSide& a, const PairSide& b, double limitSeconds = 120);

struct ProgramOutcome {
  uint16_t Status = NoReport;  // the engine's
  int ExitStatus = -1;         // the program's (128+N for signal N)
  bool InTime = false;
  double Seconds = 0;
  std::string CableReport;
};

// Runs A on COM1 of its own PC, as RunEnginePair does, against a program
// on the cable's other end: Command runs under /bin/sh -c in Directory,
// with its standard input and output on that end of the cable.
ProgramOutcome RunAgainstProgram(const std::vector<std::string>& cableOptions, const PairSide& a,
                                 const std::string& command, const std::string& directory, double limitSeconds = 120);

// Side run here, on COM1 of this process's PC with the host line Line
// (a line name as the program takes it, e.g. "/dev/pts/3@max"), the port
// opened as RunEnginePair opens it; Side's status.  For a child process
// of the caller's own.
uint16_t RunSideOn(const std::string& line, const PairSide& side);

// Side run as RunEnginePair runs each side over the cable, on the device
// at Path at full speed, in a child process of its own started here; for
// a test that runs the other end itself.
class SideProcess {
 public:
  SideProcess(const std::string& path, const PairSide& side);
  // Kills it if it still runs.
  ~SideProcess();
  SideProcess(const SideProcess&) = delete;
  SideProcess& operator=(const SideProcess&) = delete;
  // Side's status, waiting up to Seconds; NoReport when it ended without
  // one or had to be killed.
  uint16_t Wait(double seconds);

 private:
  pid_t pid_ = -1;
  int resultFd_ = -1;  // the child writes its status here
  bool done_ = false;
  uint16_t status_ = NoReport;
};

// The DOS path of a host path: "C:" is the host's root.
std::string DosPathOf(const std::string& hostPath);
