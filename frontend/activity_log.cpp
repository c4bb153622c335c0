#include "frontend/activity_log.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string_view>
#include <type_traits>

#include "frontend/transfer_settings.h"
#include "platform/dos/dos_files.h"
#include "protocol/file_selection.h"
#include "protocol/protocol_operations.h"

namespace {

// The text between the protocol name and the path, by event; empty for
// the events that write no line.
constexpr std::string_view EventTexts[] = {
    {},                    // EventReceiving
    " receive ",           // EventReceived
    " receive aborted ",   // EventReceiveAborted
    " receive skipped ",   // EventReceiveSkipped
    {},                    // EventSending
    " transmit ",          // EventSent
    " transmit aborted ",  // EventTransmitAborted
    " transmit skipped ",  // EventTransmitSkipped
};
static_assert(std::size(EventTexts) == EventTransmitSkipped + 1);

std::string_view EventText(uint8_t event) {
  return event < std::size(EventTexts) ? EventTexts[event] : std::string_view();
}

constexpr std::size_t LongestEventText() {
  std::size_t longest = 0;
  for (std::string_view text : EventTexts) longest = std::max(longest, text.size());
  return longest;
}

// A path is written with each control byte as the four characters \xNN.
// The longest line holds the longest protocol name and event text, a path
// shown that way throughout, and CR LF.
constexpr std::size_t EscapedByteLength = 4;
constexpr std::size_t LongestProtocolName = std::remove_cvref_t<decltype(ProtocolNames[0])>::Capacity;
constexpr std::size_t LongestLine =
    LongestProtocolName + LongestEventText() + String255::Capacity * EscapedByteLength + 2;

// The length of the well-formed UTF-8 sequence of two bytes or more that
// text starts with, or 0.
std::size_t Utf8Length(std::string_view text) {
  auto byte = [&](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
  const unsigned lead = byte(0);
  std::size_t length = 0;
  unsigned low = 0x80, high = 0xBF;  // the second byte's range
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong form
    if (lead == 0xED) high = 0x9F;  // no surrogate
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
  } else {
    return 0;
  }
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  return length;
}

// Appends a path as the log shows it.  Names come from the disk and from
// peers; a control character in one would act on the terminal the log is
// read on, or split its line.  So the bytes of each control character (C0,
// DEL, and C1 both as single bytes and as UTF-8) are written as \xNN with
// upper-case hex digits; paths in the log are in upper case, so a lower-case
// "\x" never reads as a directory.  Every other byte, UTF-8 text included,
// is written as it is.
void AppendShown(std::string_view path, char* line, std::size_t& length) {
  constexpr char Hex[] = "0123456789ABCDEF";
  for (std::size_t i = 0; i < path.size();) {
    const unsigned char c = static_cast<unsigned char>(path[i]);
    std::size_t bytes = c < 0x80 ? 1 : Utf8Length(path.substr(i));
    bool control;
    if (bytes == 0) {
      bytes = 1;
      control = c <= 0x9F;
    } else if (bytes == 1) {
      control = c < 0x20 || c == 0x7F;
    } else {
      control = c == 0xC2 && static_cast<unsigned char>(path[i + 1]) <= 0x9F;  // U+0080 to U+009F
    }
    for (std::size_t end = i + bytes; i < end; ++i) {
      const unsigned char b = static_cast<unsigned char>(path[i]);
      if (!control) {
        line[length++] = static_cast<char>(b);
        continue;
      }
      line[length++] = '\\';
      line[length++] = 'x';
      line[length++] = Hex[b >> 4];
      line[length++] = Hex[b & 0xF];
    }
  }
}

void Append(std::string_view text, char* line, std::size_t& length) {
  text.copy(line + length, text.size());
  length += text.size();
}

}  // namespace

void LogEvent(EngineRecord* Engine, uint8_t Event) {
  if (!RunSettings.LogActivity) return;
  // The log is opened and closed for every line, so it is complete on the
  // disk whenever the program stops.
  DosFile log;
  uint16_t error = DosOpenAppend(ActivityLogName, log);
  if (error == DosFileNotFound) error = DosCreate(ActivityLogName, log);
  if (error != DosOk) return;

  const String255 path = GetFilePath(Engine);
  const uint8_t type = GetProtocolType(Engine);
  const std::string_view text = EventText(Event);
  if (!text.empty()) {
    char line[LongestLine];
    std::size_t length = 0;
    Append(type < ProtocolTypeCount ? ProtocolNames[type].view() : std::string_view(), line, length);
    Append(text, line, length);
    AppendShown(path.view(), line, length);
    Append("\r\n", line, length);
    std::size_t written = 0;
    DosWrite(log, line, length, written);
  }
  // The engine has closed the file before it reports the abort.  Only the
  // file its open procedure created goes: a name it could not create, or
  // took over from a file already there, belongs to someone else.
  if (Event == EventReceiveAborted && type != Zmodem) DosDeleteCreated(path.view(), Engine->Common->DataFile);
  DosClose(log);
}
