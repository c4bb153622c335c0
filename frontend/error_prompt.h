#pragma once
// The error prompt: the port's error hook.  An error reported while no
// engine is transferring (an engine's creation, or the ASCII engine, which
// leaves the port's ProtocolActive flag clear) is shown with its message
// on the bottom rows of the screen until the user presses a key.  Errors
// of a running engine show in the status window instead.

#include <cstdint>

// Port is the port the error was reported on (the hook's data); Code is
// left as it is.
void ShowPortError(void* Port, uint16_t& Code);
