/*
 * Builds packets out of fuzz bytes: the record reader picks the fields and the check type, the
 * packet builder cuts the data to fit, and the check covers the body before the mark and CR go
 * around it.
 */
#include "kermit_wire.h"

#include <algorithm>

#include "fuzz_reader.h"

namespace {

char ToChar(unsigned x) { return static_cast<char>(x + 32); }

uint16_t KermitCrc(std::string_view s) {
  uint16_t crc = 0;
  for (unsigned char c : s) {
    crc ^= c;
    for (int i = 0; i < 8; ++i) crc = (crc & 1) ? (crc >> 1) ^ 0x8408 : crc >> 1;
  }
  return crc;
}

std::string Check(std::string_view s, char type) {
  unsigned sum = 0;
  for (unsigned char c : s) sum += c;
  switch (type) {
    case '2':
      return {ToChar((sum >> 6) & 0x3F), ToChar(sum & 0x3F)};
    case '3': {
      uint16_t crc = KermitCrc(s);
      return {ToChar((crc >> 12) & 0x0F), ToChar((crc >> 6) & 0x3F), ToChar(crc & 0x3F)};
    }
    default:
      // Bits 6 and 7 of the sum are folded into the low six: 0xC5 gives (0xC5 + 3) & 0x3F = 8,
      // sent as '('.
      return {ToChar((sum + ((sum & 0xC0) >> 6)) & 0x3F)};
  }
}

}  // namespace

std::string KermitPacket(char Type, uint8_t Seq, std::string_view Data, char CheckType) {
  std::size_t checkLength = CheckType == '2' ? 2 : CheckType == '3' ? 3 : 1;
  // LEN counts sequence, type, data and check, at most 94, so a one-character check leaves 91 data
  // bytes.
  Data = Data.substr(0, 94 - 2 - checkLength);
  std::string body{ToChar(static_cast<unsigned>(2 + Data.size() + checkLength)), ToChar(Seq & 63u), Type};
  body += Data;
  return '\x01' + body + Check(body, CheckType) + '\r';
}

std::string KermitPacketsFrom(const uint8_t* data, std::size_t size) {
  return WriteRecords(data, size, [](uint8_t kind, FuzzReader& in, std::string& out) {
    static const char CheckTypes[4] = {'1', '2', '3', '1'};
    if (kind < 4) {
      // Locals fix the read order, which call arguments would not.
      char type = static_cast<char>(in.Byte());
      uint8_t seq = in.Byte();
      out += KermitPacket(type, seq, in.Bytes(in.Byte()), CheckTypes[kind]);
    } else if (kind == 4) {
      out += in.Bytes(in.Byte());
    } else {
      return false;
    }
    return true;
  });
}
