#include "tools/cable_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

const char* const CablePath = KESTRIX_BINARY_DIR "/nullmodem";

int StatusOf(int wait_status) {
  return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
}

pid_t StartCable(const std::vector<std::string>& args, const std::string& directory,
                 const std::string& errors_path) {
  // Everything the child needs is made before fork: a test program may
  // have threads, and the child must not allocate.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(CablePath));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid != 0) return pid;
  int errors = open(errors_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  int nothing = open("/dev/null", O_RDWR);
  if (errors < 0 || nothing < 0 || chdir(directory.c_str()) != 0) _exit(126);
  dup2(nothing, STDIN_FILENO);
  dup2(nothing, STDOUT_FILENO);
  dup2(errors, STDERR_FILENO);
  execv(CablePath, argv.data());
  _exit(127);
}

// Waits for Pid up to Limit seconds, then kills it.
int WaitFor(pid_t pid, double limit_seconds) {
  double deadline = MonotonicSeconds() + limit_seconds;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (MonotonicSeconds() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    usleep(5'000);
  }
  return StatusOf(status);
}

}  // namespace

double MonotonicSeconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

CableReport ParseCableReport(const std::string& errors) {
  CableReport report;
  std::size_t at = errors.find("nullmodem: A->B ");
  if (at == std::string::npos) return report;
  CarriedCounts* ways[2] = {&report.AToB, &report.BToA};
  const char* const formats[2] = {
      "nullmodem: A->B %" SCNu64 " chars, %" SCNu64 " bits flipped, %" SCNu64 " dropped, %" SCNu64
      " bursts (%" SCNu64 " chars), %" SCNu64 " lost after cut; %n",
      "B->A %" SCNu64 " chars, %" SCNu64 " bits flipped, %" SCNu64 " dropped, %" SCNu64
      " bursts (%" SCNu64 " chars), %" SCNu64 " lost after cut%n"};
  const char* text = errors.c_str() + at;
  for (int w = 0; w < 2; ++w) {
    CarriedCounts& c = *ways[w];
    int used = -1;
    if (std::sscanf(text, formats[w], &c.Chars, &c.BitsFlipped, &c.Dropped, &c.Bursts,
                    &c.BurstChars, &c.LostAfterCut, &used) != 6 || used < 0)
      return report;
    text += used;
  }
  report.Found = true;
  return report;
}

CableRun RunCable(const std::vector<std::string>& args, const std::string& directory,
                  double limit_seconds) {
  std::string errors_path = directory + "/cable-errors.txt";
  double start = MonotonicSeconds();
  pid_t pid = StartCable(args, directory, errors_path);
  CableRun run;
  run.ExitStatus = WaitFor(pid, limit_seconds);
  run.Seconds = MonotonicSeconds() - start;
  run.Errors = ReadFile(errors_path);
  return run;
}

ScratchDirectory::ScratchDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "nullmodem-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

ScratchDirectory::~ScratchDirectory() {
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

LinkedCable::LinkedCable(const std::vector<std::string>& options) {
  std::vector<std::string> args = options;
  args.push_back(LinkA());
  args.push_back(LinkB());
  started_ = MonotonicSeconds();
  pid_ = StartCable(args, scratch_.Path(), scratch_ / "cable-errors.txt");
  struct stat info{};
  for (int i = 0; i < 1000 && !ready_; ++i) {
    ready_ = lstat(LinkA().c_str(), &info) == 0 && lstat(LinkB().c_str(), &info) == 0;
    if (!ready_) usleep(5'000);
  }
}

LinkedCable::~LinkedCable() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

CableRun LinkedCable::Stop() {
  CableRun run;
  kill(pid_, SIGTERM);
  run.ExitStatus = WaitFor(pid_, 10);
  pid_ = -1;
  run.Seconds = MonotonicSeconds() - started_;
  run.Errors = ReadFile(scratch_ / "cable-errors.txt");
  return run;
}

int OpenEnd(const std::string& path) { return open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC); }

bool WriteAll(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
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
    if (poll(&p, 1, static_cast<int>(idle_seconds * 1000)) <= 0) break;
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
      if (entry->d_name[0] < '1' || entry->d_name[0] > '9') continue;
      std::string stat = ReadFile(std::string("/proc/") + entry->d_name + "/stat");
      // The parent is the second field after the command name, which is in
      // parentheses and may hold spaces.
      const std::size_t end = stat.rfind(')');
      if (end == std::string::npos) continue;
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
  while (io >> name >> count)
    if (name == "wchar:") return count;
  return -1;
}

double ProcessCpuSeconds(pid_t pid) {
  std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  // Fields after the command name, which is in parentheses and may hold spaces.
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i)
    if (i >= 14) ticks += std::stod(field);  // utime and stime
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

