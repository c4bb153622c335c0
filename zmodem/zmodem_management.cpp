#include "zmodem/zmodem_management.h"

#include "platform/dos/dos_files.h"
#include "port/port_operations.h"
#include "protocol/file_buffering.h"
#include "protocol/file_selection.h"
#include "protocol/incoming_rename.h"
#include "protocol/protocol_operations.h"
#include "support/memory.h"
#include "support/status.h"
#include "zmodem/zmodem_record.h"
#include "zmodem/zmodem_resume_check.h"

namespace {

enum class Decision { Write, Append, Refuse };

// The rule of a management option for a file that exists here.  Dates
// are seconds since 1970, lengths bytes, both compared signed.
Decision ExistingFileRule(uint8_t Option, int32_t IncomingDate, int32_t LocalDate, int32_t IncomingSize,
                          int32_t LocalSize) {
  switch (Option) {
    case 0:
    case ZMCLOB:
      return Decision::Write;
    case ZMNEWL:
      return IncomingDate > LocalDate || IncomingSize > LocalSize ? Decision::Write : Decision::Refuse;
    case ZMCRC:  // no CRC comparison is made: as ZMNEW
    case ZMNEW:
      return IncomingDate > LocalDate ? Decision::Write : Decision::Refuse;
    case ZMAPND:
      return Decision::Append;
    case ZMDIFF:
      return IncomingDate == LocalDate && IncomingSize == LocalSize ? Decision::Refuse : Decision::Write;
    default:  // ZMPROT
      return Decision::Refuse;
  }
}

void GiveUp(ProtocolRecord& p) {
  DosClose(p.DataFile);
  ReleaseBlock(p.FileBuffer, DiskBufferSize);
}

}  // namespace

void ZmodemOpenForWriting(EngineRecord* Engine) {
  ZmodemRecord* z = static_cast<ZmodemRecord*>(Engine);
  ProtocolRecord& p = *Engine->Common;
  LastStatus = StatusOk;
  if (!TryAllocate(p.FileBuffer, DiskBufferSize)) {
    PortError(p.Port, StatusOutOfMemory);
    ReportStatus(Engine, false, false);
    return;
  }
  bool skipIfAbsent = (z->MgmtOption & ZMSKNOLOC) != 0;
  uint8_t option = z->MgmtOption & 7;
  if (z->ResumeWanted) z->ConvOption |= ZCRESUM;

  // Received names are cut to 8.3: a name this receive already created a
  // file under belongs to another file of the batch, so this one takes a
  // free name of its own rather than meet that file as an existing one.
  if (ReceivedThisRun(z->ReceivedNames, p.FilePath.view())) {
    if (!RenameToFreeName(p.FilePath)) {
      LastStatus = StatusCantOverwrite;
      GiveUp(p);
      return;
    }
    PortError(p.Port, StatusFileRenamed + NonFatalOffset);
    ReportStatus(Engine, false, false);
    LastStatus = StatusOk;
  }

  int32_t localSize = 0;
  int32_t localDate = 0;
  uint16_t error = DosEntryExists(p.FilePath.view());
  if (error != DosOk && error != DosFileNotFound) {
    PortError(p.Port, error);
    GiveUp(p);
    return;
  }
  bool exists = error == DosOk;
  // An entry that cannot be opened for writing (a link, a read-only file,
  // a directory) is never changed, whatever the rules say: the file is
  // skipped and the batch goes on.  Its size, date and bytes are not read
  // either, so nothing a link leads to decides anything here.
  if (exists && DosOpen(p.FilePath.view(), DosReadWrite, p.DataFile) != DosOk) {
    LastStatus = StatusCantOverwrite;
    GiveUp(p);
    return;
  }
  if (exists) {
    uint32_t packed = 0;
    DosFileSize(p.DataFile, localSize);
    DosGetFileTime(p.DataFile, packed);
    localDate = DosTimeToUnix(packed);
    DosClose(p.DataFile);
  }

  int32_t startAt = 0;
  int32_t position = 0;
  bool resume = exists && p.FileSize > localSize && (z->ConvOption & 3) == ZCRESUM;
  if (resume && localSize > 0) {
    // Only the start of the same file is carried on from: another file of
    // that name would come out as the old bytes and the new one's rest.
    resume = SenderHasLocalStart(z, localSize);
    if (LastStatus != StatusOk) {
      GiveUp(p);
      return;
    }
  }
  if (resume) {
    // Crash recovery: the data go on after what is already here.
    startAt = localSize;
    position = localSize;
    p.InitialOffset = localSize;
  } else {
    p.InitialOffset = 0;
    if (skipIfAbsent && !exists) {
      LastStatus = StatusFileDoesNotExist;
      GiveUp(p);
      return;
    }
    if (exists) {
      switch (ExistingFileRule(option, static_cast<int32_t>(p.FileDate), localDate, p.FileSize, localSize)) {
        case Decision::Refuse:
          LastStatus = StatusCantOverwrite;
          GiveUp(p);
          return;
        case Decision::Append:
          // The position counts from the start of the incoming file while
          // the bytes land after the old end.
          startAt = localSize;
          break;
        case Decision::Write:
          break;
      }
    }
  }

  // Remembered before the file is touched, so that no file is changed
  // for want of this memory.
  if (!RememberReceived(z->ReceivedNames, p.FilePath.view())) {
    PortError(p.Port, StatusOutOfMemory);
    GiveUp(p);
    return;
  }
  if (startAt == 0) {
    error = DosCreate(p.FilePath.view(), p.DataFile);
  } else {
    error = DosOpen(p.FilePath.view(), DosReadWrite, p.DataFile);
    if (error == DosOk) error = DosSeek(p.DataFile, startAt, DosFromStart);
  }
  if (error != DosOk) {
    PortError(p.Port, error);
    GiveUp(p);
    return;
  }
  p.FilePosition = position;
  p.BufferStart = position;
  p.LastPosition = position;
  p.BufferEnd = BufferEndFor(p.BufferStart);
  p.FileIsOpen = true;
}

void ZmodemCloseAfterWriting(EngineRecord* Engine) {
  ProtocolRecord& p = *Engine->Common;
  if (!p.FileIsOpen) return;
  std::size_t count = static_cast<std::size_t>(p.FilePosition - p.BufferStart);
  std::size_t done = 0;
  uint16_t error = DosWrite(p.DataFile, p.FileBuffer, count, done);
  if (error != DosOk)
    PortError(p.Port, error);
  else if (done < count)
    PortError(p.Port, StatusDiskFull);
  if (p.FileDate != 0) DosSetFileTime(p.DataFile, UnixToDosTime(static_cast<int32_t>(p.FileDate)));
  DosClose(p.DataFile);
  ReleaseBlock(p.FileBuffer, DiskBufferSize);
  p.FileIsOpen = false;
}
