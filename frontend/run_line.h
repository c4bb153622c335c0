#pragma once
// The host line behind the run's COM port, from -D: bound before the port
// is opened.  Without -D, COM1 to COM4 are the host's /dev/ttyS0 to
// /dev/ttyS3.

#include "frontend/transfer_settings.h"

// Binds the selected COM port to Settings.LineAddress.  An address that is not
// understood leaves the port with no line, so that opening it fails
// instead of reaching a device the user did not name.  When the line is
// standard input and output, the keyboard and the screen move to the
// controlling terminal, if any, and never use the line.
void BindRunLine(const TransferSettings& Settings);
