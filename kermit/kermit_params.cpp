// The Send-Init exchange: the parameters this side offers, the packet that
// offers them, the acknowledgement that answers the peer's offer, and what
// is taken from the peer's values.

#include <cstring>

#include "kermit/kermit_packets.h"
#include "port/port_operations.h"
#include "protocol/protocol_record.h"

const uint8_t KermitStartParams[KermitParamCount] = {80,    // MAXL
                                                     5,     // TIME
                                                     0,     // NPAD
                                                     0,     // PADC
                                                     0x0D,  // EOL
                                                     '#',   // QCTL
                                                     'Y',   // QBIN: agree if the peer asks, ask nothing
                                                     '3',   // CHKT: the 16-bit CRC; a one-character sum lets about one
                                                            // damaged packet in 64 through.  The peer's answer decides.
                                                     '~',   // REPT
                                                     CapasLongPackets | CapasWindows,  // CAPAS: no attributes
                                                     KermitLargestWindow,              // WINDO
                                                     KermitLongPacketLength / 95,      // MAXLX1
                                                     KermitLongPacketLength % 95,      // MAXLX2
                                                     0, 0, 0};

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
  for (uint16_t i = 0; i < Count; ++i) Engine->PacketData[i] = WireForm(i, Engine->LocalParams[i]);
  Engine->DataLength = Count;
}

// A character that can serve as a prefix.
bool IsPrefixChar(uint8_t C) { return (C >= 33 && C <= 62) || (C >= 96 && C <= 126); }

// The Kermit protocol's values for a MAXL and a long length that the
// peer leaves out, and the shortest MAXL a packet of one prefixed byte
// and a CRC fits in: a smaller one is no usable value.
constexpr uint8_t DefaultMaxl = 80;
constexpr uint16_t DefaultLongLength = 500;
constexpr uint8_t ShortestMaxl = 10;

// The peer's field at Index as a number; 0 when it sent none.
uint16_t RemoteNumber(const KermitRecord* Engine, int Index, uint16_t Received) {
  return Index < Received ? UnChar(Engine->RemoteParams[Index]) : 0;
}

// What both sides offer beyond the basic protocol, and the lengths and
// window in force.  The peer's values cap this side's.  Long packets go
// only with the CRC: a one-character sum lets too much damage through
// in thousands of characters.  What is agreed goes back into LocalParams
// for the answer to a Send-Init, which tells the peer.
void AgreeExtensions(KermitRecord* Engine, uint16_t Received) {
  uint8_t* local = Engine->LocalParams;
  uint16_t maxl = RemoteNumber(Engine, ParamMaxl, Received);
  if (maxl < ShortestMaxl) maxl = DefaultMaxl;
  if (maxl > local[ParamMaxl]) maxl = local[ParamMaxl];

  // Further capability bytes, each saying whether another follows, come
  // before WINDO and the long length.
  int capas = ParamCapas;
  while (capas + 1 < KermitParamCount && (RemoteNumber(Engine, capas, Received) & CapasMore) != 0) ++capas;
  const int shift = capas - ParamCapas;
  uint8_t both = static_cast<uint8_t>(RemoteNumber(Engine, ParamCapas, Received) & local[ParamCapas] &
                                      (CapasLongPackets | CapasWindows));
  if (local[ParamChkt] != '3') both = static_cast<uint8_t>(both & ~CapasLongPackets);

  uint16_t window = RemoteNumber(Engine, ParamWindo + shift, Received);
  if (window > KermitLargestWindow) window = KermitLargestWindow;
  if ((both & CapasWindows) == 0 || window < 2) {
    both = static_cast<uint8_t>(both & ~CapasWindows);
    window = 1;
  }
  uint16_t longLength = 0;
  if ((both & CapasLongPackets) != 0) {
    longLength = static_cast<uint16_t>(RemoteNumber(Engine, ParamMaxlx1 + shift, Received) * 95 +
                                       RemoteNumber(Engine, ParamMaxlx2 + shift, Received));
    if (longLength == 0) longLength = DefaultLongLength;
    if (longLength > KermitLongPacketLength) longLength = KermitLongPacketLength;
    // A long length no longer than a short packet gains nothing.
    if (longLength <= KermitLongestLen) both = static_cast<uint8_t>(both & ~CapasLongPackets);
  }

  Engine->LongPackets = (both & CapasLongPackets) != 0;
  Engine->SendLong = Engine->LongPackets;
  Engine->ShortLength = static_cast<uint8_t>(maxl);
  Engine->AgreedLength = Engine->SendLong ? longLength : maxl;
  Engine->WindowSize = static_cast<uint8_t>(window);
  // With a window, long packets start at a short packet's length and grow
  // as they get through (AdaptPacketLength): on a noisy line the first
  // window full must not be of packets that hardly ever arrive whole, and
  // the window keeps the line busy while they grow.  With one packet in
  // flight each short one costs a round trip, so they start long and
  // shrink only when they are damaged.
  Engine->SendLength = window > 1 ? maxl : Engine->AgreedLength;
  local[ParamCapas] = both;
  local[ParamWindo] = static_cast<uint8_t>(window > 1 ? window : 0);
  if (!Engine->LongPackets) {
    local[ParamMaxlx1] = 0;
    local[ParamMaxlx2] = 0;
  }
}

}  // namespace

void SendInitPacket(KermitRecord* Engine) {
  PutParams(Engine, ParamMaxlx2 + 1);
  SendPacket(Engine, 'S');
  // Answers to an earlier Send-Init (or the peer's NAKs while it waited)
  // must not be taken for the answer to this one.
  ClearInput(Engine->Common->Port);
}

void SendInitAck(KermitRecord* Engine) {
  // The long length goes only when long packets were agreed: to a peer
  // that offered nothing the answer is the basic one.
  PutParams(Engine, Engine->LongPackets ? ParamMaxlx2 + 1 : ParamMaxlx1 + 1);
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
  for (int i = 0; i < KermitParamCount; ++i) Engine->RemoteParams[i] = WireForm(i, KermitStartParams[i]);
  Engine->RemoteParams[ParamQbin] = 'N';
  Engine->RemoteParams[ParamChkt] = '1';
  Engine->RemoteParams[ParamRept] = ' ';
  uint16_t n = Engine->DecodedLength < KermitParamCount ? Engine->DecodedLength : KermitParamCount;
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
    // clang-format off
    case '2': p.BlockCheck = Checksum2; break;
    case '3': p.BlockCheck = CrcKermit; break;
    default: p.BlockCheck = Checksum; break;
      // clang-format on
  }
  AgreeExtensions(Engine, n);
  // The status window shows the packet length in use: a sender's grows
  // to the agreed one, a receiver's is what it may be sent.
  p.BlockLength = Engine->LongPackets ? Engine->AgreedLength : Engine->SendLength;
  // The peer's TIME says how long it wants to be waited for.
  uint16_t seconds = RemoteNumber(Engine, ParamTime, n);
  if (seconds == 0) seconds = Engine->LocalParams[ParamTime];
  Engine->PacketTimeout = static_cast<uint16_t>(seconds * 18);
}
