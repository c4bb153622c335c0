#pragma once
// The line that tells the user how each file of a transfer went, as the
// file ends: "DEMO.TXT: 91500 bytes in 8.0 s, 11410 CPS, 0 errors" (with
// ", aborted" when it was, and "NAME: skipped" for a file passed over).
// On a terminal it stays on the screen after the status window closes;
// when the screen is a file or a pipe it goes to standard error.

#include <cstdint>
#include <string>

#include "protocol/protocol_record.h"

// Puts the report behind the engine's log hook: the hook the row installed
// still runs first, for every event.
void AddFileReports(EngineRecord* Engine);

// The report of the file that ends with Event, or empty for the events
// that start a file.
std::string FileReportLine(EngineRecord* Engine, uint8_t Event);
