// The row of the ASCII engine, a single-file engine: a text is sent with a
// pause of 100 ms after each line, and a capture goes into the file named.

#include "ascii/ascii_record.h"
#include "frontend/driver_rows.h"
#include "frontend/row_settings.h"

namespace {

constexpr uint16_t CharPauseMs = 0;
constexpr uint16_t LinePauseMs = 100;

AsciiRecord* AsAscii(EngineRecord* Engine) { return static_cast<AsciiRecord*>(Engine); }

void Create(EngineRecord*& Engine, PortRecord* Port, const TransferSettings&) {
  AsciiRecord* engine = nullptr;
  CreateAscii(engine, Port);
  Engine = engine;
}

void ApplySettings(EngineRecord* Engine, const TransferSettings&) {
  InstallStatusWindow(Engine);
  RenameExistingFiles(Engine);
  InstallActivityLog(Engine);
}

void PrepareTransmit(EngineRecord* Engine) { SetAsciiPacing(AsAscii(Engine), CharPauseMs, LinePauseMs); }

void Transmit(EngineRecord* Engine) { AsciiTransmit(AsAscii(Engine)); }
void Receive(EngineRecord* Engine) { AsciiReceive(AsAscii(Engine)); }

void Destroy(EngineRecord*& Engine) {
  AsciiRecord* engine = AsAscii(Engine);
  DestroyAscii(engine);
  Engine = engine;
}

}  // namespace

const DriverRow AsciiRow = {
    // clang-format off
    Create,   ApplySettings, PrepareTransmit, Transmit, Receive, Destroy, true,
    "\r\nFailed initializing AsciiProtocol", "\r\nTransfer complete\r\n", "\r\nTransfer failed ",
    // clang-format on
};
