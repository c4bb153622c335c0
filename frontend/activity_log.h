#pragma once
// The activity log: with LOG on, one line in "Kestrix.LOG" in the current
// directory for every file that was sent, received, skipped or aborted,
// its name shown with control characters made visible, and the removal of
// a file whose receive was aborted when the receive created it (a Zmodem
// file is kept, for a later transfer to resume).  This is the LogHook the
// front end installs on every engine.

#include <cstdint>

#include "protocol/protocol_record.h"

void LogEvent(EngineRecord* Engine, uint8_t Event);
