#include "protocol/file_buffering.h"

#include <algorithm>
#include <cstring>

#include "platform/dos/dos_files.h"
#include "port/port_operations.h"
#include "protocol/incoming_rename.h"
#include "protocol/protocol_operations.h"
#include "support/checksums.h"
#include "support/memory.h"
#include "support/status.h"

namespace {

void ReleaseFileBuffer(ProtocolRecord& p) { ReleaseBlock(p.FileBuffer, DiskBufferSize); }

// Writes Count bytes of the buffer at the file's current position; false
// after reporting a DOS error or a short write (a full disk).
bool WriteBuffered(ProtocolRecord& p, int32_t Count) {
  if (Count <= 0) return true;
  std::size_t done = 0;
  uint16_t error = DosWrite(p.DataFile, p.FileBuffer, static_cast<std::size_t>(Count), done);
  if (error != DosOk) {
    PortError(p.Port, error);
    return false;
  }
  if (done < static_cast<std::size_t>(Count)) {
    PortError(p.Port, StatusDiskFull);
    return false;
  }
  return true;
}

// Buffering of a received file starts again at FilePosition.
void RestartBufferAt(ProtocolRecord& p) {
  p.BufferStart = p.FilePosition;
  p.BufferEnd = BufferEndFor(p.FilePosition);
  p.LastPosition = p.FilePosition;
}

// Where a block of Count bytes at Position ends, reckoned past the reach
// of the 32-bit offsets near the largest file.
int64_t BlockEnd(int32_t Position, uint16_t Count) { return int64_t(Position) + Count; }

}  // namespace

void OpenForReading(EngineRecord* Engine) {
  ProtocolRecord& p = *Engine->Common;
  if (p.FileIsOpen) return;
  if (p.FilePath.empty()) {
    PortError(p.Port, StatusFileNotFound);
    return;
  }
  if (!TryAllocate(p.FileBuffer, DiskBufferSize)) {
    PortError(p.Port, StatusOutOfMemory);
    return;
  }
  // Sending only reads: a read-only file can be sent.
  uint16_t error = DosOpen(p.FilePath, DosReadOnly, p.DataFile);
  if (error != DosOk) {
    PortError(p.Port, error);
    ReleaseFileBuffer(p);
    return;
  }
  int32_t size = 0;
  DosFileSize(p.DataFile, size);
  p.FileSize = size;
  p.BytesLeft = size;
  ReportStatus(Engine, false, false);
  uint32_t packed = 0;
  DosGetFileTime(p.DataFile, packed);
  p.FileDate = packed;
  p.BufferStart = 0;
  p.BufferEnd = 0;
  p.LastPosition = 0;
  p.EndInBuffer = false;
  p.FileIsOpen = true;
  LastStatus = StatusOk;
}

bool ReadFileBlock(EngineRecord* Engine, uint8_t* Block, uint16_t& Count) {
  ProtocolRecord& p = *Engine->Common;
  LastStatus = StatusOk;
  // Moved back, or jumped past the buffer: the refill keeps nothing.
  if (p.FilePosition < p.LastPosition || p.FilePosition > p.BufferEnd) p.BufferEnd = p.FilePosition;
  if (BlockEnd(p.FilePosition, Count) > p.BufferEnd) {
    // The bytes of the request already buffered move to the front.  Where
    // the buffer holds the end of the file, what lies past it is fill, not
    // data, and is not kept.
    int32_t keep = p.BufferEnd - p.FilePosition;
    if (p.EndInBuffer && p.DataEnd - p.FilePosition < keep) keep = p.DataEnd - p.FilePosition;
    if (keep < 0) keep = 0;
    if (keep > 0) std::memmove(p.FileBuffer, p.FileBuffer + (p.FilePosition - p.BufferStart), keep);
    std::size_t wanted = DiskBufferSize - keep;
    std::size_t got = 0;
    uint16_t error = DosSeek(p.DataFile, p.FilePosition + keep, DosFromStart);
    if (error == DosOk) error = DosRead(p.DataFile, p.FileBuffer + keep, wanted, got);
    if (error != DosOk) {
      PortError(p.Port, error);
      Count = 0;
      return true;
    }
    p.BufferStart = p.FilePosition;
    p.BufferEnd = BufferEndFor(p.FilePosition);
    if (got < wanted) {
      p.DataEnd = p.FilePosition + keep + static_cast<int32_t>(got);
      std::memset(p.FileBuffer + keep + got, EndFillChar, wanted - got);
      p.EndInBuffer = true;
    } else {
      p.EndInBuffer = false;
    }
  }
  std::memcpy(Block, p.FileBuffer + (p.FilePosition - p.BufferStart), Count);
  p.LastPosition = p.FilePosition;
  if (p.EndInBuffer && BlockEnd(p.FilePosition, Count) >= p.DataEnd) {
    // A position past the end (a peer may ask for one) delivers nothing.
    int32_t left = p.DataEnd - p.FilePosition;
    Count = static_cast<uint16_t>(left > 0 ? left : 0);
    return true;
  }
  return false;
}

