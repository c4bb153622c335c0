#include "common/cable_links.h"

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

std::string CablePath() { return std::string(KESTRIX_BINARY_DIR) + "/nullmodem"; }

namespace {

bool BothThere(const std::string& a, const std::string& b) {
  struct stat info {};
  return lstat(a.c_str(), &info) == 0 && lstat(b.c_str(), &info) == 0;
}

ShellOptions RunIn(ShellOptions run, const std::string& dir) {
  run.Dir = dir;
  return run;
}

}  // namespace

// The shell execs the cable, so that its pid is the cable's own and
// SIGTERM reaches the cable rather than a shell waiting for it.
CableLinks::CableLinks(const std::string& options, const std::string& dir, const ShellOptions& run,
                       const std::string& nameA, const std::string& nameB)
    : scratch_(dir.empty() ? std::make_unique<ScratchDir>() : nullptr),
      dir_(scratch_ ? scratch_->Path() : dir),
      a_(dir_ + "/" + nameA),
      b_(dir_ + "/" + nameB),
      cable_("exec " + Quote(CablePath()) + " " + options + " " + Quote(a_) + " " + Quote(b_), RunIn(run, dir_)) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!(ready_ = BothThere(a_, b_)) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

CableLinks::~CableLinks() { Stop(); }

int CableLinks::Stop(double seconds) {
  // To the cable alone: it stops what it carries and reports; only the
  // kill past the limit is for its group.
  if (cable_.Pid() > 0) kill(cable_.Pid(), SIGTERM);
  return cable_.Wait(seconds);
}

int RunOnCable(const std::string& options, const std::string& commandA, const std::string& commandB, double seconds,
               const ShellOptions& run) {
  return RunShell("exec " + Quote(CablePath()) + " " + options + " -- " + Quote(commandA) + " -- " + Quote(commandB),
                  seconds, run);
}
