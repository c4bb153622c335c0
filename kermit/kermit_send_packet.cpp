// Putting packets on the line.  A packet is put together whole, padding to
// EOL, and queued as soon as the transmit buffer has room for it, so that
// it leaves in one piece and no character of it waits for the main line.
// A long packet may be longer than the buffer: it goes in pieces, each
// queued when there is room for it.

#include <cstring>

#include "kermit/kermit_packets.h"
#include "port/port_operations.h"
#include "protocol/protocol_operations.h"
#include "protocol/protocol_record.h"
#include "support/path_helpers.h"
#include "support/status.h"
#include "support/timers.h"

namespace {

// The most of a packet queued at once: a short packet always goes whole.
constexpr uint16_t LongestPiece = 1024;

// The data field of a name or a message: encoded, so that the peer's
// decoding gives the text back, and cut to what a short packet holds
// with the check in force.
void SetTextData(KermitRecord* Engine, std::string_view Text) {
  uint8_t check = CheckLength(CheckTypeInForce(Engine));
  EncodeText(Engine, Text, static_cast<uint16_t>(Engine->ShortLength - 2 - check));
}

// The header of a packet whose LEN cannot count it: LEN 0, SEQ, TYPE, the
// count of the data field and check in two base-95 digits, and a
// one-character check of these five.
void SendLongHeader(KermitRecord* Engine, uint8_t Type, uint16_t Count) {
  StartKermitCheck(Engine);
  uint8_t* out = Engine->Wire + Engine->WireLength;
  out[0] = KermitMark;
  out[1] = ToChar(0);
  out[2] = ToChar(static_cast<uint8_t>(Engine->Common->BlockNumber % 64));
  out[3] = Type;
  out[4] = ToChar(static_cast<uint8_t>(Count / 95));
  out[5] = ToChar(static_cast<uint8_t>(Count % 95));
  out[6] = HeaderCheck(out + 1);
  UpdateKermitCheck(Engine, out + 1, KermitLongHeader);
  Engine->WireLength = static_cast<uint16_t>(Engine->WireLength + 1 + KermitLongHeader);
  Engine->SentSeq = Engine->Common->BlockNumber;
}

}  // namespace

uint8_t HeaderCheck(const uint8_t* Fields) {
  uint8_t s = 0;
  for (int i = 0; i < KermitLongHeader - 1; ++i) s = static_cast<uint8_t>(s + Fields[i]);
  return ToChar(static_cast<uint8_t>((s + (s >> 6)) & 63));
}

void PutPacket(KermitRecord* Engine) {
  // The user's abort is seen before the packet goes: none goes out half.
  PortRecord* port = Engine->Common->Port;
  if (port->AbortHook()) {
    LastStatus = StatusUserAbort;
    KermitAbort(Engine);
    return;
  }
  LastStatus = StatusOk;
  Engine->PutAt = ElapsedTicks(Engine->Clock);
  for (uint16_t sent = 0; sent < Engine->WireLength;) {
    uint16_t piece = static_cast<uint16_t>(Engine->WireLength - sent);
    if (piece > LongestPiece) piece = LongestPiece;
    if (!WaitForTransmitSpace(Engine, piece, Engine->Common->OutputWaitTicks)) {
      if (LastStatus == StatusUserAbort) {
        KermitAbort(Engine);
      } else {
        LastStatus = StatusOk;
        PortError(port, StatusBufferFull);
      }
      return;
    }
    uint16_t written = 0;
    PutBlock(port, Engine->Wire + sent, piece, written);
    if (LastStatus != StatusOk) return;
    if (written < piece) {
      PortError(port, StatusBufferFull);
      return;
    }
    sent = static_cast<uint16_t>(sent + piece);
  }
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
  uint16_t len = static_cast<uint16_t>(Engine->DataLength + 2 + checkLength);
  // A packet longer than the peer's MAXL takes the long header, which
  // also counts lengths past 94.
  if (Engine->SendLong && len > Engine->ShortLength)
    SendLongHeader(Engine, Type, static_cast<uint16_t>(Engine->DataLength + checkLength));
  else
    SendPacketHeader(Engine, Type, static_cast<uint8_t>(len));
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
