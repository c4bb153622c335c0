// The Send-Init exchange: the parameters this side offers, the packet that
// offers them, the acknowledgement that answers the peer's offer, and what
// is taken from the peer's values.

#include <cstring>

#include "kermit/kermit_packets.h"
#include "port/port_operations.h"
#include "protocol/protocol_record.h"

const uint8_t KermitStartParams[KermitParamCount] = {
    80,    // MAXL
    5,     // TIME
    0,     // NPAD
    0,     // PADC
    0x0D,  // EOL
    '#',   // QCTL
    'Y',   // QBIN: agree if the peer asks, ask nothing
    '3',   // CHKT: the 16-bit CRC; a one-character sum lets about one
           // damaged packet in 64 through.  The peer's answer decides.
    '~',   // REPT
    0,     // CAPAS: no long packets, windows or attributes
    0, 0, 0, 0, 0, 0};

namespace {

// A field on the wire: numbers as tochar, the padding character as ctl,
// the prefix and check-type characters as they are.
uint8_t WireForm(int Field, uint8_t Value) {
  switch (Field) {
    case ParamPadc:
      return Ctl(Value);
    case ParamQctl:
    case ParamQbin:
    case ParamChkt:
    case ParamRept:
      return Value;
    default:
      return ToChar(Value);
  }
}

// Puts the first Count Send-Init fields into PacketData.
void PutParams(KermitRecord* Engine, uint16_t Count) {
  for (uint16_t i = 0; i < Count; ++i)
    Engine->PacketData[i] = WireForm(i, Engine->LocalParams[i]);
  Engine->DataLength = Count;
}

// A character that can serve as a prefix.
bool IsPrefixChar(uint8_t C) { return (C >= 33 && C <= 62) || (C >= 96 && C <= 126); }

}  // namespace

void SendInitPacket(KermitRecord* Engine) {
  PutParams(Engine, 11);
  SendPacket(Engine, 'S');
  // Answers to an earlier Send-Init (or the peer's NAKs while it waited)
  // must not be taken for the answer to this one.
  ClearInput(Engine->Common->Port);
}

void SendInitAck(KermitRecord* Engine) {
  PutParams(Engine, 12);
  // The answer to a Send-Init is checked as the Send-Init was, with type
  // '1', also when it goes out again after the exchange.
  Engine->Negotiated = false;
  SendPacket(Engine, 'Y');
  Engine->Negotiated = true;
}

uint8_t AgreedCheckType(uint8_t Chkt) {
  // A type this side does not compute falls back to '1', which every
  // Kermit speaks.
  return (Chkt == '1' || Chkt == '2' || Chkt == '3') ? Chkt : '1';
}

void ProcessRemoteParams(KermitRecord* Engine) {
  // Fields the peer leaves out mean what the Kermit protocol says they
  // mean: no 8-bit prefix and no repeat counts offered, check type '1'.
  for (int i = 0; i < KermitParamCount; ++i)
    Engine->RemoteParams[i] = WireForm(i, KermitStartParams[i]);
  Engine->RemoteParams[ParamQbin] = 'N';
  Engine->RemoteParams[ParamChkt] = '1';
  Engine->RemoteParams[ParamRept] = ' ';
  uint16_t n = Engine->DecodedLength < KermitParamCount ? Engine->DecodedLength
                                                         : KermitParamCount;
  std::memcpy(Engine->RemoteParams, Engine->PacketData, n);

  Engine->RepeatPrefixing = Engine->RemoteParams[ParamRept] == Engine->LocalParams[ParamRept];
  // This side's QBIN is 'Y', which names no prefix but agrees to the
  // peer's: the side that names the character chooses it, in both
  // directions.  A peer's 'Y' or 'N' leaves 8-bit bytes unprefixed.
  uint8_t remoteQbin = Engine->RemoteParams[ParamQbin];
  Engine->EightBitPrefixing = IsPrefixChar(remoteQbin);
  Engine->EightBitPrefix = Engine->EightBitPrefixing ? remoteQbin : 0;
  Engine->LocalParams[ParamChkt] = AgreedCheckType(Engine->RemoteParams[ParamChkt]);

  ProtocolRecord& p = *Engine->Common;
  // The status window names the check in force.
  switch (Engine->LocalParams[ParamChkt]) {
    case '2': p.BlockCheck = Checksum2; break;
    case '3': p.BlockCheck = CrcKermit; break;
    default: p.BlockCheck = Checksum; break;
  }
  p.BlockLength = Engine->LocalParams[ParamMaxl];
  Engine->PacketTimeout = static_cast<uint16_t>(Engine->LocalParams[ParamTime] * 18);
}
