// Putting packets on the line.  A packet is put together whole, padding to
// EOL, and queued with one PutBlock, so that it leaves in one piece and no
// character of it waits for the main line.

#include <cstring>

#include "kermit/kermit_packets.h"
#include "port/port_operations.h"
#include "protocol/protocol_record.h"
#include "support/path_helpers.h"
#include "support/status.h"

namespace {

// The data field of a name or a message: encoded, so that the peer's
// decoding gives the text back, and cut to what a packet of MAXL holds
// with the check in force.
void SetTextData(KermitRecord* Engine, std::string_view Text) {
  uint8_t check = CheckLength(CheckTypeInForce(Engine));
  EncodeText(Engine, Text, static_cast<uint16_t>(Engine->LocalParams[ParamMaxl] - 2 - check));
}

}  // namespace

void PutPacket(KermitRecord* Engine) {
  // The user's abort is seen before the packet goes: none goes out half.
  PortRecord* port = Engine->Common->Port;
  if (port->AbortHook()) {
    LastStatus = StatusUserAbort;
    KermitAbort(Engine);
    return;
  }
  uint16_t written = 0;
  PutBlock(port, Engine->Wire, Engine->WireLength, written);
  if (LastStatus == StatusOk && written < Engine->WireLength) PortError(port, StatusBufferFull);
}

void SendPacketHeader(KermitRecord* Engine, uint8_t Type, uint8_t Len) {
  StartKermitCheck(Engine);
  uint8_t* out = Engine->Wire + Engine->WireLength;
  out[0] = KermitMark;
  out[1] = ToChar(Len);
  out[2] = ToChar(static_cast<uint8_t>(Engine->Common->BlockNumber % 64));
  out[3] = Type;
  UpdateKermitCheck(Engine, out + 1, 3);
  Engine->WireLength = static_cast<uint16_t>(Engine->WireLength + 4);
  Engine->SentSeq = Engine->Common->BlockNumber;
}

void SendPacket(KermitRecord* Engine, uint8_t Type) {
  Engine->WireLength = 0;
  uint8_t npad = Engine->LocalParams[ParamNpad];
  if (npad > KermitMaxPadding) npad = KermitMaxPadding;
  for (uint8_t i = 0; i < npad; ++i) Engine->Wire[Engine->WireLength++] = Engine->LocalParams[ParamPadc];

  uint8_t checkLength = CheckLength(CheckTypeInForce(Engine));
  SendPacketHeader(Engine, Type, static_cast<uint8_t>(Engine->DataLength + 2 + checkLength));
  std::memcpy(Engine->Wire + Engine->WireLength, Engine->PacketData, Engine->DataLength);
  UpdateKermitCheck(Engine, Engine->PacketData, Engine->DataLength);
  Engine->WireLength = static_cast<uint16_t>(Engine->WireLength + Engine->DataLength);
  SendKermitCheck(Engine);
  Engine->Wire[Engine->WireLength++] = Engine->LocalParams[ParamEol];
  PutPacket(Engine);
}

void SendAck(KermitRecord* Engine) {
  Engine->DataLength = 0;
  SendPacket(Engine, 'Y');
  Engine->Resending = false;
}

void SendNak(KermitRecord* Engine) {
  Engine->DataLength = 0;
  SendPacket(Engine, 'N');
}

void SendFilePacket(KermitRecord* Engine) {
  // The peer gets the file's name without this side's drive and
  // directories, which name nothing on its side: a receiver that takes the
  // whole text would create a file called "C:\DIR\NAME.EXT".
  SetTextData(Engine, NamePart(Engine->Common->FilePath.view()).view());
  SendPacket(Engine, 'F');
}

void SendErrorPacket(KermitRecord* Engine, std::string_view Text) {
  ProtocolRecord& p = *Engine->Common;
  p.BlockNumber = static_cast<uint16_t>((p.BlockNumber + 1) % 64);
  SetTextData(Engine, Text);
  SendPacket(Engine, 'E');
}