void CloseAfterReading(EngineRecord* Engine) {
  ProtocolRecord& p = *Engine->Common;
  if (!p.FileIsOpen) return;
  DosClose(p.DataFile);
  ReleaseFileBuffer(p);
  p.FileIsOpen = false;
}

void OpenForWriting(EngineRecord* Engine) {
  ProtocolRecord& p = *Engine->Common;
  if (!TryAllocate(p.FileBuffer, DiskBufferSize)) {
    PortError(p.Port, StatusOutOfMemory);
    EndStatus(Engine);
    return;
  }
  // Only whether the name is taken matters here: any entry counts, a
  // read-only file, one too large to open or a link (dangling or not)
  // among them, so that the incoming file is renamed around it.
  uint16_t error = DosEntryExists(p.FilePath);
  const bool exists = error == DosOk;
  const bool rename = exists && p.ExistingFileAction == RenameIncoming;
  if (!exists && error != DosFileNotFound) {
    PortError(p.Port, error);
  } else if ((exists && p.ExistingFileAction == RefuseExisting) || (rename && !RenameToFreeName(p.FilePath))) {
    // The new name is one that nothing has yet; when none is left the
    // file is refused, as an existing file is under RefuseExisting.
    PortError(p.Port, StatusFileExists + NonFatalOffset);
  } else {
    if (rename) PortError(p.Port, StatusFileRenamed + NonFatalOffset);
    // The rename shows in the status window but does not fail the file.
    ReportStatus(Engine, false, false);
    LastStatus = StatusOk;
    error = DosCreate(p.FilePath, p.DataFile);
    if (error == DosOk) {
      p.BufferStart = 0;
      p.LastPosition = 0;
      p.BufferEnd = DiskBufferSize;
      p.FileIsOpen = true;
      return;
    }
    PortError(p.Port, error);
  }
  ReleaseFileBuffer(p);
}

bool WriteFileBlock(EngineRecord* Engine, const uint8_t* Block, uint16_t Count) {
  ProtocolRecord& p = *Engine->Common;
  LastStatus = StatusOk;
  if (!p.FileIsOpen) {
    PortError(p.Port, StatusFileNotOpen);
    return true;
  }
  if (BlockEnd(p.FilePosition, Count) > DosLargestFile) {
    // Past what a file may hold: the disk is as good as full.
    PortError(p.Port, StatusDiskFull);
    return true;
  }
  if (p.FilePosition < p.LastPosition) {
    // Moved back: what is buffered below FilePosition goes to the file at
    // its own offsets (the file stands at BufferStart), the rest is
    // dropped, and buffering starts again at FilePosition.
    if (!WriteBuffered(p, p.FilePosition - p.BufferStart)) return true;
    uint16_t error = DosSeek(p.DataFile, p.FilePosition, DosFromStart);
    if (error != DosOk) {
      PortError(p.Port, error);
      return true;
    }
    RestartBufferAt(p);
  }
  if (BlockEnd(p.FilePosition, Count) > p.BufferEnd) {
    if (!WriteBuffered(p, p.FilePosition - p.BufferStart)) return true;
    RestartBufferAt(p);
  }
  std::memcpy(p.FileBuffer + (p.FilePosition - p.BufferStart), Block, Count);
  p.LastPosition += Count;
  return false;
}

void CloseAfterWriting(EngineRecord* Engine) {
  ProtocolRecord& p = *Engine->Common;
  if (!p.FileIsOpen) return;
  WriteBuffered(p, p.FilePosition - p.BufferStart);
  DosClose(p.DataFile);
  ReleaseFileBuffer(p);
  p.FileIsOpen = false;
}

int32_t BufferEndFor(int32_t Start) {
  return static_cast<int32_t>(std::min<int64_t>(int64_t(Start) + DiskBufferSize, DosLargestFile));
}

uint32_t FileCrc32(EngineRecord* Engine, std::string_view Name, int32_t Limit) {
  PortRecord* port = Engine->Common->Port;
  LastStatus = StatusOk;
  bool whole = Limit == 0;
  if (whole) Limit = DosLargestFile;
  uint8_t* buffer = nullptr;
  if (!TryAllocate(buffer, DiskBufferSize)) {
    PortError(port, StatusOutOfMemory + NonFatalOffset);
    return 0;
  }
  DosFile file;
  uint16_t error = DosOpen(Name, DosReadOnly, file);
  if (error != DosOk) {
    PortError(port, NonFatalOffset + error);
    ReleaseBlock(buffer, DiskBufferSize);
    return 0;
  }
  uint32_t crc = 0xFFFFFFFF;
  int64_t total = 0;
  std::size_t got = 0;
  do {
    if (DosRead(file, buffer, DiskBufferSize, got) != DosOk) break;
    std::size_t counted = got;
    if (!whole) {
      total += static_cast<int64_t>(got);
      if (total > Limit) counted -= static_cast<std::size_t>(total - Limit);
    }
    crc = Crc32Block(buffer, counted, crc);
  } while (got > 0 && total < Limit);
  DosClose(file);
  ReleaseBlock(buffer, DiskBufferSize);
  return crc;
}
