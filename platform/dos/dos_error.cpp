/*
 * Folds the host's many errno values into the few DOS error numbers with one stateless switch, so
 * the exact host cause cannot be recovered from the result.
 */
#include "platform/dos/dos_error.h"

#include <cerrno>

uint16_t DosErrorFromErrno(int hostErrno) {
  switch (hostErrno) {
    case 0:
      return DosOk;
    case ENOENT:
      return DosFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return DosPathNotFound;
    case EMFILE:
    case ENFILE:
      return DosTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EEXIST:
    case ENOTEMPTY:
    case ETXTBSY:
    case EBUSY:
    case ENXIO:  // a pipe or device where a file was expected
      return DosAccessDenied;
    case EBADF:
      return DosInvalidHandle;
    case ENOMEM:
      return DosInsufficientMemory;
    case EXDEV:
      return DosNotSameDevice;
    case ENOSPC:
    // A used-up quota counts as a full disk, even if the disk itself has room.
    case EDQUOT:
      return DosDiskFull;
    case EROFS:
      return DosWriteProtected;
    // An errno not listed, such as EIO, becomes 162, so a nonzero errno never comes back as
    // success.
    default:
      return DosGeneralFailure;
  }
}
