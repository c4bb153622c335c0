/*
 * Holds the small setters that engine rows call while applying their settings, so that a hook or
 * rule is chosen in one place.
 */
#include "frontend/row_settings.h"

#include "frontend/activity_log.h"
#include "frontend/status_window.h"
#include "protocol/protocol_operations.h"
#include "support/timers.h"

// Ties the header's constant to the ten seconds that ApplyDriverHandshake converts itself; the two
// have to change together.
static_assert(DriverReplyTicks == 182);  // SecondsToTicks(10)

void InstallStatusWindow(EngineRecord* Engine) { SetStatusHook(Engine, ShowStatusWindow); }

void InstallActivityLog(EngineRecord* Engine) { SetLogHook(Engine, LogEvent); }

void ApplyDriverHandshake(EngineRecord* Engine) {
  SetHandshake(Engine, static_cast<uint16_t>(SecondsToTicks(10)), DriverHandshakeTries);
}

void RenameExistingFiles(EngineRecord* Engine) { SetExistingFileAction(Engine, RenameIncoming); }
