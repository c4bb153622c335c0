#pragma once
// The command line: arguments to RunSettings, the usage text, and the
// fatal stop with its message and exit code.

#include <cstdint>
#include <string_view>

#include "frontend/transfer_settings.h"

// Resets RunSettings to the defaults and fills it from the program's
// arguments; shows the usage text or stops the program on a bad argument.
void ParseCommandLine();

// Clears the screen, prints the usage text and ends with exit code 0.
[[noreturn]] void ShowUsage();

// --help and -h: the usage text, without clearing the screen, then the
// switches and lines of this system; ends with exit code 0.
[[noreturn]] void ShowHelp();

// --version: the program's name and version; ends with exit code 0.
[[noreturn]] void ShowVersion();

// Closes the run's port when one is open, prints Message, then Code in
// decimal unless it is 0, ends the line and ends with exit code Code.
[[noreturn]] void FatalError(uint8_t Code, std::string_view Message);

// Set by the transfer driver while the run's port is open: FatalError calls
// it before printing so that the port is given back first.
extern void (*CloseRunPortHook)();
