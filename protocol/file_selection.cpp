#include "protocol/file_selection.h"

#include <algorithm>
#include <limits>

#include "platform/dos/dos_path.h"
#include "platform/dos/dos_received_name.h"
#include "platform/dos/dos_search.h"
#include "platform/dos/dos_time.h"
#include "port/port_operations.h"
#include "protocol/incoming_rename.h"
#include "protocol/protocol_operations.h"
#include "support/dates.h"
#include "support/path_helpers.h"
#include "support/status.h"
#include "support/string_helpers.h"

namespace {

// The mask search asks for every entry except directories.
constexpr uint8_t SearchAttributes = DosAttrReadOnly | DosAttrHidden | DosAttrSystem | DosAttrVolume | DosAttrArchive;

// Received names are cut to DOS's 8 characters and 4 of extension.
constexpr std::size_t ReceivedNameLength = 8;
constexpr std::size_t ReceivedExtensionLength = 4;

// Stores Directory, its '\' where one is due, and Name into Path; false,
// with Path as it was, when the whole would not fit.
bool Joined(std::string_view Directory, std::string_view Name, String255& Path) {
  String255 directory = SlashTerminated(Directory);
  if (directory.size() + Name.size() > String255::Capacity) return false;
  Path = directory;
  Path += Name;
  return true;
}

// Joined, or the whole refused with 3 and Path left empty.
void JoinPath(EngineRecord* Engine, std::string_view Directory, std::string_view Name, String255& Path) {
  if (Joined(Directory, Name, Path)) return;
  Path.clear();
  PortError(Engine->Common->Port, StatusPathNotFound);
}

// Whether Path is the activity log: its name in the current directory,
// however the directory is written.
bool IsActivityLog(std::string_view Path) {
  String255 directory, name, extension;
  DosSplitPath(Path, directory, name, extension);
  name += extension;
  return UpperCase(name) == UpperCase(ActivityLogName).view() && DosSameDirectory(directory, "");
}

// A match that no path can hold is passed over, so that the files after it
// are still sent; the log names it as far as a path holds it, in upper case
// as the engines name the files they send.
void SkipUnnamableMatch(EngineRecord* Engine, std::string_view Directory, std::string_view Match) {
  ProtocolRecord& p = *Engine->Common;
  PortError(p.Port, StatusPathNotFound + NonFatalOffset);
  const String255 current = p.FilePath;
  String255 shown = SlashTerminated(Directory);
  shown += Match;
  p.FilePath = UpperCase(shown);
  p.LogHook(Engine, EventTransmitSkipped);
  p.FilePath = current;
  LastStatus = StatusOk;
}

}  // namespace

uint16_t UnixEpochDay = DayNumber(1, 1, 1970);

void InitProtocolCore() { UnixEpochDay = DayNumber(1, 1, 1970); }

void SetSearchMask(EngineRecord* Engine, std::string_view Mask) {
  if (Mask.size() > String255::Capacity) {
    PortError(Engine->Common->Port, StatusPathNotFound);
    return;
  }
  Engine->Common->SearchMask = Mask;
}

void SetReceiveDirectory(EngineRecord* Engine, std::string_view Dir) {
  if (Dir.size() > String255::Capacity) {
    PortError(Engine->Common->Port, StatusPathNotFound);
    return;
  }
  Engine->Common->ReceiveDirectory = UpperCase(Dir);
}

void SetIncomingName(EngineRecord* Engine, std::string_view Name) {
  ProtocolRecord& p = *Engine->Common;
  JoinPath(Engine, p.ReceiveDirectory, Name, p.FilePath);
}

void SetReceivedName(EngineRecord* Engine, std::string_view SentName) {
  ProtocolRecord& p = *Engine->Common;
  // The sender's name is outside input: whatever it holds, the file is
  // created in the receive directory under a plain name.
  String255 safe = UpperCase(SafeReceivedName(p.ReceiveDirectory, SentName));
  std::string_view whole = safe.view();
  std::size_t dot = std::min(whole.find('.'), whole.size());
  std::string_view name = whole.substr(0, dot);
  std::string_view extension = whole.substr(dot);
  ShortString<ReceivedNameLength + ReceivedExtensionLength> cut(name.substr(0, ReceivedNameLength));
  cut += extension.substr(0, ReceivedExtensionLength);
  JoinPath(Engine, p.ReceiveDirectory, cut, p.FilePath);
  if (p.FilePath.empty() || !IsActivityLog(p.FilePath)) return;
  // Whether the log exists yet or not: a file of its name would be the log
  // the next logged event appends to.
  if (!RenameToFreeName(p.FilePath)) {
    p.FilePath.clear();
    PortError(p.Port, StatusFileExists + NonFatalOffset);
    return;
  }
  PortError(p.Port, StatusFileRenamed + NonFatalOffset);
  ReportStatus(Engine, false, false);
  LastStatus = StatusOk;
}

