#include "platform/dos/dos_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <utility>

#include "platform/dos/dos_path.h"
#include "platform/dos/dos_time.h"

namespace {

bool IsReadOnly(const struct stat& st) { return (st.st_mode & S_IWUSR) == 0; }

bool MayWrite(DosAccess access) { return access != DosReadOnly; }
bool MayRead(DosAccess access) { return access != DosWriteOnly; }

void CloseQuietly(int fd) {
  // A close interrupted by a signal has still given the descriptor back.
  close(fd);
}

void Adopt(DosFile& file, int fd, DosAccess access) {
  DosClose(file);
  file.Handle = fd;
  file.Access = access;
  file.TimeSet = false;
  file.Time = 0;
  file.Created = false;
  file.Device = 0;
  file.Inode = 0;
}

// Notes the host file an open record has just made.  A file whose identity
// cannot be read is never taken for one this program made.
void MarkCreated(DosFile& file) {
  struct stat st;
  if (fstat(file.Handle, &st) != 0) return;
  file.Created = true;
  file.Device = static_cast<uint64_t>(st.st_dev);
  file.Inode = static_cast<uint64_t>(st.st_ino);
}

bool IsLink(const char* hostPath) {
  struct stat st;
  return lstat(hostPath, &st) == 0 && S_ISLNK(st.st_mode);
}

// The DOS error of an open for writing that did not follow the path's last
// component: a link there is an entry this program must not write through.
uint16_t WriteOpenError(int hostErrno, const char* hostPath) {
  if (hostErrno == ELOOP && IsLink(hostPath)) return DosAccessDenied;
  return DosErrorFromErrno(hostErrno);
}

int OpenFlags(DosAccess access) {
  switch (access) {
    case DosWriteOnly:
      return O_WRONLY;
    case DosReadWrite:
      return O_RDWR;
    default:
      return O_RDONLY;
  }
}

// Checks an open descriptor against what the DOS layer lets a program
// open: a regular file of at most 2^31 - 1 bytes, and, for writing, one
// that is not read-only (root's rights bypass the mode bits, DOS's do not).
uint16_t CheckOpened(int fd, DosAccess access) {
  struct stat st;
  if (fstat(fd, &st) != 0) return DosErrorFromErrno(errno);
  if (!S_ISREG(st.st_mode)) return DosAccessDenied;
  if (st.st_size > DosLargestFile) return DosFileTooLarge;
  if (MayWrite(access) && IsReadOnly(st)) return DosAccessDenied;
  return DosOk;
}

uint16_t ApplyTime(int fd, uint32_t packed) {
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;  // DOS keeps no access time
  times[1].tv_sec = HostTimeFromPacked(packed);
  times[1].tv_nsec = 0;
  if (futimens(fd, times) != 0) return DosErrorFromErrno(errno);
  return DosOk;
}

}  // namespace

DosFile::DosFile(DosFile&& other) noexcept
    : Handle(other.Handle),
      Access(other.Access),
      TimeSet(other.TimeSet),
      Time(other.Time),
      Created(other.Created),
      Device(other.Device),
      Inode(other.Inode) {
  other.Handle = -1;
  other.TimeSet = false;
  other.Created = false;
}

DosFile& DosFile::operator=(DosFile&& other) noexcept {
  if (this != &other) {
    DosClose(*this);
    Handle = other.Handle;
    Access = other.Access;
    TimeSet = other.TimeSet;
    Time = other.Time;
    Created = other.Created;
    Device = other.Device;
    Inode = other.Inode;
    other.Handle = -1;
    other.TimeSet = false;
    other.Created = false;
  }
  return *this;
}

DosFile::~DosFile() { DosClose(*this); }

uint16_t DosEntryExists(std::string_view path) {
  // The walk itself looks at the entry, never at what a link leads to.
  HostPath host;
  return ResolveDosPath(path, DosMustExist, host);
}

uint16_t DosOpen(std::string_view path, DosAccess access, DosFile& file) {
  HostPath host;
  uint16_t error = ResolveDosPath(path, DosMustExist, host);
  if (error != DosOk) return error;
  // Non-blocking, so that a pipe met where a file was expected cannot
  // hang the open; it is refused below.
  int flags = OpenFlags(access) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  // A file is written only under its own name, never through a link.
  if (MayWrite(access)) flags |= O_NOFOLLOW;
  int fd = open(host.Text, flags);
  if (fd < 0) return MayWrite(access) ? WriteOpenError(errno, host.Text) : DosErrorFromErrno(errno);
  error = CheckOpened(fd, access);
  if (error != DosOk) {
    CloseQuietly(fd);
    return error;
  }
  Adopt(file, fd, access);
  return DosOk;
}

