#pragma once
// The record every protocol engine shares: settings, counters, hooks and
// the state of the file being moved.  An engine is reached through its own
// record, whose first member, Common, refers to a separately allocated
// ProtocolRecord; every common operation and every hook takes the engine
// record, so an engine that installs its own hook reaches its own fields
// and the shared ones from the same argument.
//
//   struct XmodemRecord : EngineRecord { ... engine fields ... };
//
// An engine's hook gets the EngineRecord* it was called with and casts it
// back: static_cast<XmodemRecord*>(Engine).

#include <cstdint>

#include "platform/dos/dos_files.h"
#include "platform/dos/dos_search.h"
#include "support/short_string.h"
#include "support/timers.h"

struct PortRecord;
struct ProtocolRecord;

struct EngineRecord {
  ProtocolRecord* Common;
};

// Protocol type numbers (ProtocolType).  9 to 11 are names only.
constexpr uint8_t Xmodem = 0;
constexpr uint8_t XmodemCRC = 1;
constexpr uint8_t Xmodem1K = 2;
constexpr uint8_t Xmodem1KG = 3;
constexpr uint8_t Ymodem = 4;
constexpr uint8_t YmodemG = 5;
constexpr uint8_t Zmodem = 6;
constexpr uint8_t Kermit = 7;
constexpr uint8_t Ascii = 8;
constexpr uint8_t UserProt1 = 9;
constexpr uint8_t UserProt2 = 10;
constexpr uint8_t UserProt3 = 11;
constexpr uint8_t ProtocolTypeCount = 12;

// The names the status window and the log print, indexed by ProtocolType.
extern const ShortString<10> ProtocolNames[ProtocolTypeCount];

// Block-check kinds (BlockCheck).
constexpr uint8_t NoCheck = 0;
constexpr uint8_t Checksum = 1;
constexpr uint8_t Checksum2 = 2;
constexpr uint8_t Crc16 = 3;
constexpr uint8_t Crc32 = 4;
constexpr uint8_t CrcKermit = 5;
constexpr uint8_t BlockCheckCount = 6;

// The block check as the status window shows it, nine characters each.
extern const ShortString<9> BlockCheckNames[BlockCheckCount];

// Log events passed to LogHook.
constexpr uint8_t EventReceiving = 0;
constexpr uint8_t EventReceived = 1;
constexpr uint8_t EventReceiveAborted = 2;
constexpr uint8_t EventReceiveSkipped = 3;
constexpr uint8_t EventSending = 4;
constexpr uint8_t EventSent = 5;
constexpr uint8_t EventTransmitAborted = 6;
constexpr uint8_t EventTransmitSkipped = 7;

// ExistingFileAction: what a receive does when the file already exists.
// Any value other than the first two overwrites.
constexpr uint8_t RefuseExisting = 0;
constexpr uint8_t RenameIncoming = 1;
constexpr uint8_t OverwriteExisting = 2;

// One buffer of this size serves the file being sent or received.
constexpr uint16_t DiskBufferSize = 8192;
// Fills the file buffer beyond the end of the file being sent (Ctrl-Z).
constexpr uint8_t EndFillChar = 26;

// The hooks.  Engine is the engine record the operation was called with.
using StatusHookProc = void (*)(EngineRecord* Engine, bool Starting, bool Ending);
using LogHookProc = void (*)(EngineRecord* Engine, uint8_t Event);
using AcceptIncomingFunc = bool (*)(EngineRecord* Engine);
// Yields the next file to send in Name; false when there is none.
using NextFileFunc = bool (*)(EngineRecord* Engine, String255& Name);
// The six file procedures.
using OpenFileProc = void (*)(EngineRecord* Engine);
using CloseFileProc = void (*)(EngineRecord* Engine);
// Reads Count bytes at FilePosition into Block; true at the end of the
// file (Count shortened to the bytes left) or on an error.
using ReadBlockFunc = bool (*)(EngineRecord* Engine, uint8_t* Block, uint16_t& Count);
// Stores Count bytes at FilePosition; true when the block was not stored.
using WriteBlockFunc = bool (*)(EngineRecord* Engine, const uint8_t* Block, uint16_t Count);

struct ProtocolRecord {
  PortRecord* Port;  // the port the engine talks through, never owned
  uint8_t ProtocolType;
  int32_t FileSize;   // 0 when the size is not known
  uint32_t FileDate;  // packed DOS date and time
  StatusHookProc StatusHook;
  uint32_t CheckValue;  // the engines' running check of a block
  uint8_t BlockCheck;
  uint16_t HandshakeTicks;
  uint16_t HandshakeTries;
  uint16_t BlockLength;
  uint16_t BlockNumber;
  uint16_t ProtocolOptions;
  uint16_t OutputWaitTicks;  // longest wait for room in the transmit buffer
  int32_t InitialOffset;     // where the current file's transfer began
  // The paths hold 255 characters: a host path cut short would name
  // another file, so a longer one is refused, never cut.
  String255 FilePath;
  NextFileFunc NextFileHook;
  DosSearchRecord SearchState;
  String255 SearchMask;
  bool RestartSearch;
  String255 ReceiveDirectory;  // held in upper case
  LogHookProc LogHook;
  AcceptIncomingFunc AcceptIncomingHook;
  int32_t BytesLeft;
  int32_t BytesDone;  // bytes handed to, or taken from, the port
  uint16_t BlockErrors;
  uint16_t TotalErrors;
  TickTimer TransferTimer;
  int32_t TransferElapsed;  // ticks; stored by the engine before each status call
  uint8_t StatusDepth;
  uint16_t LineCps;        // characters per second the line carries
  uint16_t BlockOverhead;  // framing bytes sent with each block
  uint16_t TurnaroundMs;   // time per block spent waiting for the reply
  OpenFileProc OpenReadingProc;
  ReadBlockFunc ReadBlockProc;
  CloseFileProc CloseReadingProc;
  OpenFileProc OpenWritingProc;
  WriteBlockFunc WriteBlockProc;
  CloseFileProc CloseWritingProc;
  DosFile DataFile;
  uint8_t* FileBuffer;  // DiskBufferSize bytes while FileIsOpen
  // Buffer bookkeeping, all offsets into the file.  FilePosition is the
  // engine's: the block to read next, or the block being stored.
  int32_t BufferStart;
  int32_t BufferEnd;
  int32_t LastPosition;
  int32_t FilePosition;
  int32_t DataEnd;
  bool EndInBuffer;  // the buffer holds the end of the file
  uint8_t ExistingFileAction;
  bool FileIsOpen;
};
