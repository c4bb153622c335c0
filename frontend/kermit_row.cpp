// The row of the Kermit engine, a batch engine: a receive takes the names
// the sender gives.

#include "frontend/driver_rows.h"
#include "frontend/row_settings.h"
#include "kermit/kermit_record.h"
#include "platform/screen/console.h"

namespace {

KermitRecord* AsKermit(EngineRecord* Engine) { return static_cast<KermitRecord*>(Engine); }

void Create(EngineRecord*& Engine, PortRecord* Port, const TransferSettings&) {
  KermitRecord* engine = nullptr;
  CreateKermit(engine, Port);
  Engine = engine;
}

void ApplySettings(EngineRecord* Engine, const TransferSettings&) {
  // A peer's 'X' packets go to the program's standard output: the screen.
  SetKermitTextHook(AsKermit(Engine), ConsoleWrite);
  InstallStatusWindow(Engine);
  RenameExistingFiles(Engine);
  InstallActivityLog(Engine);
}

void Transmit(EngineRecord* Engine) { KermitTransmit(AsKermit(Engine)); }
void Receive(EngineRecord* Engine) { KermitReceive(AsKermit(Engine)); }

void Destroy(EngineRecord*& Engine) {
  KermitRecord* engine = AsKermit(Engine);
  DestroyKermit(engine);
  Engine = engine;
}

}  // namespace

const DriverRow KermitRow = {
    // clang-format off
    Create,   ApplySettings, nullptr, Transmit, Receive, Destroy, false,
    "\r\nFailed to init Kermit ", "\r\nKermit transfer complete\r\n", "\r\nKermit transfer failed ",
    // clang-format on
};
