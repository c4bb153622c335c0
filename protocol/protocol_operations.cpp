/*
 * Sets up and tears down the record an engine reaches through Common, and keeps the progress
 * figures and status nesting of a transfer. A new record gets harmless hooks and the buffered file
 * procedures, so an engine can call through the pointers without testing them. The progress
 * getters build on GetBytesDone, which discounts data still waiting in the port's output buffer.
 * BeginStatus and EndStatus must pair up around a transfer; TransferScope closes the levels left
 * open when its owner leaves early.
 */
#include "protocol/protocol_operations.h"

#include <new>

#include "port/port_operations.h"
#include "port/port_record.h"
#include "protocol/file_buffering.h"
#include "protocol/file_selection.h"
#include "support/memory.h"
#include "support/path_helpers.h"
#include "support/status.h"

const ShortString<10> ProtocolNames[ProtocolTypeCount] = {"Xmodem", "XmodemCRC", "Xmodem1K",  "Xmodem1KG",
                                                          "Ymodem", "YmodemG",   "Zmodem",    "Kermit",
                                                          "Ascii",  "UserProt1", "UserProt2", "UserProt3"};

// Each name is blank-padded to nine characters, the full capacity, so a comparison has to count
// the blanks.
const ShortString<9> BlockCheckNames[BlockCheckCount] = {"No check ", "Checksum ", "Checksum2",
                                                         "Crc16    ", "Crc32    ", "Crckermit"};

// Port must be a real port, since its Baud is read here. On a shortage Common comes back null.
void CreateProtocolRecord(ProtocolRecord*& Common, PortRecord* Port, uint16_t Options) {
  LastStatus = StatusOk;
  // Through the checked allocation, so that a shortage gives the record's
  // own status instead of ending the program.
  void* raw = nullptr;
  if (!TryAllocateBytes(raw, sizeof(ProtocolRecord))) {
    Common = nullptr;
    PortError(Port, StatusOutOfMemory);
    return;
  }
  // Constructed in raw storage, so plain delete does not fit it: DestroyProtocolRecord runs the
  // destructor itself and returns the same number of bytes.
  ProtocolRecord* p = new (raw) ProtocolRecord();
  p->Port = Port;
  p->FileSize = 0;
  p->FileDate = 0;
  p->StatusHook = IgnoreStatus;
  p->BlockCheck = NoCheck;
  p->HandshakeTicks = 182;
  p->HandshakeTries = 10;
  p->BlockLength = 128;
  p->ProtocolOptions = Options;
  p->OutputWaitTicks = 1092;
  p->InitialOffset = 0;
  p->NextFileHook = NextMatchingFile;
  p->LogHook = IgnoreLog;
  p->AcceptIncomingHook = AcceptAnyFile;
  p->BytesLeft = 0;
  p->BytesDone = 0;
  p->TransferElapsed = 0;
  p->StatusDepth = 0;
  // Ten line bits are reckoned for a character: 9600 baud gives 960.
  p->LineCps = static_cast<uint16_t>(Port->Baud / 10);
  p->BlockOverhead = 0;
  p->TurnaroundMs = 0;
  // These six share FileBuffer, DataFile and the buffer positions, so a replacement for one must
  // keep to the same bookkeeping or replace its partners too.
  p->OpenReadingProc = OpenForReading;
  p->ReadBlockProc = ReadFileBlock;
  p->CloseReadingProc = CloseAfterReading;
  p->OpenWritingProc = OpenForWriting;
  p->WriteBlockProc = WriteFileBlock;
  p->CloseWritingProc = CloseAfterWriting;
  p->FileBuffer = nullptr;
  p->ExistingFileAction = RefuseExisting;
  p->FileIsOpen = false;
  Common = p;
}

// A null record is accepted, and the pointer is cleared at the end, so a second call does nothing.
void DestroyProtocolRecord(ProtocolRecord*& Common) {
  if (Common == nullptr) return;
  Common->~ProtocolRecord();
  void* raw = Common;
  ReleaseBytes(raw, sizeof(ProtocolRecord));
  Common = nullptr;
}

void IgnoreStatus(EngineRecord*, bool, bool) {}
void IgnoreLog(EngineRecord*, uint8_t) {}
bool AcceptAnyFile(EngineRecord*) { return true; }

// The hook is called without a null test; IgnoreStatus is the way to switch reporting off.
void SetStatusHook(EngineRecord* Engine, StatusHookProc Hook) { Engine->Common->StatusHook = Hook; }
void SetLogHook(EngineRecord* Engine, LogHookProc Hook) { Engine->Common->LogHook = Hook; }

// A zero leaves that setting as it was, so one can be changed without the other.
void SetHandshake(EngineRecord* Engine, uint16_t Wait, uint16_t Retries) {
  ProtocolRecord& p = *Engine->Common;
  if (Wait != 0) p.HandshakeTicks = Wait;
  if (Retries != 0) p.HandshakeTries = Retries;
}

void SetExistingFileAction(EngineRecord* Engine, uint8_t Action) { Engine->Common->ExistingFileAction = Action; }

// Bits are only added; options already set stay set.
void AddProtocolOptions(EngineRecord* Engine, uint16_t Options) { Engine->Common->ProtocolOptions |= Options; }

String255 GetFileName(EngineRecord* Engine) { return NamePart(Engine->Common->FilePath); }
String255 GetFilePath(EngineRecord* Engine) { return Engine->Common->FilePath; }
int32_t GetFileSize(EngineRecord* Engine) { return Engine->Common->FileSize; }

