#pragma once
// Runs the null-modem cable as a child process for the tests: the command
// form to its end, or the link form (common/cable_links.h) with the test
// program on both ends; what it reports, and the test's view of its ends.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/cable_links.h"
#include "common/scratch_dir.h"
#include "common/test_files.h"

struct CableRun {
  int ExitStatus = -1;  // 128+N when signal N ended the cable
  std::string Errors;   // its standard error
  double Seconds = 0;
};

// What the cable's closing line says about one direction.
struct CarriedCounts {
  std::uint64_t Chars = 0, BitsFlipped = 0, Dropped = 0, Bursts = 0, BurstChars = 0, LostAfterCut = 0;
};

struct CableReport {
  bool Found = false;
  CarriedCounts AToB, BToA;
};

CableReport ParseCableReport(const std::string& errors);

// Runs nullmodem with Args in Directory; kills it if it runs past Limit.
CableRun RunCable(const std::vector<std::string>& args, const std::string& directory, double limit_seconds = 60);

// The link form, its links in a scratch directory of their own, with the
// test program on both ends.
class LinkedCable {
 public:
  explicit LinkedCable(const std::vector<std::string>& options);

  // True once both links are there (the cable started).
  bool Ready() const { return links_.Ready(); }
  const std::string& LinkA() const { return links_.A(); }
  const std::string& LinkB() const { return links_.B(); }
  pid_t Pid() const { return links_.Pid(); }
  // Stops the cable with SIGTERM and collects its end.
  CableRun Stop();

 private:
  double started_;  // before the cable starts
  CableLinks links_;
};

double MonotonicSeconds();
// Opens a cable end as a program would; -1 on failure.
int OpenEnd(const std::string& path);
// Writes all of Data to the blocking descriptor Fd.
bool WriteAll(int fd, const std::string& data);
// Reads until Want bytes came or nothing came for Idle seconds.
std::string ReadUntil(int fd, std::size_t want, double idle_seconds);
// How many processes have Pid as their parent.
int ChildCount(pid_t pid);
// The bytes the process has written so far, to any file; -1 when unknown.
long long BytesWritten(pid_t pid);
// CPU seconds the process has used so far.
double ProcessCpuSeconds(pid_t pid);
