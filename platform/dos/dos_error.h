#pragma once
// Error numbers of the DOS file services, as DOS itself returns them.  The
// file services return one of these (0 for success) and the Parts put it in
// LastStatus unchanged, so the numbers double as status codes with their
// own messages.

#include <cstdint>

enum DosError : uint16_t {
  DosOk = 0,
  DosFileNotFound = 2,
  DosPathNotFound = 3,
  DosTooManyOpenFiles = 4,
  DosAccessDenied = 5,
  DosInvalidHandle = 6,
  DosInsufficientMemory = 8,
  DosInvalidDrive = 15,
  DosNotSameDevice = 17,
  DosNoMoreFiles = 18,
  // A full disk, and the critical errors, in the numbering of the
  // run-time file layer.
  DosDiskFull = 101,
  // A file of 2^31 bytes or more: past the reach of the signed 32-bit
  // offsets the programs above count in.
  DosFileTooLarge = 107,
  DosWriteProtected = 150,
  DosSeekError = 156,
  DosGeneralFailure = 162,
};

// The DOS error for a failed host call.  ENOENT gives FileNotFound; callers
// that know a directory on the way is missing say PathNotFound themselves.
uint16_t DosErrorFromErrno(int hostErrno);
