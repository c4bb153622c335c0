#include "zmodem/zmodem_file_info.h"

#include <cstdint>
#include <cstring>
#include <string_view>

#include "protocol/file_selection.h"
#include "support/path_helpers.h"
#include "support/short_string.h"
#include "support/string_helpers.h"

namespace {

// The characters from Pos up to a blank or a zero byte (at most Limit),
// and Pos moved past the separator.
std::string_view NextItem(std::string_view Info, std::size_t& Pos, std::size_t Limit) {
  std::size_t start = Pos;
  while (Pos < Info.size() && Info[Pos] != ' ' && Info[Pos] != '\0' && Pos - start < Limit) ++Pos;
  std::string_view item = Info.substr(start, Pos - start);
  if (Pos < Info.size()) ++Pos;
  return item;
}

// A length in plain decimal digits; anything else, or one past the reach
// of the system's 32-bit lengths, reads as 0.
int32_t DecimalLength(std::string_view Text) {
  if (Text.empty()) return 0;
  int64_t value = 0;
  for (char c : Text) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
    if (value > INT32_MAX) return 0;
  }
  return static_cast<int32_t>(value);
}

}  // namespace

void BuildFileInfo(ZmodemRecord* Engine) {
  ProtocolRecord& p = *Engine->Common;
  uint8_t* out = Engine->DataBuffer;
  std::memset(out, 0, ZmodemDataSize);
  p.FilePath = UpperCase(p.FilePath.view());
  String255 name = NamePart(p.FilePath.view());
  std::size_t n = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c == '\\') c = '/';
    out[n++] = static_cast<uint8_t>(c);
  }
  out[n++] = 0;
  char digits[12];
  int count = 0;
  uint32_t size = static_cast<uint32_t>(p.FileSize < 0 ? 0 : p.FileSize);
  do {
    digits[count++] = static_cast<char>('0' + size % 10);
    size /= 10;
  } while (size != 0);
  while (count > 0) out[n++] = static_cast<uint8_t>(digits[--count]);
  if (p.FileDate != 0) {
    out[n++] = ' ';
    ShortString<12> date = LongToOctal(static_cast<uint32_t>(DosTimeToUnix(p.FileDate)));
    std::memcpy(out + n, date.c_str(), date.size());
    n += date.size();
    out[n++] = 0;
  }
  Engine->DataCount = static_cast<uint16_t>(n);
  p.BytesLeft = p.FileSize;
  p.BytesDone = 0;
}

void ParseFileInfo(ZmodemRecord* Engine) {
  ProtocolRecord& p = *Engine->Common;
  std::string_view info(reinterpret_cast<const char*>(Engine->DataBuffer), Engine->DataCount);
  std::size_t nameEnd = info.find('\0');
  if (nameEnd == std::string_view::npos) nameEnd = info.size();
  std::string_view name = info.substr(0, nameEnd < 254 ? nameEnd : 254);
  // The sent name is outside input: only its last component, made safe,
  // is created, and only inside the receive directory.
  SetReceivedName(Engine, name);
  std::size_t pos = nameEnd + 1 < info.size() ? nameEnd + 1 : info.size();
  p.FileSize = DecimalLength(NextItem(info, pos, 255));
  std::string_view date = NextItem(info, pos, 255);
  p.FileDate = date.empty() ? 0 : static_cast<uint32_t>(OctalToLong(date));
  p.BytesLeft = p.FileSize;
  p.BytesDone = 0;
}
