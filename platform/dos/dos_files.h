#pragma once
// DOS file services over the host file system.
//
// Paths are DOS paths: an optional drive, "\" (or "/") between components.
// "C:" is the host's root; a path without a drive is relative to the host's
// current directory ("\X" is the root's X); any other drive letter gives
// DosInvalidDrive.  Every component is matched against the host's names
// without regard to ASCII case, an exact match first, so that "README.TXT"
// opens "readme.txt"; the name a directory search has just found opens the
// entry found, in any case (dos_search.h).  A file that is created where no
// name matches gets its name exactly as given.  A path longer than 255
// characters is refused with DosPathNotFound, never cut.
//
// Every operation returns a DOS error number (DosError, 0 for success).
// Only regular files are files here: a directory or a device opened as a
// file gives DosAccessDenied.  A file without its owner's write permission
// is read-only, for every user root included: opening it for writing,
// creating it over or deleting it gives DosAccessDenied.
// Files are limited to 2^31 - 1 bytes, the reach of the system's signed
// 32-bit offsets: a larger file cannot be opened (DosFileTooLarge), and a
// write never grows a file past it (the write comes back short, as on a
// full disk).
// DOS knows no symbolic links.  A file is written only under its own name:
// creating, appending or opening for writing a name that is a link, whether
// or not it leads anywhere, gives DosAccessDenied, so that bytes meant for
// one directory never land in whatever file a link there points to.
// Opening for reading follows a link, as a program reading a file it was
// given expects; deleting or renaming a link acts on the link itself.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/dos/dos_error.h"

// The largest offset, and size, of a file: 2^31 - 1.
constexpr int32_t DosLargestFile = 2147483647;

enum DosAccess : uint8_t { DosReadOnly = 0, DosWriteOnly = 1, DosReadWrite = 2 };
enum DosOrigin : uint8_t { DosFromStart = 0, DosFromCurrent = 1, DosFromEnd = 2 };

// An open file.  Closed when it holds no handle; closing it again, or
// letting it go out of scope, is harmless.  Not copyable: one owner closes.
struct DosFile {
  int Handle = -1;  // host file descriptor, -1 when closed
  DosAccess Access = DosReadOnly;
  // A date set through DosSetFileTime, put back at close in case later
  // writes moved the host's modification time (DOS keeps a set date).
  bool TimeSet = false;
  uint32_t Time = 0;
  // Kept after the close: whether DosCreate made this file where no entry
  // of its name stood, and which host file that is, so that the file a
  // program made can be told from one that stood there before
  // (DosDeleteCreated).
  bool Created = false;
  uint64_t Device = 0;
  uint64_t Inode = 0;

  DosFile() = default;
  DosFile(const DosFile&) = delete;
  DosFile& operator=(const DosFile&) = delete;
  DosFile(DosFile&& other) noexcept;
  DosFile& operator=(DosFile&& other) noexcept;
  ~DosFile();
  bool IsOpen() const { return Handle >= 0; }
};

// Whether the path names an entry of any kind: DosOk for a file, a
// directory, a device or a link (the link itself, dangling or not),
// DosFileNotFound when no entry has that name, or the error of the walk
// (DosPathNotFound for a directory on the way that does not exist).
uint16_t DosEntryExists(std::string_view path);

// Opens an existing file, positioned at its start.
uint16_t DosOpen(std::string_view path, DosAccess access, DosFile& file);
// Creates a file for reading and writing, or truncates the existing one
// (an existing name matched in another case keeps its host name).
uint16_t DosCreate(std::string_view path, DosFile& file);
// Opens an existing file for writing, positioned at its end.
uint16_t DosOpenAppend(std::string_view path, DosFile& file);
// Closes the file; DosInvalidHandle when it was not open.
uint16_t DosClose(DosFile& file);

// Reads up to count bytes at the current position; done < count only at
// the end of the file.
uint16_t DosRead(DosFile& file, void* buffer, std::size_t count, std::size_t& done);
// Writes count bytes at the current position.  A full disk is no error:
// the write comes back with done < count, as DOS does it.  A count of 0
// writes nothing.
uint16_t DosWrite(DosFile& file, const void* buffer, std::size_t count, std::size_t& done);
// Moves the position; position receives the new offset from the start.
// A position before the start of the file gives DosSeekError.
uint16_t DosSeek(DosFile& file, int32_t offset, DosOrigin origin, int32_t& position);
uint16_t DosSeek(DosFile& file, int32_t offset, DosOrigin origin = DosFromStart);
uint16_t DosFileSize(DosFile& file, int32_t& size);
// Cuts the file at the current position.
uint16_t DosTruncate(DosFile& file);

// Packed DOS date and time: the date in the high word
// ((year - 1980) << 9 | month << 5 | day), the time in the low word
// (hour << 11 | minute << 5 | seconds / 2), in local time.  Host times
// outside 1980-2107 are clamped to that range.
uint16_t DosGetFileTime(DosFile& file, uint32_t& packed);
uint16_t DosSetFileTime(DosFile& file, uint32_t packed);

uint16_t DosDelete(std::string_view path);
// Deletes the path only when it is still the file that made was created as
// by DosCreate (open or closed since): a file that stood under that name
// before, or anything put there since, stays, with DosAccessDenied.
uint16_t DosDeleteCreated(std::string_view path, const DosFile& made);
// Renames (or moves within the host) a file; an existing target gives
// DosAccessDenied, as DOS never replaces a file by renaming.
uint16_t DosRename(std::string_view from, std::string_view to);

// Free bytes on a drive: 0 the current drive (the file system of the
// current directory), 3 drive C (the host's root); others DosInvalidDrive.
// More than 4 GiB reads as 0xFFFFFFFF.
uint16_t DosDiskFree(uint8_t drive, uint32_t& freeBytes);
