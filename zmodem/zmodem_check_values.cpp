/*
 * Keeps the running check value of Zmodem data, sends and verifies it, and packs file positions
 * into headers. UseCrc32 selects the width at each step, so it must not change between the first
 * byte folded in and the final check.
 */
#include "support/checksums.h"
#include "zmodem/zmodem_wire.h"

void UpdateCheckValue(ZmodemRecord* Engine, uint8_t B) {
  ProtocolRecord& p = *Engine->Common;
  if (Engine->UseCrc32)
    p.CheckValue = Crc32Step(B, p.CheckValue);
  else
    p.CheckValue = Crc16Step(B, static_cast<uint16_t>(p.CheckValue));
}

void SendCrc(ZmodemRecord* Engine) {
  ProtocolRecord& p = *Engine->Common;
  if (Engine->UseCrc32) {
    p.CheckValue = ~p.CheckValue;
    uint32_t crc = p.CheckValue;
    // Low byte first: 0x12345678 goes out as 78 56 34 12, the reverse of the 16-bit order below.
    for (int i = 0; i < 4; ++i) PutEscaped(Engine, static_cast<uint8_t>(crc >> (8 * i)));
  } else {
    // The table step folds a byte in after shifting, so two zero bytes
    // finish the value.
    UpdateCheckValue(Engine, 0);
    UpdateCheckValue(Engine, 0);
    PutEscaped(Engine, static_cast<uint8_t>(p.CheckValue >> 8));
    PutEscaped(Engine, static_cast<uint8_t>(p.CheckValue));
  }
}

bool CrcIsGood(ZmodemRecord* Engine) {
  ProtocolRecord& p = *Engine->Common;
  if (Engine->UseCrc32) return p.CheckValue == Crc32Residue;
  UpdateCheckValue(Engine, 0);
  UpdateCheckValue(Engine, 0);
  return (p.CheckValue & 0xFFFF) == 0;
}

int32_t HeaderPosition(const uint8_t Header[4]) {
  // Low byte first: 10 27 00 00 hex gives 10000. The unsigned casts keep a top byte of 0x80 or
  // more from overflowing a signed shift.
  return static_cast<int32_t>(static_cast<uint32_t>(Header[0]) | static_cast<uint32_t>(Header[1]) << 8 |
                              static_cast<uint32_t>(Header[2]) << 16 | static_cast<uint32_t>(Header[3]) << 24);
}

void SetHeaderPosition(uint8_t Header[4], int32_t Position) {
  uint32_t v = static_cast<uint32_t>(Position);
  for (int i = 0; i < 4; ++i) Header[i] = static_cast<uint8_t>(v >> (8 * i));
}
