#include "platform/dos/dos_search.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <limits>

#include "platform/dos/dos_found_name.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/dos_time.h"

namespace {

char Fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The longest name a host directory entry has, plus the dot a name
// without one is matched with.
constexpr std::size_t LongestName = 256;

// Whether pattern matches name, by dynamic programming over the suffixes
// of both: row[j] says whether the pattern from position i matches the
// name from position j.  "?" can match nothing, so a greedy scan would not
// do.
bool MatchesExactly(std::string_view pattern, std::string_view name) {
  bool next[LongestName + 2];
  bool row[LongestName + 2];
  const std::size_t n = name.size();
  for (std::size_t j = 0; j <= n; ++j) next[j] = (j == n);
  for (std::size_t i = pattern.size(); i-- > 0;) {
    char p = pattern[i];
    for (std::size_t j = n + 1; j-- > 0;) {
      bool atEnd = (j == n);
      bool match = false;
      if (p == '*') {
        match = next[j] || (!atEnd && row[j + 1]);
      } else if (p == '?') {
        match = (atEnd || name[j] == '.') ? next[j] : next[j + 1];
      } else {
        match = !atEnd && Fold(p) == Fold(name[j]) && next[j + 1];
      }
      row[j] = match;
    }
    for (std::size_t j = 0; j <= n; ++j) next[j] = row[j];
  }
  return next[0];
}

void CloseDirectory(DosSearchRecord& search) {
  ForgetFoundName(search);
  if (search.Directory != nullptr) {
    closedir(static_cast<DIR*>(search.Directory));
    search.Directory = nullptr;
  }
}

bool IsDotEntry(std::string_view name) { return name == "." || name == ".."; }

// The name DOS sees for a host name: a "\" or ":" in it would read as a
// separator or a drive, so each becomes "_".
String255 DosName(std::string_view hostName) {
  String255 name(hostName);
  for (std::size_t i = 0; i < name.size(); ++i)
    if (name[i] == '\\' || name[i] == ':') name[i] = '_';
  return name;
}

bool HasWildcards(std::string_view pattern) { return pattern.find_first_of("*?") != std::string_view::npos; }

// The host name of the one entry a mask without wildcards names, picked as
// the path walk picks an entry for a name: the entry of exactly that name,
// else the first in directory order whose DOS name matches it ignoring
// case.  Leaves the directory at its start.
bool NamedEntry(DIR* dir, std::string_view pattern, String255& hostName) {
  bool found = false;
  while (dirent* entry = readdir(dir)) {
    std::string_view name(entry->d_name);
    if (IsDotEntry(name)) continue;
    if (name == pattern) {
      hostName = name;
      found = true;
      break;
    }
    if (!found && DosMaskMatches(pattern, DosName(name))) {
      hostName = name;
      found = true;
    }
  }
  rewinddir(dir);
  return found;
}

}  // namespace

bool DosMaskMatches(std::string_view pattern, std::string_view name) {
  if (name.size() >= LongestName) return false;
  if (MatchesExactly(pattern, name)) return true;
  // A name without an extension is "NAME." to DOS, which "*.*" and
  // "NAME.*" match.
  if (name.find('.') != std::string_view::npos) return false;
  char dotted[LongestName + 1];
  name.copy(dotted, name.size());
  dotted[name.size()] = '.';
  return MatchesExactly(pattern, std::string_view(dotted, name.size() + 1));
}

DosSearchRecord::~DosSearchRecord() { CloseDirectory(*this); }

uint16_t DosFindFirst(std::string_view mask, uint8_t attribute, DosSearchRecord& search) {
  CloseDirectory(search);
  if (mask.size() > DosMaxPath) return DosPathNotFound;
  std::size_t split = mask.find_last_of("\\/:");
  split = (split == std::string_view::npos) ? 0 : split + 1;

  HostPath& host = search.HostDirectory;
  uint16_t error = ResolveDosPath(mask.substr(0, split), DosDirectoryPath, host);
  if (error != DosOk) return error;
  std::string_view pattern = mask.substr(split);
  if (pattern.empty()) return DosNoMoreFiles;

  DIR* dir = opendir(host.Text[0] == '\0' ? "." : host.Text);
  if (dir == nullptr) {
    if (errno == ENOENT) return DosPathNotFound;
    return DosErrorFromErrno(errno);
  }
  search.Directory = dir;
  search.SearchAttr = attribute;
  search.DosDirectory = mask.substr(0, split);
  search.OneName = !HasWildcards(pattern);
  if (!search.OneName) {
    search.Pattern = pattern;
  } else if (!NamedEntry(dir, pattern, search.Pattern)) {
    CloseDirectory(search);
    return DosNoMoreFiles;
  }
  return DosFindNext(search);
}

uint16_t DosFindNext(DosSearchRecord& search) {
  DIR* dir = static_cast<DIR*>(search.Directory);
  if (dir == nullptr) return DosNoMoreFiles;
  while (dirent* entry = readdir(dir)) {
    std::string_view name(entry->d_name);
    if (IsDotEntry(name)) continue;
    bool hidden = name[0] == '.';
    if (hidden && (search.SearchAttr & DosAttrHidden) == 0) continue;
    const String255 dosName = DosName(name);
    if (search.OneName ? name != search.Pattern.view() : !DosMaskMatches(search.Pattern, dosName)) continue;
    // What a link leads to is what a program opening the name gets; a
    // link leading nowhere is no file.
    struct stat st;
    if (fstatat(dirfd(dir), entry->d_name, &st, 0) != 0) continue;
    uint8_t attr = 0;
    if (S_ISDIR(st.st_mode)) {
      if ((search.SearchAttr & DosAttrDirectory) == 0) continue;
      attr = DosAttrDirectory;
    } else if (S_ISREG(st.st_mode)) {
      attr = DosAttrArchive;
    } else {
      continue;
    }
    if ((st.st_mode & S_IWUSR) == 0) attr |= DosAttrReadOnly;
    if (hidden) attr |= DosAttrHidden;
    constexpr int64_t largest = std::numeric_limits<int32_t>::max();
    search.Attr = attr;
    search.Time = PackedDosTime(st.st_mtime);
    search.Size = static_cast<int32_t>(st.st_size > largest ? largest : st.st_size);
    search.Name = dosName;
    RememberFoundName(search, search.DosDirectory, dosName, search.HostDirectory.Text, name);
    return DosOk;
  }
  CloseDirectory(search);
  return DosNoMoreFiles;
}

void DosFindClose(DosSearchRecord& search) { CloseDirectory(search); }
