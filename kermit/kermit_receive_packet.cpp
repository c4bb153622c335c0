// Reading one packet: the wait for its MARK, its fields, its check and
// its data field decoded.

#include <cstring>

#include "kermit/kermit_packets.h"
#include "port/port_operations.h"
#include "protocol/protocol_record.h"
#include "support/status.h"

namespace {

// Characters that may come before a MARK before the wait gives up.
constexpr uint16_t GarbageLimit = 1024;

enum class Read { Char, Mark, Failed };

// Every character of a packet is printable 7-bit ASCII, except the data
// bytes an 8-bit line carries as they are.  On a line with parity the
// peer's characters arrive with the parity in the 8th bit, so it is taken
// off wherever it cannot be data (Strip): the MARK, LEN, SEQ, TYPE and
// the check, and the data fields that are printable text.
//
// One character of a packet.  Control characters never travel inside a
// packet, so a MARK there means the packet was cut short and a new one
// begins: reading starts over with it.
Read NextChar(PortRecord* Port, uint8_t& Ch, uint16_t Ticks, bool Strip) {
  ReadCharWait(Port, Ch, Ticks);
  if (LastStatus != StatusOk) return Read::Failed;
  if (Strip) Ch &= 0x7F;
  return Ch == KermitMark ? Read::Mark : Read::Char;
}

Read ReadChars(PortRecord* Port, uint8_t* Out, uint16_t Count, uint16_t Ticks, bool Strip) {
  for (uint16_t i = 0; i < Count; ++i) {
    Read r = NextChar(Port, Out[i], Ticks, Strip);
    if (r != Read::Char) return r;
  }
  return Read::Char;
}

// Waits for a MARK.  False with the status set when none came.
bool WaitForMark(PortRecord* Port, uint16_t Ticks) {
  uint16_t skipped = 0;
  for (;;) {
    uint8_t ch = 0;
    Read r = NextChar(Port, ch, Ticks, true);
    if (r == Read::Failed) return false;
    if (r == Read::Mark) return true;
    if (++skipped >= GarbageLimit) {
      PortError(Port, StatusGarbage);
      return false;
    }
  }
}

void Damaged(PortRecord* Port) { PortError(Port, StatusBlockCheckError + NonFatalOffset); }

// Reads the packet after its MARK into Incoming and the record; the
// status tells how it went.
void ReadPacket(KermitRecord* Engine, uint16_t Ticks) {
  PortRecord* port = Engine->Common->Port;
  uint8_t* chars = Engine->Incoming;
  uint8_t check[3];
  for (;;) {
    Read r = ReadChars(port, chars, 3, Ticks, true);
    if (r == Read::Failed) return;
    if (r == Read::Mark) continue;
    uint8_t type = chars[2];
    // A Send-Init is always checked with type '1', also when it comes
    // again after the exchange because its answer was lost.
    uint8_t checkType = type == 'S' ? '1' : CheckTypeInForce(Engine);
    uint8_t checkLength = CheckLength(checkType);
    uint16_t header = 3;
    int dataLength = UnChar(chars[0]) - 2 - checkLength;
    if (chars[0] == ToChar(0) && Engine->LongPackets) {
      // A long packet: its length follows in the extended header, which
      // has a check of its own, so that a damaged length is not waited
      // out character by character.
      header = KermitLongHeader;
      r = ReadChars(port, chars + 3, 3, Ticks, true);
      if (r == Read::Failed) return;
      if (r == Read::Mark) continue;
      if (HeaderCheck(chars) != chars[5]) {
        Damaged(port);
        return;
      }
      dataLength = UnChar(chars[3]) * 95 + UnChar(chars[4]) - checkLength;
      if (dataLength < 0 || dataLength > KermitLongestIncomingField) {
        Damaged(port);
        return;
      }
    } else if (chars[0] < ' ' + 2 + checkLength || chars[0] > ToChar(KermitLongestLen)) {
      Damaged(port);
      return;
    }
    Engine->DataLength = static_cast<uint16_t>(dataLength);
    Engine->ReceivedSeq = UnChar(chars[1]);
    Engine->PacketType = type;
    Engine->DecodePrefixes = type != 'S' && type != 'Y';
    // The parameters of a Send-Init and its answer are printable, and so
    // is every data field once an 8-bit prefix stands for the 8th bit.
    bool textOnly = !Engine->DecodePrefixes || Engine->EightBitPrefixing;
    uint8_t* data = chars + header;
    r = ReadChars(port, data, Engine->DataLength, Ticks, textOnly);
    if (r == Read::Char) r = ReadChars(port, check, checkLength, Ticks, true);
    if (r == Read::Failed) return;
    if (r == Read::Mark) continue;

    StartKermitCheck(Engine);
    UpdateKermitCheckFor(Engine, checkType, chars, static_cast<uint16_t>(header + dataLength));
    if (!ReceiveKermitCheck(Engine, checkType, check)) {
      Damaged(port);
      return;
    }
    Engine->ReceivedField = data;
    Engine->DecodedLength = 0;
    if (Engine->DecodePrefixes) {
      // A data field of runs may decode to more than PacketData holds;
      // its bytes are then decoded piece by piece as they are written.
      if (!DecodeDataField(Engine, data, Engine->DataLength) && type != 'D') {
        PortError(port, StatusModemError);
        return;
      }
    } else {
      std::memcpy(Engine->PacketData, data, Engine->DataLength);
      Engine->DecodedLength = Engine->DataLength;
    }
    break;
  }

  if (Engine->PacketType == 'Y' && !Engine->Negotiated) {
    Engine->Negotiated = true;
    uint8_t chkt = Engine->DecodedLength > ParamChkt ? Engine->PacketData[ParamChkt] : '1';
    Engine->LocalParams[ParamChkt] = AgreedCheckType(chkt);
  }
  uint8_t eol = 0;
  ReadCharWait(port, eol, Engine->PacketTimeout);
}

}  // namespace

void ReceivePacket(KermitRecord* Engine, uint16_t Ticks) {
  PortRecord* port = Engine->Common->Port;
  LastStatus = StatusOk;
  Engine->DecodedLength = 0;
  if (Engine->Aborted) {
    LastStatus = StatusCancelRequested;
  } else if (port->AbortHook()) {
    LastStatus = StatusUserAbort;
  } else if (WaitForMark(port, Ticks)) {
    ReadPacket(Engine, Ticks);
  }
  switch (LastStatus) {
    case StatusOk:
      break;
    case StatusTimeout:
      Engine->PacketType = 0;
      break;
    case StatusUserAbort:
      KermitAbort(Engine);
      Engine->PacketType = 'E';
      break;
    default:
      Engine->PacketType = 'E';
      break;
  }
}
