/*
 * Carries one Zmodem transfer from the settings to the printed result. RunZmodemRow owns the
 * engine from creation to destruction and has ApplyZmodemSettings configure it before the transfer
 * starts. The outcome travels in the shared LastStatus, so it is saved around steps that could
 * overwrite it.
 */
#include "zmodem/zmodem_driver_row.h"

#include <string>

#include "platform/screen/console.h"
#include "protocol/file_selection.h"
#include "protocol/protocol_operations.h"
#include "support/status.h"
#include "support/timers.h"
#include "zmodem/zmodem_record.h"

namespace {

void PrintStatusLine(std::string_view Text) {
  // Taken before any output, so neither the number printed nor the caller's LastStatus depends on
  // what ConsoleWrite does to it.
  uint16_t status = LastStatus;
  ConsoleWrite(Text);
  ConsoleWrite(std::to_string(status));
  ConsoleWrite("\r\n");
  LastStatus = status;
}

}  // namespace

void ApplyZmodemSettings(ZmodemRecord* Engine, const TransferSettings& Settings,
                         StatusHookProc StatusHook, LogHookProc LogHook) {
  AddProtocolOptions(Engine, 0);
  SetStatusHook(Engine, StatusHook);
  SetHandshake(Engine, static_cast<uint16_t>(SecondsToTicks(10)), 5);
  SetLogHook(Engine, LogHook);
  if (Settings.AlwaysOverwrite) SetFileManagement(Engine, true, false, ZMCLOB);
  if (Settings.OverwriteNewer) SetFileManagement(Engine, true, false, ZMNEWL);
  if (Settings.ZmodemResume) SetResume(Engine, true);
}

void RunZmodemRow(const TransferSettings& Settings, PortRecord* Port, StatusHookProc StatusHook,
                  LogHookProc LogHook, std::string_view ReceiveDirectory) {
  ZmodemRecord* engine = nullptr;
  CreateZmodem(engine, Port);
  // A failed creation ends here, with no settings applied and no destroy call.
  if (LastStatus != StatusOk) {
    PrintStatusLine(ZmodemCreateFailureText);
    return;
  }
  ApplyZmodemSettings(engine, Settings, StatusHook, LogHook);
  // Any direction other than Transmit receives.
  if (Settings.Direction == TransferDirection::Transmit) {
    SetSearchMask(engine, Settings.FileName.view());
    ZmodemTransmit(engine);
  } else {
    SetReceiveDirectory(engine, ReceiveDirectory);
    ZmodemReceive(engine);
  }
  // Destroying the engine could change LastStatus, and the result line must show the transfer's
  // own status.
  uint16_t status = LastStatus;
  DestroyZmodem(engine);
  LastStatus = status;
  if (LastStatus == StatusOk) {
    ConsoleWrite(ZmodemSuccessText);
  } else {
    PrintStatusLine(ZmodemFailureText);
  }
}
