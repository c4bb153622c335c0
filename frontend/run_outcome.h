#pragma once
// How the run ended, for scripts.  The exit code is 0 after any transfer
// (the result line tells how it went) unless -E asks for it to tell:
// then 0 means complete, and the codes below say what else happened.  A
// stop signal still ends the program with 128 plus its number, and the
// fatal stops before a transfer keep their own codes.

#include <cstdint>

constexpr int ExitTransferFailed = 10;   // errors, time-outs, a refused or unwritable file
constexpr int ExitCancelledHere = 11;    // Escape (or a stop signal) ended it
constexpr int ExitCancelledByPeer = 12;  // the other side cancelled
constexpr int ExitNoMatchingFile = 13;   // nothing to send matched the mask
constexpr int ExitLineGone = 14;         // the line went away (status 9943)
// A bad number after -B or -P, whose fatal stop otherwise ends with 0.
constexpr int ExitBadArgument = 1;

// Noted by the transfer's abort test as it answers true.
void NoteAbortedHere();
void NoteLineGone();
bool LineWentAway();

// The exit code after a transfer whose status is Result.
int TransferExitCode(uint16_t Result);
// The exit code of a fatal stop whose code is 0.
int FatalStopExitCode();