uint16_t DosCreate(std::string_view path, DosFile& file) {
  HostPath host;
  uint16_t error = ResolveDosPath(path, DosMayBeNew, host);
  if (error != DosOk) return error;
  constexpr int flags = O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  // With O_EXCL the host refuses any entry of the name, a link included.
  int fd = open(host.Text, flags | O_CREAT | O_EXCL, 0666);
  if (fd >= 0) {
    Adopt(file, fd, DosReadWrite);
    MarkCreated(file);
    return DosOk;
  }
  if (errno == EEXIST) {
    // It exists: it is truncated only after it has passed the read-only
    // test, which the host does not make for root.
    fd = open(host.Text, flags | O_NOFOLLOW);
    if (fd < 0) return WriteOpenError(errno, host.Text);
    struct stat st;
    if (fstat(fd, &st) != 0) {
      error = DosErrorFromErrno(errno);
    } else if (!S_ISREG(st.st_mode) || IsReadOnly(st)) {
      error = DosAccessDenied;
    } else if (ftruncate(fd, 0) != 0) {
      error = DosErrorFromErrno(errno);
    }
    if (error != DosOk) {
      CloseQuietly(fd);
      return error;
    }
    Adopt(file, fd, DosReadWrite);
    return DosOk;
  }
  return DosErrorFromErrno(errno);
}

uint16_t DosOpenAppend(std::string_view path, DosFile& file) {
  DosFile opened;
  uint16_t error = DosOpen(path, DosWriteOnly, opened);
  if (error != DosOk) return error;
  error = DosSeek(opened, 0, DosFromEnd);
  if (error != DosOk) return error;
  file = std::move(opened);
  return DosOk;
}

uint16_t DosClose(DosFile& file) {
  if (!file.IsOpen()) return DosInvalidHandle;
  // Writes after a date was set moved the host's modification time; the
  // date the program set is the one the file keeps.
  if (file.TimeSet) ApplyTime(file.Handle, file.Time);
  int fd = file.Handle;
  file.Handle = -1;
  file.TimeSet = false;
  if (close(fd) != 0 && errno != EINTR) return DosErrorFromErrno(errno);
  return DosOk;
}

