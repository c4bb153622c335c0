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
// before that point runs the remaining handlers at once and ends the
// program, so that a stuck main line cannot keep the user from getting out.

using ExitHandler = void (*)();

// Installs the chain's hooks into the process (std::atexit and the signal
// handlers).  Called once at start; AddExitHandler calls it too.
void InstallExitChain();

void AddExitHandler(ExitHandler Handler);

// Ends the program when a stop signal has arrived; returns otherwise.
void PollExitSignal();

// Runs every handler not yet run, newest first.  The normal end does this;
// tests call it to check the chain without ending.
void RunExitHandlers();
