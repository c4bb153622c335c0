// The row of the Xmodem family: Xmodem (128-byte blocks), Xmodem1K
// (1024-byte blocks) and Xmodem1KG (1024-byte blocks, streamed).

#include "frontend/driver_rows.h"
#include "frontend/row_settings.h"
#include "xmodem/xmodem_record.h"

namespace {

// The cast is unchecked: Engine must come from this row's Create.
XmodemRecord* AsXmodem(EngineRecord* Engine) { return static_cast<XmodemRecord*>(Engine); }

void Create(EngineRecord*& Engine, PortRecord* Port, const TransferSettings& Settings) {
  XmodemRecord* engine = nullptr;
  // The two flags choose the variant: Xmodem1K gives true, false; Xmodem1KG gives false, true;
  // plain Xmodem gives false, false. Failure is reported through LastStatus, which RunTransfer
  // tests next.
  CreateXmodem(engine, Port, Settings.Protocol == Xmodem1K, Settings.Protocol == Xmodem1KG);
  Engine = engine;
}

void ApplySettings(EngineRecord* Engine, const TransferSettings&) {
  SetReplyWait(AsXmodem(Engine), DriverReplyTicks);
  ApplyDriverHandshake(Engine);
  InstallStatusWindow(Engine);
  RenameExistingFiles(Engine);
  InstallActivityLog(Engine);
}

void Transmit(EngineRecord* Engine) { XmodemTransmit(AsXmodem(Engine)); }
void Receive(EngineRecord* Engine) { XmodemReceive(AsXmodem(Engine)); }

void Destroy(EngineRecord*& Engine) {
  XmodemRecord* engine = AsXmodem(Engine);
  DestroyXmodem(engine);
  // Hands back whatever DestroyXmodem left in the local pointer, since the caller's pointer has
  // the base type.
  Engine = engine;
}

}  // namespace

// The true marks a single-file protocol, so RunTransfer also passes on the receive target's name.
const DriverRow XmodemRow = {
    // clang-format off
    Create,   ApplySettings, nullptr, Transmit, Receive, Destroy, true,
    "\r\nFailed initializing Xmodem ", "\r\nTransfer complete\r\n", "\r\nTransfer failed ",
    // clang-format on
};
