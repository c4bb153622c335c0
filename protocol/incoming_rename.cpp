#include "protocol/incoming_rename.h"

#include <algorithm>

#include "platform/dos/dos_error.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/dos_path.h"

namespace {

// DOS's name of 8 characters and extension of 4.
constexpr std::size_t RenamedNameLength = 8;
constexpr std::size_t RenamedExtensionLength = 4;

// Only a name that no entry has is free: a directory, a link (dangling or
// not), a file that cannot be read or anything else in the way counts as
// taken.
bool NameIsFree(const String255& Path) { return DosEntryExists(Path.view()) == DosFileNotFound; }

}  // namespace

bool RenameToFreeName(String255& Path) {
  String255 directory, name, extension;
  DosSplitPath(Path.view(), directory, name, extension);
  name.truncate(RenamedNameLength);
  extension.truncate(RenamedExtensionLength);
  for (std::size_t dollars = 1; dollars <= RenamedNameLength; ++dollars) {
    // A name that grows past what a path holds would be cut into another.
    std::size_t length = directory.size() + std::max(dollars, name.size()) + extension.size();
    if (length > String255::Capacity) continue;
    String255 candidate = directory;
    for (std::size_t i = 0; i < dollars; ++i) candidate += '$';
    if (name.size() > dollars) candidate += name.view().substr(dollars);
    candidate += extension;
    if (NameIsFree(candidate)) {
      Path = candidate;
      return true;
    }
  }
  return false;
}
