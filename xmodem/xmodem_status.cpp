// The status levels of the Xmodem family and the count of errors.

#include "protocol/protocol_operations.h"
#include "xmodem/xmodem_engine.h"

void BeginHandshakeStatus(XmodemRecord* Engine) {
  if (Engine->HandshakeStatusOpen) return;
  BeginStatus(Engine);
  Engine->HandshakeStatusOpen = true;
}

// Resets the handshake even with no level open; the flag keeps a repeated call from closing an
// outer level.
void EndHandshakeStatus(XmodemRecord* Engine) {
  ResetHandshake(Engine);
  if (!Engine->HandshakeStatusOpen) return;
  Engine->HandshakeStatusOpen = false;
  EndStatus(Engine);
}

// A depth already at or below Depth closes nothing.
void EndStatusTo(XmodemRecord* Engine, uint8_t Depth) {
  while (Engine->Common->StatusDepth > Depth) EndStatus(Engine);
}

// TransmitEot zeroes BlockErrors before testing it against the limit; TotalErrors is left running
// there.
void CountBlockError(XmodemRecord* Engine) {
  ProtocolRecord& p = *Engine->Common;
  ++p.BlockErrors;
  ++p.TotalErrors;
  ReportStatus(Engine, false, false);
}
