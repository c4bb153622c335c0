#include "platform/dos/dos_path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/dos/dos_error.h"
#include "platform/dos/dos_found_name.h"

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

char Fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameIgnoringCase(std::string_view a, const char* b) {
  std::size_t n = std::strlen(b);
  if (n != a.size()) return false;
  for (std::size_t i = 0; i < n; ++i) {
    if (Fold(a[i]) != Fold(b[i])) return false;
  }
  return true;
}

// Builds the host path one component at a time; it never grows longer
// than the DOS path it comes from.
class PathBuilder {
 public:
  explicit PathBuilder(HostPath& host) : text_(host.Text) { text_[0] = '\0'; }

  void Root() { Append("/"); }
  // The directory a lookup searches: the path so far, or the current one.
  const char* Directory() const { return length_ == 0 ? "." : text_; }
  std::size_t Mark() const { return length_; }
  // clang-format off
  void Cut(std::size_t mark) { length_ = mark; text_[length_] = '\0'; }
  // clang-format on

  void AppendComponent(std::string_view name) {
    if (length_ > 0 && text_[length_ - 1] != '/') Append("/");
    Append(name);
  }

 private:
  void Append(std::string_view s) {
    std::memcpy(text_ + length_, s.data(), s.size());
    length_ += s.size();
    text_[length_] = '\0';
  }

  char* text_;
  std::size_t length_ = 0;
};

enum class Found { Entry, Missing, Failed };

// Puts the host's name for one component at the end of the path: the
// component itself when an entry of that exact name exists, else the
// first entry in directory order that matches it ignoring case.
Found LookUp(PathBuilder& path, std::string_view component, uint16_t& error) {
  std::size_t mark = path.Mark();
  char directory[DosMaxPath + 2];
  std::strcpy(directory, path.Directory());
  path.AppendComponent(component);
  if (component == "." || component == "..") return Found::Entry;

  struct stat st;
  if (lstat(path.Directory(), &st) == 0) return Found::Entry;
  if (errno != ENOENT) {
    error = DosErrorFromErrno(errno);
    return Found::Failed;
  }
  path.Cut(mark);

  DIR* dir = opendir(directory);
  if (dir == nullptr) {
    // A directory that may be searched but not listed still gives its
    // exact names, which were tried above.
    if (errno == ENOMEM || errno == EMFILE || errno == ENFILE) {
      error = DosErrorFromErrno(errno);
      return Found::Failed;
    }
    return Found::Missing;
  }
  Found result = Found::Missing;
  while (dirent* entry = readdir(dir)) {
    if (SameIgnoringCase(component, entry->d_name)) {
      path.AppendComponent(entry->d_name);
      result = Found::Entry;
      break;
    }
  }
  closedir(dir);
  return result;
}

bool IsDirectory(const char* hostPath) {
  struct stat st;
  return stat(hostPath, &st) == 0 && S_ISDIR(st.st_mode);
}

// What the walk answers for the entry a search found: gone since, it is
// no file (no other entry may stand in for it); a directory is wanted as
// one.
uint16_t CheckFound(const char* hostPath, DosLookup lookup) {
  if (lookup == DosDirectoryPath) return IsDirectory(hostPath) ? DosOk : DosPathNotFound;
  struct stat st;
  if (lookup == DosMustExist && lstat(hostPath, &st) != 0) return DosErrorFromErrno(errno);
  return DosOk;
}

}  // namespace

uint16_t ResolveDosPath(std::string_view dosPath, DosLookup lookup, HostPath& host) {
  PathBuilder path(host);
  if (dosPath.size() > DosMaxPath) return DosPathNotFound;
  if (dosPath.find('\0') != std::string_view::npos) return DosPathNotFound;
  // A name a search has just found is the entry found, in any case.
  if (FoundNameHost(dosPath, host)) return CheckFound(host.Text, lookup);

  std::size_t at = 0;
  if (dosPath.size() >= 2 && dosPath[1] == ':') {
    char drive = Fold(dosPath[0]);
    if (drive != 'C') return DosInvalidDrive;
    at = 2;
  }
  if (at < dosPath.size() && IsSeparator(dosPath[at])) path.Root();

  while (true) {
    while (at < dosPath.size() && IsSeparator(dosPath[at])) ++at;
    std::size_t end = at;
    while (end < dosPath.size() && !IsSeparator(dosPath[end])) ++end;
    std::string_view component = dosPath.substr(at, end - at);
    bool last = end == dosPath.size();

    if (component.empty()) {
      // Nothing after the last separator (or no component at all).
      if (lookup != DosDirectoryPath) return DosFileNotFound;
      return IsDirectory(path.Directory()) ? DosOk : DosPathNotFound;
    }

    uint16_t error = DosOk;
    Found found = LookUp(path, component, error);
    if (found == Found::Failed) return error;

    if (!last || lookup == DosDirectoryPath) {
      if (found == Found::Missing || !IsDirectory(path.Directory())) return DosPathNotFound;
      if (last) return DosOk;
      at = end;
      continue;
    }
    if (found == Found::Entry) return DosOk;
    if (lookup == DosMayBeNew) {
      path.AppendComponent(component);
      return DosOk;
    }
    return DosFileNotFound;
  }
}

bool DosSameDirectory(std::string_view a, std::string_view b) {
  // The host's identity of a directory: the same one may be written as
  // "", as ".\" or by its full path.
  auto identify = [](std::string_view dosPath, struct stat& st) {
    HostPath host;
    if (ResolveDosPath(dosPath, DosDirectoryPath, host) != DosOk) return false;
    return stat(host.Text[0] == '\0' ? "." : host.Text, &st) == 0;
  };
  struct stat first, second;
  if (!identify(a, first) || !identify(b, second)) return false;
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

void DosSplitPath(std::string_view path, String255& directory, String255& name, String255& extension) {
  std::size_t nameStart = path.find_last_of("\\/:");
  nameStart = (nameStart == std::string_view::npos) ? 0 : nameStart + 1;
  std::string_view file = path.substr(nameStart);
  std::size_t dot = file.rfind('.');
  if (dot == std::string_view::npos) dot = file.size();
  directory = path.substr(0, nameStart);
  name = file.substr(0, dot);
  extension = file.substr(dot);
}