int32_t GetBytesDone(EngineRecord* Engine) {
  const ProtocolRecord& p = *Engine->Common;
  // One read: the interrupt handler lowers the count at any moment.
  int32_t n = OutputCount(p.Port);
  if (p.BlockLength == 0 || n <= p.BlockLength) return p.BytesDone;
  // Only the data among the waiting bytes: each whole block in the buffer
  // carries BlockOverhead bytes of framing.
  int32_t waiting = n - (n / p.BlockLength) * p.BlockOverhead;
  // With BlockLength 1024, BlockOverhead 5 and 2100 bytes waiting, two whole blocks take off 10,
  // leaving 2090 of data; a BytesDone of 4096 then reads as 2006.
  int32_t done = p.BytesDone - waiting;
  return done > 0 ? done : 0;
}

// Worked out from FileSize rather than the BytesLeft field, so data still queued for output counts
// as left.
int32_t GetBytesLeft(EngineRecord* Engine) {
  int32_t left = Engine->Common->FileSize - GetBytesDone(Engine);
  return left > 0 ? left : 0;
}

uint16_t GetBlocksDone(EngineRecord* Engine) {
  uint16_t length = Engine->Common->BlockLength;
  if (length == 0) return 0;
  return static_cast<uint16_t>(GetBytesDone(Engine) / length);
}

int32_t GetElapsedTicks(EngineRecord* Engine) { return Engine->Common->TransferElapsed; }
uint16_t GetBlockErrors(EngineRecord* Engine) { return Engine->Common->BlockErrors; }
uint16_t GetTotalErrors(EngineRecord* Engine) { return Engine->Common->TotalErrors; }
uint8_t GetProtocolType(EngineRecord* Engine) { return Engine->Common->ProtocolType; }
uint16_t GetBlockLength(EngineRecord* Engine) { return Engine->Common->BlockLength; }
uint8_t GetBlockCheck(EngineRecord* Engine) { return Engine->Common->BlockCheck; }
int32_t GetInitialOffset(EngineRecord* Engine) { return Engine->Common->InitialOffset; }

// Scales LineCps by the share of each block that is data, in whole percent. At 960 characters a
// second, blocks of 1024, overhead 5 and turnaround 100 ms, the allowance is 96, a block costs
// 1125, efficiency is 91 and the rate 873, so 100000 bytes take 114 seconds.
int32_t EstimateSeconds(EngineRecord* Engine, int32_t Bytes) {
  const ProtocolRecord& p = *Engine->Common;
  if (Bytes == 0) return 0;
  // The bytes the line could have carried while waiting for each reply.
  int32_t allowance = (static_cast<int32_t>(p.TurnaroundMs) * p.LineCps) / 1000;
  int32_t per_block = static_cast<int32_t>(p.BlockLength) + p.BlockOverhead + allowance;
  if (per_block == 0) return 0;
  int32_t efficiency = (static_cast<int32_t>(p.BlockLength) * 100) / per_block;
  int32_t rate = (static_cast<int32_t>(p.LineCps) * efficiency) / 100;
  return rate > 0 ? Bytes / rate : 0;
}

void ReportStatus(EngineRecord* Engine, bool Starting, bool Ending) {
  // The hook only shows progress; it cannot change a transfer's result.
  KeepStatus keep;
  Engine->Common->StatusHook(Engine, Starting, Ending);
}

// Only the outermost level reports Starting. The depth goes up after the hook and comes down
// before it in EndStatus, so the hook sees depth 0 at both the first and the last report.
void BeginStatus(EngineRecord* Engine) {
  ProtocolRecord& p = *Engine->Common;
  ReportStatus(Engine, p.StatusDepth == 0, false);
  ++p.StatusDepth;
}

void EndStatus(EngineRecord* Engine) {
  ProtocolRecord& p = *Engine->Common;
  // An end without a matching begin is ignored, which keeps the depth from passing below zero.
  if (p.StatusDepth == 0) return;
  --p.StatusDepth;
  ReportStatus(Engine, false, p.StatusDepth == 0);
}

// Remembers the depth on entry, so that the destructor closes only levels opened since.
TransferScope::TransferScope(EngineRecord* Engine) : engine_(Engine), depth_(Engine->Common->StatusDepth) {
  Engine->Common->Port->ProtocolActive = true;
}

TransferScope::~TransferScope() {
  while (engine_->Common->StatusDepth > depth_) EndStatus(engine_);
  // Cleared after the closing reports, so the status hook still finds the protocol marked active
  // during them.
  engine_->Common->Port->ProtocolActive = false;
}

void ClearCounters(EngineRecord* Engine) {
  ProtocolRecord& p = *Engine->Common;
  // Inside an open status level the size of the file in progress stays.
  if (p.StatusDepth == 0) {
    p.FileSize = 0;
    p.BytesLeft = 0;
  }
  p.BytesDone = 0;
  p.TransferElapsed = 0;
  p.BlockErrors = 0;
  p.TotalErrors = 0;
  p.BlockNumber = 0;
}

// WaitDone is asked only while space is short, and LastStatus, not the space found, decides the
// answer.
bool WaitForTransmitSpace(EngineRecord* Engine, uint16_t Count, uint16_t Ticks) {
  PortRecord* port = Engine->Common->Port;
  TickTimer timer;
  StartTimer(timer, Ticks);
  while (OutputSpace(port) < Count && !WaitDone(port, timer)) {
  }
  return LastStatus == StatusOk;
}
