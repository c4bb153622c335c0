#include "frontend/activity_log.h"

#include <string>
#include <string_view>

#include "frontend/transfer_settings.h"
#include "platform/dos/dos_files.h"
#include "protocol/protocol_operations.h"

namespace {

constexpr std::string_view LogFileName = "Kestrix.LOG";

// The text between the protocol name and the path; empty for the events
// that write no line.
std::string_view EventText(uint8_t event) {
  switch (event) {
    case EventReceived: return " receive ";
    case EventReceiveAborted: return " receive aborted ";
    case EventReceiveSkipped: return " receive skipped ";
    case EventSent: return " transmit ";
    case EventTransmitAborted: return " transmit aborted ";
    case EventTransmitSkipped: return " transmit skipped ";
    default: return {};
  }
}

}  // namespace

void LogEvent(EngineRecord* Engine, uint8_t Event) {
  if (!RunSettings.LogActivity) return;
  // The log is opened and closed for every line, so it is complete on the
  // disk whenever the program stops.
  DosFile log;
  uint16_t error = DosOpenAppend(LogFileName, log);
  if (error == DosFileNotFound) error = DosCreate(LogFileName, log);
  if (error != DosOk) return;

  const String255 path = GetFilePath(Engine);
  const uint8_t type = GetProtocolType(Engine);
  const std::string_view text = EventText(Event);
  if (!text.empty()) {
    std::string line(type < ProtocolTypeCount ? ProtocolNames[type].view() : std::string_view());
    line += text;
    line += path.view();
    line += "\r\n";
    std::size_t written = 0;
    DosWrite(log, line.data(), line.size(), written);
  }
  // The engine has closed the file before it reports the abort.
  if (Event == EventReceiveAborted && type != Zmodem) DosDelete(path.view());
  DosClose(log);
}
