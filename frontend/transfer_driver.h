#pragma once
// The program from start to exit: the layers come up, the command line is
// read, the port opened with the keyboard abort and the error prompt on
// it, the one engine the settings name runs its transfer, the result line
// is printed, and the port is closed.

#include <cstdint>

#include "frontend/transfer_settings.h"

struct PortRecord;

// Fixed settings of the program.  The port keeps the line settings it has
// (-B, CTS and DTR are checked but change nothing), and both ring buffers
// hold 4096 bytes.
constexpr bool SetLineOnOpen = false;
constexpr uint16_t PortBufferSize = 4096;

// The run's port: null until OpenTransferPort succeeds and after the close.
extern PortRecord* RunPort;

// The whole run; ends the program with exit code 0 (the result line, not
// the exit code, tells how the transfer went) unless -E asks for the
// exit code to tell (frontend/run_outcome.h), or earlier through a fatal
// stop.
[[noreturn]] void RunProgram();

// Binds the COM port to its host line and opens it into RunPort, or stops
// the program with "Failed to open port: " and LastStatus mod 256, after
// a line on standard error that names the line and why it failed.
void OpenTransferPort(const TransferSettings& Settings);

// Creates, configures and runs the engine of Settings.Protocol over Port,
// disposes of it and prints the result line.  LastStatus is the
// transfer's result.  A stop signal while the engine runs ends the
// transfer through the port's abort hook, and the program, with the
// signal's exit code, once the result line is printed.
void RunTransfer(const TransferSettings& Settings, PortRecord* Port);

// The port's abort hook: true once for a stop signal, when the user
// pressed Escape, and from the moment the line is gone (the result is
// then status 9943).
bool TransferAbortRequested();

// True when the user pressed Escape.  Any other key is read and dropped;
// it never waits for a key.
bool EscapePressed();
