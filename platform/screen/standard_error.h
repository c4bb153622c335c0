#pragma once
// Standard error, for the lines a script reads whatever the screen does:
// why a line failed to open, and the result line when the screen is
// elsewhere.

#include <string_view>

// Writes Text and a line break to standard error.
void WriteStandardError(std::string_view text);

// Standard error is open on the same file as standard input or output:
// when those are the serial line, writing there would reach the peer.
bool StandardErrorIsLine();

// Standard error is the terminal that controls this process.
bool StandardErrorIsControllingTerminal();