uint16_t DosRead(DosFile& file, void* buffer, std::size_t count, std::size_t& done) {
  done = 0;
  if (!file.IsOpen()) return DosInvalidHandle;
  if (!MayRead(file.Access)) return DosAccessDenied;
  auto* bytes = static_cast<unsigned char*>(buffer);
  while (done < count) {
    ssize_t got = read(file.Handle, bytes + done, count - done);
    if (got < 0) {
      if (errno == EINTR) continue;
      return DosErrorFromErrno(errno);
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return DosOk;
}

uint16_t DosWrite(DosFile& file, const void* buffer, std::size_t count, std::size_t& done) {
  done = 0;
  if (!file.IsOpen()) return DosInvalidHandle;
  if (!MayWrite(file.Access)) return DosAccessDenied;
  off_t position = lseek(file.Handle, 0, SEEK_CUR);
  if (position < 0) return DosErrorFromErrno(errno);
  // Offsets are signed 32-bit numbers everywhere above this layer; a file
  // must not grow past what they can reach.
  int64_t room = DosLargestFile - position;
  if (room < 0) room = 0;
  if (static_cast<uint64_t>(count) > static_cast<uint64_t>(room)) count = static_cast<std::size_t>(room);
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  while (done < count) {
    ssize_t put = write(file.Handle, bytes + done, count - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      // A full disk or file system limit: the short count tells the caller.
      if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) break;
      return DosErrorFromErrno(errno);
    }
    if (put == 0) break;
    done += static_cast<std::size_t>(put);
  }
  return DosOk;
}

uint16_t DosSeek(DosFile& file, int32_t offset, DosOrigin origin, int32_t& position) {
  if (!file.IsOpen()) return DosInvalidHandle;
  int64_t base = 0;
  if (origin == DosFromCurrent) {
    base = lseek(file.Handle, 0, SEEK_CUR);
  } else if (origin == DosFromEnd) {
    struct stat st;
    base = fstat(file.Handle, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
  }
  if (base < 0) return DosErrorFromErrno(errno);
  int64_t target = base + offset;
  if (target < 0 || target > DosLargestFile) return DosSeekError;
  if (lseek(file.Handle, static_cast<off_t>(target), SEEK_SET) < 0) return DosErrorFromErrno(errno);
  position = static_cast<int32_t>(target);
  return DosOk;
}

uint16_t DosSeek(DosFile& file, int32_t offset, DosOrigin origin) {
  int32_t position = 0;
  return DosSeek(file, offset, origin, position);
}

uint16_t DosFileSize(DosFile& file, int32_t& size) {
  if (!file.IsOpen()) return DosInvalidHandle;
  struct stat st;
  if (fstat(file.Handle, &st) != 0) return DosErrorFromErrno(errno);
  // Another program may have grown the file past what the system can
  // count; a size cut to 32 bits would be wrong, so it is refused.
  if (st.st_size > DosLargestFile) return DosFileTooLarge;
  size = static_cast<int32_t>(st.st_size);
  return DosOk;
}

uint16_t DosTruncate(DosFile& file) {
  if (!file.IsOpen()) return DosInvalidHandle;
  if (!MayWrite(file.Access)) return DosAccessDenied;
  off_t position = lseek(file.Handle, 0, SEEK_CUR);
  if (position < 0 || ftruncate(file.Handle, position) != 0) return DosErrorFromErrno(errno);
  return DosOk;
}

uint16_t DosGetFileTime(DosFile& file, uint32_t& packed) {
  if (!file.IsOpen()) return DosInvalidHandle;
  if (file.TimeSet) {
    packed = file.Time;
    return DosOk;
  }
  struct stat st;
  if (fstat(file.Handle, &st) != 0) return DosErrorFromErrno(errno);
  packed = PackedDosTime(st.st_mtime);
  return DosOk;
}

uint16_t DosSetFileTime(DosFile& file, uint32_t packed) {
  if (!file.IsOpen()) return DosInvalidHandle;
  uint16_t error = ApplyTime(file.Handle, packed);
  if (error != DosOk) return error;
  file.TimeSet = true;
  file.Time = packed;
  return DosOk;
}

uint16_t DosDelete(std::string_view path) {
  HostPath host;
  uint16_t error = ResolveDosPath(path, DosMustExist, host);
  if (error != DosOk) return error;
  struct stat st;
  if (lstat(host.Text, &st) != 0) return DosErrorFromErrno(errno);
  // A link is removed itself; of the rest, only writable files.
  if (!S_ISLNK(st.st_mode) && (!S_ISREG(st.st_mode) || IsReadOnly(st))) return DosAccessDenied;
  if (unlink(host.Text) != 0) return DosErrorFromErrno(errno);
  return DosOk;
}

uint16_t DosDeleteCreated(std::string_view path, const DosFile& made) {
  HostPath host;
  uint16_t error = ResolveDosPath(path, DosMustExist, host);
  if (error != DosOk) return error;
  struct stat st;
  if (lstat(host.Text, &st) != 0) return DosErrorFromErrno(errno);
  bool same = S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_dev) == made.Device &&
              static_cast<uint64_t>(st.st_ino) == made.Inode;
  if (!made.Created || !same) return DosAccessDenied;
  if (unlink(host.Text) != 0) return DosErrorFromErrno(errno);
  return DosOk;
}

uint16_t DosRename(std::string_view from, std::string_view to) {
  HostPath source;
  uint16_t error = ResolveDosPath(from, DosMustExist, source);
  if (error != DosOk) return error;
  HostPath target;
  error = ResolveDosPath(to, DosMayBeNew, target);
  if (error != DosOk) return error;
  struct stat st;
  if (lstat(target.Text, &st) == 0) return DosAccessDenied;
  if (errno != ENOENT) return DosErrorFromErrno(errno);
  if (rename(source.Text, target.Text) != 0) return DosErrorFromErrno(errno);
  return DosOk;
}

uint16_t DosDiskFree(uint8_t drive, uint32_t& freeBytes) {
  const char* where = nullptr;
  if (drive == 0) {
    where = ".";
  } else if (drive == 3) {
    where = "/";
  } else {
    return DosInvalidDrive;
  }
  struct statvfs fs;
  if (statvfs(where, &fs) != 0) return DosErrorFromErrno(errno);
  uint64_t bytes = static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize;
  freeBytes = bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(bytes);
  return DosOk;
}
