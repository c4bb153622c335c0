#include "platform/dos/dos_found_name.h"

#include <cstring>

namespace {

// A DOS path in the one spelling two paths are compared in: "a\\B/c.txt"
// and "A\B\C.TXT" name the same entry to the path walk.  Folding the case
// is optional, so that the spelling as answered can be kept as well.
struct FoldedPath {
  char Text[DosMaxPath];
  std::size_t Length = 0;
  bool Fits = true;
  bool FoldCase = true;

  void Append(std::string_view s) {
    for (char c : s) {
      if (c == '/') c = '\\';
      if (FoldCase && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      if (c == '\\' && Length > 0 && Text[Length - 1] == '\\') continue;
      if (Length == sizeof Text) {
        Fits = false;
        return;
      }
      Text[Length++] = c;
    }
  }

  std::string_view View() const { return std::string_view(Text, Length); }
};

struct FoundName {
  const DosSearchRecord* Search = nullptr;  // null when nothing is kept
  FoldedPath Answered;                      // the match's DOS path, in the case answered
  HostPath Host;
};

bool HasLowerCase(std::string_view s) {
  for (char c : s)
    if (c >= 'a' && c <= 'z') return true;
  return false;
}

FoundName Latest;

}  // namespace

void RememberFoundName(const DosSearchRecord& search, std::string_view dosDirectory, std::string_view dosName,
                       const char* hostDirectory, std::string_view hostName) {
  Latest.Search = nullptr;
  FoldedPath answered;
  answered.FoldCase = false;
  answered.Append(dosDirectory);
  answered.Append(dosName);
  if (!answered.Fits) return;

  const std::size_t directoryLength = std::strlen(hostDirectory);
  const bool separator = directoryLength > 0 && hostDirectory[directoryLength - 1] != '/';
  const std::size_t length = directoryLength + (separator ? 1 : 0) + hostName.size();
  // The host path is never more than one "/" longer than the DOS path,
  // which fits; the test keeps the copy safe whatever a caller passes.
  if (length >= sizeof Latest.Host.Text) return;
  char* text = Latest.Host.Text;
  std::memcpy(text, hostDirectory, directoryLength);
  if (separator) text[directoryLength] = '/';
  std::memcpy(text + length - hostName.size(), hostName.data(), hostName.size());
  text[length] = '\0';
  Latest.Answered = answered;
  Latest.Search = &search;
}

void ForgetFoundName(const DosSearchRecord& search) {
  if (Latest.Search == &search) Latest.Search = nullptr;
}

bool FoundNameHost(std::string_view dosPath, HostPath& host) {
  if (Latest.Search == nullptr) return false;
  // The spelling answered, or its upper case as the engines make it; any
  // other spelling ("Kestrix.LOG" beside a found "kestrix.log") names what
  // the path walk finds for it.
  const bool asAnswered = HasLowerCase(dosPath);
  FoldedPath given, kept;
  given.FoldCase = kept.FoldCase = !asAnswered;
  given.Append(dosPath);
  kept.Append(Latest.Answered.View());
  if (!given.Fits || given.View() != kept.View()) return false;
  host = Latest.Host;
  return true;
}
