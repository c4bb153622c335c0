// The row of the Zmodem engine, with its file management: AO overwrites
// every existing file, ON only with a newer one (ON wins when both are
// given), and crash recovery is asked for in every run.  The engine keeps
// its own rule for existing files, so no ExistingFileAction is set.

#include "frontend/driver_rows.h"
#include "frontend/row_settings.h"
#include "zmodem/zmodem_record.h"

namespace {

ZmodemRecord* AsZmodem(EngineRecord* Engine) { return static_cast<ZmodemRecord*>(Engine); }

void Create(EngineRecord*& Engine, PortRecord* Port, const TransferSettings&) {
  ZmodemRecord* engine = nullptr;
  CreateZmodem(engine, Port);
  Engine = engine;
}

void ApplySettings(EngineRecord* Engine, const TransferSettings& Settings) {
  InstallStatusWindow(Engine);
  ApplyDriverHandshake(Engine);
  InstallActivityLog(Engine);
  if (Settings.AlwaysOverwrite) SetFileManagement(AsZmodem(Engine), true, false, ZMCLOB);
  if (Settings.OverwriteNewer) SetFileManagement(AsZmodem(Engine), true, false, ZMNEWL);
  if (Settings.ZmodemResume) SetResume(AsZmodem(Engine), true);
}

void Transmit(EngineRecord* Engine) { ZmodemTransmit(AsZmodem(Engine)); }
void Receive(EngineRecord* Engine) { ZmodemReceive(AsZmodem(Engine)); }

void Destroy(EngineRecord*& Engine) {
  ZmodemRecord* engine = AsZmodem(Engine);
  DestroyZmodem(engine);
  Engine = engine;
}

}  // namespace

const DriverRow ZmodemRow = {
    // clang-format off
    Create,   ApplySettings, nullptr, Transmit, Receive, Destroy, false,
    "\r\nFailed to init Zmodem ", "\r\nZmodem transfer complete\r\n", "\r\nZmodem transfer failed ",
    // clang-format on
};