bool NextMatchingFile(EngineRecord* Engine, String255& Name) {
  ProtocolRecord& p = *Engine->Common;
  LastStatus = StatusOk;
  if (p.SearchMask.empty()) {
    PortError(p.Port, StatusNoSearchMask);
    LastStatus = StatusNoSearchMask;
    return false;
  }
  // The file services take '/' between components too; the directory
  // part of the mask must see it as a separator.
  String255 mask = p.SearchMask;
  for (std::size_t i = 0; i < mask.size(); ++i)
    if (mask[i] == '/') mask[i] = '\\';
  const String255 directory = DirectoryPart(mask);
  for (;;) {
    uint16_t error;
    if (p.RestartSearch) {
      error = DosFindFirst(p.SearchMask, SearchAttributes, p.SearchState);
      p.RestartSearch = false;
    } else {
      error = DosFindNext(p.SearchState);
    }
    if (error != DosOk) {
      Name.clear();
      if (error == DosPathNotFound) {
        PortError(p.Port, StatusDirNotFound);
      } else if (error == DosNoMoreFiles) {
        PortError(p.Port, StatusNoMatchingFiles);
      } else {
        // Not reported, but the search failed: the status must not read as
        // success, or a transfer that sent nothing would end as complete.
        LastStatus = error;
      }
      return false;
    }
    String255 path;
    if (Joined(directory, p.SearchState.Name, path)) {
      Name = path;
      return true;
    }
    SkipUnnamableMatch(Engine, directory, p.SearchState.Name);
  }
}

String255 TrimNumber(std::string_view S) {
  while (!S.empty() && static_cast<unsigned char>(S.back()) <= ' ') S.remove_suffix(1);
  std::size_t lead = 0;
  while (lead < S.size() && (static_cast<unsigned char>(S[lead]) <= ' ' || S[lead] == '0')) ++lead;
  return String255(S.substr(lead));
}

ShortString<12> LongToOctal(uint32_t Value) {
  char digits[12];
  for (int i = 11; i >= 0; --i) {
    digits[i] = static_cast<char>('0' + (Value & 7));
    Value >>= 3;
  }
  return ShortString<12>(std::string_view(digits, sizeof digits));
}

int32_t OctalToLong(std::string_view S) {
  String255 t = TrimNumber(S);
  // Every moment since 2004 takes eleven octal digits: what a signed 32-bit
  // value holds is read, anything larger is not a number here.
  if (t.size() > 11) return 0;
  int64_t value = 0;
  for (std::size_t i = 0; i < t.size(); ++i) {
    char c = t[i];
    if (c < '0' || c > '7') return 0;
    value = value * 8 + (c - '0');
  }
  return value > std::numeric_limits<int32_t>::max() ? 0 : static_cast<int32_t>(value);
}

int32_t DosTimeToUnix(uint32_t Packed) {
  uint16_t date = static_cast<uint16_t>(Packed >> 16);
  uint16_t time = static_cast<uint16_t>(Packed & 0xFFFF);
  uint16_t day = DayNumber(date & 31, (date >> 5) & 15, 1980 + (date >> 9));
  // Packed dates reach 2107, day numbers 2078: a day outside them has no
  // number to count from.
  if (day == InvalidDay) return 0;
  int64_t secs = int64_t(time >> 11) * 3600 + ((time >> 5) & 63) * 60 + (time & 31) * 2;
  int64_t wall = (int64_t(day) - UnixEpochDay) * SecondsPerDay + secs;
  // The packed form is the host's local time; seconds since 1970 count UTC,
  // as the peers that send and read them do.
  int64_t result = wall - LocalTimeOffset(wall);
  if (result < 0) result = 0;
  constexpr int64_t largest = std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(result > largest ? largest : result);
}

uint32_t UnixToDosTime(int32_t Secs) {
  DateStamp stamp;
  int64_t wall = int64_t(Secs) + LocalTimeOffset(Secs);
  constexpr int64_t largest = std::numeric_limits<int32_t>::max();
  AddToDateStamp(DateStamp{UnixEpochDay, 0}, stamp, 0, static_cast<int32_t>(wall > largest ? largest : wall));
  int day, month, year, hours, minutes, seconds;
  SplitDayNumber(stamp.Date, day, month, year);
  SplitSecondsOfDay(stamp.Time, hours, minutes, seconds);
  // DOS dates begin with 1980; an earlier moment gets the first it holds.
  if (year < 1980) {
    year = 1980;
    month = 1;
    day = 1;
    hours = minutes = seconds = 0;
  }
  uint32_t date = uint32_t(year - 1980) << 9 | uint32_t(month) << 5 | uint32_t(day);
  uint32_t time = uint32_t(hours) << 11 | uint32_t(minutes) << 5 | uint32_t(seconds / 2);
  return date << 16 | time;
}
