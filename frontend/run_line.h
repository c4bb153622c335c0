#pragma once
// The host line behind the run's COM port, from -D: bound before the port
// is opened.  Without -D, COM1 to COM4 are the host's /dev/ttyS0 to
// /dev/ttyS3.

#include <string>
#include <string_view>

#include "frontend/transfer_settings.h"

// Whether a -D value names standard input and output as the line.
bool IsStandardStreamsLine(std::string_view lineAddress);

// For a run whose line is standard input and output: the keyboard and the
// screen move to the controlling terminal, if any, and never use the line;
// without one, console text goes to standard error unless that is the
// line too.  Done once, before anything is printed.
void KeepScreenOffTheLine();

// Binds the selected COM port to Settings.LineAddress.  An address that is
// not understood (an empty -D among them) leaves the port with no line, so
// that opening it fails instead of reaching a device the user did not
// name.
void BindRunLine(const TransferSettings& Settings);

// Why the run's line could not be opened, as "<line address>: <reason>";
// empty when it did not fail.
std::string RunLineFailure(const TransferSettings& Settings);

// The run's line is gone for good and nothing it brought is left unread.
bool RunLineGone(const TransferSettings& Settings);

// Writes Line where a script reading standard error finds it, never on the
// line: standard error, or the console when standard error is the line.
void TellStandardError(std::string_view line);

// The console text went to the controlling terminal, and standard error is
// another file: a script that reads it sees nothing of the console.
bool StandardErrorMissesConsole();
