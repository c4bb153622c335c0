#include "platform/screen/terminal_size.h"

#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>

#include <atomic>

namespace {

std::atomic<bool> SizeChanged{false};
static_assert(std::atomic<bool>::is_always_lock_free);  // set from the signal handler

void NoteSizeChange(int) { SizeChanged.store(true); }

sigset_t SizeSignal() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGWINCH);
  return set;
}

}  // namespace

TerminalSize ReadTerminalSize(int fd, TerminalSize fallback) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return fallback;
  return TerminalSize{size.ws_row, size.ws_col};
}

void WatchTerminalSize() {
  // Blocked here first, so that the main line's waits are never cut short
  // by it; the drawing thread takes it instead.
  const sigset_t set = SizeSignal();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  struct sigaction action {};
  action.sa_handler = NoteSizeChange;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &action, nullptr);
}

void TakeSizeSignals() {
  const sigset_t set = SizeSignal();
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

bool TerminalSizeChanged() { return SizeChanged.exchange(false); }
