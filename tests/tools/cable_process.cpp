/*
 * Runs the cable program for tests and measures it from outside. A run either lasts until the
 * program ends or stays linked until it is stopped; both give exit status, duration and the error
 * text, from which the carried counts can be parsed. Further helpers move bytes through the
 * cable's ends and read a process's children, output and processor time from /proc.
 */
#include "tools/cable_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace {

// Standard input and output from and to nowhere, standard error into
// Errors (a path relative to where the cable runs); no process group of
// its own.
ShellOptions CableShell(const std::string& errors) {
  ShellOptions run;
  run.InputFromNull = true;
  run.Output = "/dev/null";
  run.Errors = errors;
  run.OwnGroup = false;
  return run;
}

}  // namespace

double MonotonicSeconds() {
  timespec t{};
  // The monotonic clock is unaffected when the system time is set, so differences between two
  // readings are true durations.
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

CableReport ParseCableReport(const std::string& errors) {
  CableReport report;
  // The report may follow other error text, so the search finds its start; without it the default
  // report is returned.
  std::size_t at = errors.find("nullmodem: A->B ");
  if (at == std::string::npos) return report;
  CarriedCounts* ways[2] = {&report.AToB, &report.BToA};
  const char* const formats[2] = {"nullmodem: A->B %" SCNu64 " chars, %" SCNu64 " bits flipped, %" SCNu64
                                  " dropped, %" SCNu64 " bursts (%" SCNu64 " chars), %" SCNu64 " lost after cut; %n",
                                  "B->A %" SCNu64 " chars, %" SCNu64 " bits flipped, %" SCNu64 " dropped, %" SCNu64
                                  " bursts (%" SCNu64 " chars), %" SCNu64 " lost after cut%n"};
  const char* text = errors.c_str() + at;
  for (int w = 0; w < 2; ++w) {
    CarriedCounts& c = *ways[w];
    // %n stores how many characters were consumed and is not counted in sscanf's result. If the
    // text after the sixth number does not match, the result is still 6 but used stays -1, which
    // reveals a cut-off report.
    int used = -1;
    if (std::sscanf(text, formats[w], &c.Chars, &c.BitsFlipped, &c.Dropped, &c.Bursts, &c.BurstChars, &c.LostAfterCut,
                    &used) != 6 ||
        used < 0)
      return report;
    // Moves on to the second direction, whose format starts where the first one stopped.
    text += used;
  }
  // Set only after both directions have parsed; counts from a report that breaks off may be partly
  // filled.
  report.Found = true;
  return report;
}

CableRun RunCable(const std::vector<std::string>& args, const std::string& directory, double limit_seconds) {
  std::string errors_path = directory + "/cable-errors.txt";
  ShellOptions run_in = CableShell(errors_path);
  run_in.Dir = directory;
  double start = MonotonicSeconds();
  CableRun run;
  // exec replaces the shell with the cable, so no shell stays in between as its parent.
  run.ExitStatus = RunShell("exec " + Quote(CablePath()) + " " + QuoteAll(args), limit_seconds, run_in);
  run.Seconds = MonotonicSeconds() - start;
  run.Errors = ReadFile(errors_path);
  return run;
}

LinkedCable::LinkedCable(const std::vector<std::string>& options)
    : started_(MonotonicSeconds()), links_(QuoteAll(options), "", CableShell("cable-errors.txt")) {}

CableRun LinkedCable::Stop() {
  CableRun run;
  run.ExitStatus = links_.Stop(10);
  run.Seconds = MonotonicSeconds() - started_;
  // Read after the stop, so that text written while the cable shuts down is included.
  run.Errors = ReadFile(links_.Dir() + "/cable-errors.txt");
  return run;
}

// O_NOCTTY keeps a terminal from becoming the controlling one; O_CLOEXEC keeps programs started
// later from holding this end open.
int OpenEnd(const std::string& path) { return open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC); }

bool WriteAll(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A short write is normal and the loop continues with the rest; a result of 0 counts as
    // failure, as retrying could loop forever.
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::string ReadUntil(int fd, std::size_t want, double idle_seconds) {
  std::string got;
  char buffer[65536];
  while (got.size() < want) {
    pollfd p{fd, POLLIN, 0};
    // The limit applies to each wait for data and not to the whole call, so a steady trickle can
    // take longer. On a time-out the caller gets what has arrived so far.
    if (poll(&p, 1, static_cast<int>(idle_seconds * 1000)) <= 0) break;
    // Asks for no more than is still wanted, so later bytes stay unread for the next call.
    ssize_t n = read(fd, buffer, std::min(sizeof buffer, want - got.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}

int ChildCount(pid_t pid) {
  int children = 0;
  if (DIR* proc = opendir("/proc")) {
    while (dirent* entry = readdir(proc)) {
      // Process directories are named by number; other entries are skipped.
      if (entry->d_name[0] < '1' || entry->d_name[0] > '9') continue;
      std::string stat = ReadFile(std::string("/proc/") + entry->d_name + "/stat");
      // The parent is the second field after the command name, which is in
      // parentheses and may hold spaces.
      const std::size_t end = stat.rfind(')');
      if (end == std::string::npos) continue;
      // Skips the parenthesis and the blank after it: "12 (a b) S 7" leaves "S 7", state and
      // parent.
      std::istringstream fields(stat.substr(end + 2));
      std::string state;
      pid_t parent = 0;
      if (fields >> state >> parent && parent == pid) ++children;
    }
    closedir(proc);
  }
  return children;
}

long long BytesWritten(pid_t pid) {
  std::istringstream io(ReadFile("/proc/" + std::to_string(pid) + "/io"));
  std::string name;
  long long count = 0;
  // The file holds pairs of name and number; wchar counts bytes passed to write calls, whether or
  // not they reached a disk.
  while (io >> name >> count)
    if (name == "wchar:") return count;
  // Distinguishes a missing figure from a process that has written nothing.
  return -1;
}

double ProcessCpuSeconds(pid_t pid) {
  std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  // Fields after the command name, which is in parentheses and may hold spaces.
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  double ticks = 0;
  // The first field after the name is number 3, so the count starts there. At 100 ticks a second,
  // 250 ticks make 2.5 seconds.
  for (int i = 3; i <= 15 && fields >> field; ++i)
    if (i >= 14) ticks += std::stod(field);  // utime and stime
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}
