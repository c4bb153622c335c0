#pragma once
// The default file procedures of ProtocolRecord: the engines read the file
// they send and store the file they receive through one buffer of
// DiskBufferSize bytes, so the disk sees few large transfers while the
// engines work in blocks of 128 to 1024 bytes.  The engine says where it
// is through FilePosition, which it advances itself after each block; it
// may move back (a resend) or start in the middle (a resume).
// Errors go through PortError with the DOS error number unchanged.

#include <cstdint>
#include <string_view>

#include "protocol/protocol_record.h"

// Opens FilePath for reading and sets FileSize, BytesLeft and FileDate.
// Nothing happens when a file is already open; an empty FilePath gives 2.
void OpenForReading(EngineRecord* Engine);
// Copies Count bytes at FilePosition into Block (Count at most 8192).
// Beyond the end of the file Block holds EndFillChar.  True when the block
// holds the end of the file, with Count cut to the bytes left, or on a
// read error, with Count 0.
bool ReadFileBlock(EngineRecord* Engine, uint8_t* Block, uint16_t& Count);
// Closes the file sent; safe to call twice.
void CloseAfterReading(EngineRecord* Engine);

// Creates FilePath for a received file.  When it exists, ExistingFileAction
// decides: RefuseExisting reports 19911 and creates nothing; RenameIncoming
// takes the first free name of RenameToFreeName (reported as 19910, which
// leaves LastStatus 0), or reports 19911 and creates nothing when none is
// free; any other value overwrites.
void OpenForWriting(EngineRecord* Engine);
// Stores Count bytes (at most 8192) at FilePosition; true when they were
// not stored (103 when no file is open, a DOS error, or 101 on a full disk).
bool WriteFileBlock(EngineRecord* Engine, const uint8_t* Block, uint16_t Count);
// Writes what is buffered up to FilePosition and closes; safe to call twice.
void CloseAfterWriting(EngineRecord* Engine);

// The end of a buffer that starts at Start: DiskBufferSize bytes on, or
// the largest file offset (DosLargestFile), whichever is first.
int32_t BufferEndFor(int32_t Start);

// The CRC-32 register over the first Limit bytes of the file Name (0: the
// whole file), without the final inversion of the published CRC-32.
// Errors are reported with NonFatalOffset added; the answer then means
// nothing.
uint32_t FileCrc32(EngineRecord* Engine, std::string_view Name, int32_t Limit);
