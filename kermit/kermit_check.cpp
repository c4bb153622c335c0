// The three Kermit block checks: a one-character and a two-character
// arithmetic sum, and a three-character CRC, all over LEN, SEQ, TYPE and
// the data field as they travel.

#include "kermit/kermit_packets.h"
#include "protocol/protocol_record.h"
#include "support/checksums.h"

namespace {

// The check characters of Type from the accumulated values; their number.
uint8_t CheckCharacters(const KermitRecord* Engine, uint8_t Type, uint8_t Out[3]) {
  uint16_t sum = static_cast<uint16_t>(Engine->Common->CheckValue);
  switch (Type) {
    case '1': {
      uint8_t s = static_cast<uint8_t>(sum);
      Out[0] = ToChar(static_cast<uint8_t>((s + (s >> 6)) & 63));
      return 1;
    }
    case '2':
      Out[0] = ToChar(static_cast<uint8_t>((sum >> 6) & 63));
      Out[1] = ToChar(static_cast<uint8_t>(sum & 63));
      return 2;
    case '3': {
      uint16_t c = Engine->KermitCrc;
      Out[0] = ToChar(static_cast<uint8_t>((c >> 12) & 15));
      Out[1] = ToChar(static_cast<uint8_t>((c >> 6) & 63));
      Out[2] = ToChar(static_cast<uint8_t>(c & 63));
      return 3;
    }
    default:
      return 0;
  }
}

void AddSum(KermitRecord* Engine, const uint8_t* Chars, uint16_t Count) {
  ProtocolRecord& p = *Engine->Common;
  p.CheckValue = ChecksumBlock(Chars, Count, static_cast<uint16_t>(p.CheckValue));
}

void AddCrc(KermitRecord* Engine, const uint8_t* Chars, uint16_t Count) {
  Engine->KermitCrc = KermitCrcBlock(Chars, Count, Engine->KermitCrc);
}

}  // namespace

uint8_t CheckTypeInForce(const KermitRecord* Engine) {
  return Engine->Negotiated ? Engine->LocalParams[ParamChkt] : '1';
}

uint8_t CheckLength(uint8_t Type) {
  switch (Type) {
    case '1':
      return 1;
    case '2':
      return 2;
    case '3':
      return 3;
    default:
      return 0;
  }
}

void StartKermitCheck(KermitRecord* Engine) {
  Engine->Common->CheckValue = 0;
  Engine->KermitCrc = 0;
}

void UpdateKermitCheck(KermitRecord* Engine, const uint8_t* Chars, uint16_t Count) {
  // Until the Send-Init exchange is done the type is not settled, so both
  // are kept; afterwards only the one in force.
  uint8_t type = Engine->LocalParams[ParamChkt];
  bool both = !Engine->Negotiated;
  if (both || type == '1' || type == '2') AddSum(Engine, Chars, Count);
  if (both || type == '3') AddCrc(Engine, Chars, Count);
}

void UpdateKermitCheckFor(KermitRecord* Engine, uint8_t Type, const uint8_t* Chars, uint16_t Count) {
  if (Type == '3')
    AddCrc(Engine, Chars, Count);
  else
    AddSum(Engine, Chars, Count);
}

void SendKermitCheck(KermitRecord* Engine) {
  uint8_t chars[3];
  uint8_t n = CheckCharacters(Engine, CheckTypeInForce(Engine), chars);
  for (uint8_t i = 0; i < n; ++i) Engine->Wire[Engine->WireLength++] = chars[i];
}

bool ReceiveKermitCheck(const KermitRecord* Engine, uint8_t Type, const uint8_t* Received) {
  uint8_t want[3];
  uint8_t n = CheckCharacters(Engine, Type, want);
  for (uint8_t i = 0; i < n; ++i)
    if (Received[i] != want[i]) return false;
  return true;
}
