#include "platform/runtime/exit_chain.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

// A fixed table, so that a signal arriving while a handler is added never
// sees a container being moved.  The program installs a handful.
constexpr int MaxHandlers = 64;
ExitHandler Handlers[MaxHandlers];
std::atomic<int> HandlerCount{0};

volatile sig_atomic_t PendingSignal = 0;
// Set once the program has begun to end, so that a handler that waits on
// the clock (and so reaches a safe point) cannot start a second exit.
std::atomic<bool> Ending{false};
std::atomic<bool> Installed{false};
std::thread::id MainThread;

constexpr int StopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Takes the newest handler that has not run yet, so that each runs once
// whichever path (normal end, a test, a second signal) gets to it first.
ExitHandler TakeNewest() {
  int count = HandlerCount.load();
  while (count > 0) {
    if (HandlerCount.compare_exchange_weak(count, count - 1)) return Handlers[count - 1];
  }
  return nullptr;
}

// One of these is registered with std::atexit for every handler added, so
// that a handler runs before the destructors of statics that existed when
// it was added, as a handler that restores a device expects.
void RunOneAtExit() {
  Ending.store(true);
  if (ExitHandler handler = TakeNewest()) handler();
}

// How long the main line may take to reach a safe point after a stop
// signal before the chain runs from the signal side: a main line caught in
// a loop that never reads the clock must not make the program unstoppable.
constexpr unsigned SafePointGraceSeconds = 3;

void OnStopSignal(int signal) {
  if (signal == SIGALRM) {
    if (PendingSignal == 0) return;
    signal = PendingSignal;
  }
  if (PendingSignal != 0) {
    // The main line has not reached a safe point since the first stop:
    // give the devices back from here and leave.
    const int first = PendingSignal;
    RunExitHandlers();
    _exit(128 + first);
  }
  PendingSignal = signal;
  alarm(SafePointGraceSeconds);
}

}  // namespace

void InstallExitChain() {
  if (Installed.exchange(true)) return;
  MainThread = std::this_thread::get_id();
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  for (int signal : StopSignals) sigaddset(&action.sa_mask, signal);
  sigaddset(&action.sa_mask, SIGALRM);
  action.sa_flags = SA_RESTART;
  for (int signal : StopSignals) sigaction(signal, &action, nullptr);
  sigaction(SIGALRM, &action, nullptr);
}

void AddExitHandler(ExitHandler Handler) {
  InstallExitChain();
  if (Handler == nullptr) return;
  const int slot = HandlerCount.load();
  if (slot >= MaxHandlers) {
    // A fixed number of layers install handlers once each; more than the
    // table holds is a fault in the program, not a condition to carry on.
    std::fputs("exit-handler table full\n", stderr);
    std::abort();
  }
  Handlers[slot] = Handler;
  HandlerCount.store(slot + 1);
  std::atexit(RunOneAtExit);
}

void PollExitSignal() {
  if (PendingSignal == 0 || Ending.load() || std::this_thread::get_id() != MainThread) return;
  Ending.store(true);
  alarm(0);
  std::exit(128 + PendingSignal);
}

void RunExitHandlers() {
  while (ExitHandler handler = TakeNewest()) handler();
}
