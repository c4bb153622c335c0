// Ending a transfer from this side: the end-of-file packet that asks the
// peer to discard the file in hand, and the user's abort built on it.

#include "kermit/kermit_packets.h"
#include "port/port_operations.h"
#include "protocol/protocol_operations.h"
#include "support/status.h"

void KermitCancel(KermitRecord* Engine) {
  // The discard packet is itself sent with SendPacket, which may meet the
  // abort again: that must not start a second cancel.
  if (Engine->Cancelling) return;
  Engine->Cancelling = true;
  ProtocolRecord& p = *Engine->Common;
  p.BlockNumber = static_cast<uint16_t>((p.BlockNumber + 1) % 64);
  Engine->PacketData[0] = 'D';
  Engine->DataLength = 1;
  SendPacket(Engine, 'Z');
  Engine->Cancelling = false;
}

void KermitAbort(KermitRecord* Engine) {
  // The abort may be seen while a packet is sent, with a read still to
  // come in the state: that read must end the state as well.
  Engine->Aborted = true;
  uint16_t kept = LastStatus;
  KermitCancel(Engine);
  PortError(Engine->Common->Port, StatusCancelRequested);
  ReportStatus(Engine, false, false);
  if (kept != StatusUserAbort) LastStatus = kept;
}
