/*
 * Puts a reporting hook in the place of the engine's log hook. AddFileReports saves the hook it
 * finds, and LogAndReport calls that one before it builds and prints the line. The row's settings
 * must therefore be applied first, or their SetLogHook would displace the report.
 */
#include "frontend/file_report.h"

#include <cstdio>

#include "frontend/status_window.h"
#include "platform/screen/console.h"
#include "protocol/protocol_operations.h"
#include "support/string_helpers.h"
#include "support/timers.h"

namespace {

// The log hook the row installed; one engine runs at a time.
LogHookProc RowLogHook = nullptr;

void LogAndReport(EngineRecord* Engine, uint8_t Event) {
  if (RowLogHook != nullptr) RowLogHook(Engine, Event);
  const std::string line = FileReportLine(Engine, Event);
  if (!line.empty()) ConsoleReportLine(line);
}

}  // namespace

void AddFileReports(EngineRecord* Engine) {
  // Saved before SetLogHook replaces it, and once per engine: a second call would save
  // LogAndReport itself, which would then call itself without end.
  RowLogHook = Engine->Common->LogHook;
  SetLogHook(Engine, LogAndReport);
}

std::string FileReportLine(EngineRecord* Engine, uint8_t Event) {
  const bool skipped = Event == EventReceiveSkipped || Event == EventTransmitSkipped;
  const bool aborted = Event == EventReceiveAborted || Event == EventTransmitAborted;
  if (!skipped && !aborted && Event != EventReceived && Event != EventSent) return std::string();
  std::string line(UpperCase(GetFileName(Engine)).view());
  line += ": ";
  if (skipped) return line + "skipped";
  const int32_t elapsed = GetElapsedTicks(Engine);
  const int32_t bytesDone = GetBytesDone(Engine);
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.1f", elapsed / TicksPerSecond);
  line += std::to_string(bytesDone) + " bytes in " + seconds + " s, ";
  // The rate counts only the bytes past the initial offset: 91500 bytes done from offset 50000 in
  // ten seconds give 4150 CPS, though the line still says 91500 bytes.
  line += std::to_string(static_cast<int64_t>(CharactersPerSecond(bytesDone, GetInitialOffset(Engine), elapsed)));
  line += " CPS, " + std::to_string(GetTotalErrors(Engine)) + " errors";
  if (aborted) line += ", aborted";
  return line;
}
