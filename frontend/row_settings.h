#pragma once
// The settings every row of the engine table gives its engine, each row
// in its own order: the front end's status and log hooks, the handshake
// and the rule for received files whose name exists.

#include "protocol/protocol_record.h"

// Ten seconds, for a reply and for each handshake attempt.
constexpr uint16_t DriverReplyTicks = 182;
constexpr uint16_t DriverHandshakeTries = 5;

void InstallStatusWindow(EngineRecord* Engine);   // ShowStatusWindow
void InstallActivityLog(EngineRecord* Engine);    // LogEvent
void ApplyDriverHandshake(EngineRecord* Engine);  // 182 ticks, 5 attempts
void RenameExistingFiles(EngineRecord* Engine);   // RenameIncoming
