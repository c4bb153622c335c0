#pragma once
// The run-time's exit-handler chain.  The handlers run when the program
// ends by any path: a return from main or std::exit (a fatal stop ends
// that way), and SIGINT, SIGTERM or SIGHUP.  They run newest first, each
// once, on the main thread.
//
// A stop signal only marks the stop; the main thread ends the program
// through the chain at its next safe point (PollExitSignal, called by every
// read of the tick count and by the delay, so every waiting loop reaches
// one), with exit code 128 + the signal's number.  A second stop signal
// before that point, or a main line that has not reached one a few seconds
// later, runs the remaining handlers from the signal side and ends the
// program, so that a stuck main line cannot keep the user from getting out.
//
// While a transfer runs, a stop signal ends the transfer first, so that
// the peer is told and the file is logged as on the user's abort: after
// DeferStopSignals the safe points pass over the signal, the transfer's
// abort test takes it (TakeStopSignal), and EndStopDeferral, once the
// transfer's result is out, ends the program with the signal's exit code.
// The same few seconds, and a second signal, still bound the wait.

using ExitHandler = void (*)();

// Installs the chain's hooks into the process (std::atexit and the signal
// handlers).  Called once at start; AddExitHandler calls it too.
void InstallExitChain();

void AddExitHandler(ExitHandler Handler);

// Ends the program when a stop signal has arrived and is not deferred;
// returns otherwise.
void PollExitSignal();

// Ends the program if a stop signal has already arrived; otherwise the
// stop signals from now on are deferred.
void DeferStopSignals();

// Answers true, once, when a stop signal has arrived.
bool TakeStopSignal();

// Answers whether a stop signal has arrived.
bool StopSignalPending();

// Ends the deferral; ends the program when a stop signal has arrived.
void EndStopDeferral();

// Answers whether the handlers run from the signal side, the main line
// stopped wherever it was (holding a lock, inside the allocator): a
// handler then does only what must outlive the process, such as giving
// back a device's modes, and frees nothing, for the process ends at once.
bool EndingFromSignal();

// Runs every handler not yet run, newest first.  The normal end does this;
// tests call it to check the chain without ending.
void RunExitHandlers();
