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
// Set when the handlers run from the signal side (EndingFromSignal).
volatile sig_atomic_t FromSignal = 0;
// Set once the program has begun to end, so that a handler that waits on
// the clock (and so reaches a safe point) cannot start a second exit.
std::atomic<bool> Ending{false};
std::atomic<bool> Installed{false};
std::thread::id MainThread;
// Whether a stop signal waits for the transfer to end (DeferStopSignals),
// and whether the transfer's abort test has taken it.
std::atomic<bool> Deferred{false};
std::atomic<bool> StopTaken{false};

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

// How long the main line may take after a stop signal to reach a safe
// point, or a deferred transfer to end, before the chain runs from the
// signal side: a main line caught in a loop that never reads the clock, or
// a transfer that does not end, must not make the program unstoppable.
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
    FromSignal = 1;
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
  if (PendingSignal == 0 || Deferred.load() || Ending.load() || std::this_thread::get_id() != MainThread) return;
  Ending.store(true);
  alarm(0);
  std::exit(128 + PendingSignal);
}

void DeferStopSignals() {
  PollExitSignal();
  Deferred.store(true);
}

bool TakeStopSignal() { return PendingSignal != 0 && !StopTaken.exchange(true); }

bool StopSignalPending() { return PendingSignal != 0; }

bool EndingFromSignal() { return FromSignal != 0; }

void EndStopDeferral() {
  Deferred.store(false);
  PollExitSignal();
}

void RunExitHandlers() {
  while (ExitHandler handler = TakeNewest()) handler();
}
