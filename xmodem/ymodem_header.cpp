#include "xmodem/ymodem_header.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "protocol/file_selection.h"

namespace {

constexpr std::size_t NameLimit = 254;
constexpr std::size_t FieldLimit = 255;

// The bytes from At up to the next NUL or space (or the block's end), at
// most Limit of them; At moves to the separator.
std::string_view Field(const uint8_t* block, uint16_t length, std::size_t& at, std::size_t limit, bool spaceEnds) {
  std::size_t start = at;
  while (at < length && block[at] != 0 && !(spaceEnds && block[at] == ' ')) ++at;
  std::size_t size = at - start;
  return {reinterpret_cast<const char*>(block) + start, size < limit ? size : limit};
}

// Decimal digits only, within 31 bits; anything else gives 0 (no size).
int32_t DecimalSize(std::string_view text) {
  int64_t value = 0;
  if (text.empty()) return 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
    if (value > INT32_MAX) return 0;
  }
  return static_cast<int32_t>(value);
}

}  // namespace

uint16_t BuildYmodemHeader(uint8_t* Block, std::string_view Name, int32_t Size, uint32_t FileDate) {
  std::memset(Block, 0, 1024);
  std::size_t at = 0;
  for (char c : Name) Block[at++] = static_cast<uint8_t>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  ++at;  // the NUL after the name
  std::string size = std::to_string(Size);
  std::memcpy(Block + at, size.data(), size.size());
  at += size.size();
  if (FileDate != 0) {
    Block[at++] = ' ';
    ShortString<12> octal = LongToOctal(static_cast<uint32_t>(DosTimeToUnix(FileDate)));
    std::memcpy(Block + at, octal.c_str(), octal.size());
    at += octal.size();
  }
  // The last field needs its ending NUL inside the block, or the receiver
  // would read the size on to the block's end.
  return at + 1 <= 128 ? 128 : 1024;
}

YmodemHeaderFields ReadYmodemHeader(const uint8_t* Block, uint16_t Length) {
  YmodemHeaderFields fields;
  std::size_t at = 0;
  fields.Name = Field(Block, Length, at, NameLimit, false);
  if (at < Length) ++at;
  std::string_view size = Field(Block, Length, at, FieldLimit, true);
  fields.Size = DecimalSize(size);
  if (at < Length) ++at;
  std::string_view date = Field(Block, Length, at, FieldLimit, true);
  if (!date.empty()) {
    fields.Date = OctalToLong(date);
    fields.HasDate = fields.Date != 0;
    fields.BadDate = fields.Date == 0;
  }
  return fields;
}

bool IsEmptyHeader(const uint8_t* Block, uint16_t Length) { return Length == 0 || Block[0] == 0; }
