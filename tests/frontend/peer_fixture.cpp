/*
 * Gives the end-to-end tests their scratch files and starts the program and its peers on them.
 * PeerRun builds the settings that PeerCable and RunOnCable share, so the cable gets its
 * directory, null input and UTC zone from one place; RunOnTerminal fills a TerminalJob instead,
 * with just the directory and the zone.
 */
#include "peer_fixture.h"

#include <dirent.h>
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>

std::string KestrixPath() { return std::string(KESTRIX_BINARY_DIR) + "/kestrix"; }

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

// A directory that cannot be opened gives an empty list, the same as one with no entries.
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

// Each seventh byte is a counter, i / 7 cut to 8 bits, so a sample is sure to hold all 256 values
// from 1786 bytes on: i = 1785 gives 255.
std::string SampleBytes(std::size_t count, uint32_t seed) {
  std::string bytes(count, '\0');
  uint32_t state = seed * 2654435761u + 1;
  for (std::size_t i = 0; i < count; ++i) {
    // The sum wraps at 32 bits, so a count and a seed give the same bytes on every run.
    state = state * 1103515245u + 12345u;
    // Every value appears; runs of the protocols' control characters too.
    bytes[i] = static_cast<char>(i % 7 == 0 ? static_cast<uint8_t>(i / 7) : static_cast<uint8_t>(state >> 16));
  }
  return bytes;
}

ShellOptions PeerRun(const std::string& dir, const std::string& output) {
  ShellOptions run;
  run.Dir = dir;
  run.InputFromNull = true;
  run.Output = output.empty() ? "/dev/null" : output;
  run.UtcZone = true;
  run.Signals = SignalReport::Failure;
  return run;
}

CableLinks PeerCable(const std::string& dir, const std::string& options) {
  return CableLinks(options, dir, PeerRun(dir, dir + "/cable.log"), "LinkA", "LinkB");
}

int RunOnCable(const std::string& options, const std::string& commandA, const std::string& commandB,
               const std::string& dir, int seconds) {
  // The argument types pick the overload that takes ShellOptions last, so this does not call
  // itself.
  return RunOnCable(options, commandA, commandB, seconds, PeerRun(dir, dir + "/cable.log"));
}

std::string RunOnTerminal(const std::string& command, const std::string& dir, int seconds, int& exitCode) {
  TerminalJob job;
  job.Dir = dir;
  job.UtcZone = true;
  TerminalRun run = RunOnTerminal(command, job, seconds);
  exitCode = run.ExitCode;
  return run.Shown;
}
