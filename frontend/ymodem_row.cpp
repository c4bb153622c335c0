// The row of the Ymodem batch engines: Ymodem and YmodemG (streamed), both
// in 1024-byte blocks.

#include "frontend/driver_rows.h"
#include "frontend/row_settings.h"
#include "xmodem/ymodem_record.h"

namespace {

// Ymodem engines share the XmodemRecord type, so the cast cannot tell them from Xmodem ones; they
// must still go to the Ymodem functions.
XmodemRecord* AsYmodem(EngineRecord* Engine) { return static_cast<XmodemRecord*>(Engine); }

void Create(EngineRecord*& Engine, PortRecord* Port, const TransferSettings& Settings) {
  XmodemRecord* engine = nullptr;
  // Only the last flag depends on the protocol: true for YmodemG, false for Ymodem. The local
  // pointer is needed because a reference to a base pointer cannot bind to a derived one.
  CreateYmodem(engine, Port, true, Settings.Protocol == YmodemG);
  Engine = engine;
}

void ApplySettings(EngineRecord* Engine, const TransferSettings&) {
  InstallStatusWindow(Engine);
  SetReplyWait(AsYmodem(Engine), DriverReplyTicks);
  ApplyDriverHandshake(Engine);
  RenameExistingFiles(Engine);
  InstallActivityLog(Engine);
}

void Transmit(EngineRecord* Engine) { YmodemTransmit(AsYmodem(Engine)); }
void Receive(EngineRecord* Engine) { YmodemReceive(AsYmodem(Engine)); }

void Destroy(EngineRecord*& Engine) {
  XmodemRecord* engine = AsYmodem(Engine);
  DestroyYmodem(engine);
  Engine = engine;
}

}  // namespace

// With false here RunTransfer sets only the receive directory, not an incoming name.
const DriverRow YmodemRow = {
    // clang-format off
    Create,   ApplySettings, nullptr, Transmit, Receive, Destroy, false,
    "\r\nFailed to init Ymodem ", "\r\nYmodem transfer complete\r\n", "\r\nYmodem transfer failed ",
    // clang-format on
};
