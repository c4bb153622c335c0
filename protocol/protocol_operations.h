#pragma once
// The operations every engine shares on its ProtocolRecord: making and
// freeing the record, the setters the front end configures an engine with,
// the getters the status window reads, status nesting, the transfer-time
// estimate and the wait for room in the port's transmit buffer.  Every
// operation takes the engine record and reaches the shared record through
// its Common member.

#include <cstdint>
#include <new>
#include <string_view>

#include "port/port_operations.h"
#include "protocol/protocol_record.h"
#include "support/memory.h"
#include "support/short_string.h"
#include "support/status.h"

// Allocates and fills a record referring to Port (never owned).  Out of
// memory: Common is null and LastStatus 8, reported through PortError.
void CreateProtocolRecord(ProtocolRecord*& Common, PortRecord* Port, uint16_t Options);
// Frees the record and clears the reference; null-safe.
void DestroyProtocolRecord(ProtocolRecord*& Common);

// The start every engine's create shares: the common record for Port, and
// the engine's own record, initialized and linked to it.  Null when either
// cannot be had, LastStatus saying why.
template <typename Record>
Record* NewEngineRecord(PortRecord* Port) {
  ProtocolRecord* common = nullptr;
  CreateProtocolRecord(common, Port, 0);
  if (common == nullptr) return nullptr;
  Record* engine = nullptr;
  if (!TryAllocate(engine, sizeof(Record))) {
    DestroyProtocolRecord(common);
    PortError(Port, StatusOutOfMemory);
    return nullptr;
  }
  new (engine) Record();
  engine->Common = common;
  return engine;
}

// The default hooks.
void IgnoreStatus(EngineRecord* Engine, bool Starting, bool Ending);
void IgnoreLog(EngineRecord* Engine, uint8_t Event);
bool AcceptAnyFile(EngineRecord* Engine);

void SetStatusHook(EngineRecord* Engine, StatusHookProc Hook);
void SetLogHook(EngineRecord* Engine, LogHookProc Hook);
// A Wait or Retries of 0 leaves that value as it is.
void SetHandshake(EngineRecord* Engine, uint16_t Wait, uint16_t Retries);
void SetExistingFileAction(EngineRecord* Engine, uint8_t Action);
void AddProtocolOptions(EngineRecord* Engine, uint16_t Options);

// The part of FilePath after its last '\' or ':', at most 64 characters.
String255 GetFileName(EngineRecord* Engine);
String255 GetFilePath(EngineRecord* Engine);
int32_t GetFileSize(EngineRecord* Engine);
// Bytes of the current file that have left the machine: data still in the
// port's transmit buffer is not counted, once it is more than a block.
// Never negative.
int32_t GetBytesDone(EngineRecord* Engine);
// FileSize minus GetBytesDone, never negative.
int32_t GetBytesLeft(EngineRecord* Engine);
uint16_t GetBlocksDone(EngineRecord* Engine);
int32_t GetElapsedTicks(EngineRecord* Engine);
uint16_t GetBlockErrors(EngineRecord* Engine);
uint16_t GetTotalErrors(EngineRecord* Engine);
uint8_t GetProtocolType(EngineRecord* Engine);
uint16_t GetBlockLength(EngineRecord* Engine);
uint8_t GetBlockCheck(EngineRecord* Engine);
int32_t GetInitialOffset(EngineRecord* Engine);

// Whole seconds that Bytes take on this line with this engine's block
// length, framing and turnaround; 0 when the rate comes out as 0.
int32_t EstimateSeconds(EngineRecord* Engine, int32_t Bytes);

// Calls the status hook; LastStatus is the same afterwards, whatever the
// hook does.
void ReportStatus(EngineRecord* Engine, bool Starting, bool Ending);
// The outermost BeginStatus reports Starting, the outermost EndStatus
// Ending; an EndStatus without a BeginStatus does nothing.
void BeginStatus(EngineRecord* Engine);
void EndStatus(EngineRecord* Engine);

// One engine's run on its port.  While it lasts the port's ProtocolActive
// is set (a failure the engine notes and continues from keeps its
// NonFatalOffset); at its end, whichever way the run returns, every status
// level opened since it began is ended and the flag is cleared.
class TransferScope {
 public:
  explicit TransferScope(EngineRecord* Engine);
  ~TransferScope();
  TransferScope(const TransferScope&) = delete;
  TransferScope& operator=(const TransferScope&) = delete;

 private:
  EngineRecord* engine_;
  uint8_t depth_;
};

// Zeroes the per-file counters; FileSize and BytesLeft only when no status
// level is open.
void ClearCounters(EngineRecord* Engine);

// Waits up to Ticks for Count free bytes in the port's transmit buffer.
// True when LastStatus is 0 at the end: a time-out (2923), a user abort
// (2926) or a status left by an earlier operation gives false.
bool WaitForTransmitSpace(EngineRecord* Engine, uint16_t Count, uint16_t Ticks);
