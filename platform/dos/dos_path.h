#pragma once
// DOS paths on the host: the drive mapping, the case-insensitive walk to a
// host name, and the split of a path into directory, name and extension.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "support/short_string.h"

// Longest DOS path the file services take; a longer one is refused, never
// cut, since a cut path names another file.
constexpr std::size_t DosMaxPath = 255;

// Room for a host path made from a DOS path: never longer than the DOS path
// itself, but for the "/" a search's match may gain after a directory
// whose DOS name ends in a colon, plus the terminating zero.
struct HostPath {
  char Text[DosMaxPath + 2] = {};
};

// What a path must name: an existing entry; an entry that may be missing
// (a file about to be created, which keeps its name as given); or an
// existing directory, which may be written with a final separator, and
// which an empty path or a bare drive names as the current directory.
enum DosLookup : uint8_t { DosMustExist, DosMayBeNew, DosDirectoryPath };

// Turns a DOS path into the host path it names.  Directories on the way
// are matched case-insensitively and must exist (else DosPathNotFound);
// the last component is matched likewise, and when no entry matches it is
// DosFileNotFound for DosMustExist, DosPathNotFound for DosDirectoryPath,
// or kept as given for DosMayBeNew.  For a file, an empty last component
// ("" or a path ending in a separator) is DosFileNotFound.  A path holding
// a zero byte is DosPathNotFound.  A path that names the latest match of a
// directory search, in any case, is the host entry the search found there
// (dos_found_name.h); DosMustExist gives DosFileNotFound if that entry is
// gone.  Returns a DOS error number.
uint16_t ResolveDosPath(std::string_view dosPath, DosLookup lookup, HostPath& host);

// Whether two directory paths (as DosDirectoryPath takes them: "" and a
// bare drive are the current directory) name one existing host directory,
// however each is written.  False when either does not exist.
bool DosSameDirectory(std::string_view a, std::string_view b);

// Splits a path into the directory with its final "\", "/" or ":", the
// name, and the extension from the name's last dot (dot included); the
// three joined give the path back.  Nothing is cut.
void DosSplitPath(std::string_view path, String255& directory, String255& name, String255& extension);
