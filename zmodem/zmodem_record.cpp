/*
 * Builds and tears down the record that both transfer directions work on, and stores the caller's
 * settings in it. Creation obtains the record, adds two buffers, fills in defaults and hands the
 * pointer out last, so a failure leaves the caller with null. The settings calls do not test for
 * null and must follow creation, which resets what they store.
 */
#include "zmodem/zmodem_record.h"

#include <cstring>
#include <new>

#include "port/port_operations.h"
#include "protocol/protocol_operations.h"
#include "support/memory.h"
#include "support/status.h"
#include "zmodem/zmodem_management.h"
#include "zmodem/zmodem_wire.h"

namespace {

void ReleaseEngine(ZmodemRecord*& Engine) {
  ForgetReceived(Engine->ReceivedNames);
  ReleaseBlock(Engine->DataBuffer, ZmodemDataSize);
  ReleaseBlock(Engine->EscapeBuffer, ZmodemEscapeSize);
  DestroyProtocolRecord(Engine->Common);
  Engine->~ZmodemRecord();
  ReleaseBlock(Engine, sizeof(ZmodemRecord));
}

}  // namespace

void CreateZmodem(ZmodemRecord*& Engine, PortRecord* Port) {
  Engine = nullptr;
  ZmodemRecord* z = NewEngineRecord<ZmodemRecord>(Port);
  if (z == nullptr) return;
  ProtocolRecord* common = z->Common;
  // ReleaseEngine reads these three pointers, so they need defined values before the first
  // allocation can fail.
  z->DataBuffer = nullptr;
  z->EscapeBuffer = nullptr;
  z->ReceivedNames = nullptr;
  if (!TryAllocate(z->DataBuffer, ZmodemDataSize) || !TryAllocate(z->EscapeBuffer, ZmodemEscapeSize)) {
    ReleaseEngine(z);
    PortError(Port, StatusOutOfMemory);
    return;
  }

  common->ProtocolType = Zmodem;
  common->FilePosition = 0;
  common->BlockCheck = Crc32;
  common->FileDate = 0;
  common->BlockLength = ZmodemDataSize;
  common->FileIsOpen = false;
  common->BlockOverhead = 20;
  common->TurnaroundMs = 0;
  // At about 18 ticks a second this is near one minute, applied to each character while the sender
  // awaits ZRINIT.
  common->HandshakeTicks = 1092;
  common->OpenWritingProc = ZmodemOpenForWriting;
  common->CloseWritingProc = ZmodemCloseAfterWriting;

  z->UseCrc32 = true;
  z->Crc32Allowed = true;
  z->LastHeaderPos = 0;
  std::memset(z->AttnString, 0, sizeof z->AttnString);
  z->ConvOption = 0;
  z->MgmtOption = ZMNEW;
  z->TransportOption = 0;
  z->MgmtOverride = false;
  z->ResumeWanted = false;
  // No header has been seen yet: a type every dispatch passes over.
  z->LastFrameType = ZRQINIT;
  z->RxType = ZRQINIT;
  z->DataCount = 0;
  std::memset(z->RxHeader, 0, sizeof z->RxHeader);
  std::memset(z->TxHeader, 0, sizeof z->TxHeader);
  z->CharTimeout = 364;
  z->RxBufferSize = 0;
  z->LastSent = 0;
  z->EscapeControls = false;
  z->GarbageAllowed = GarbageLimit;
  Engine = z;
  LastStatus = StatusOk;
}

void DestroyZmodem(ZmodemRecord*& Engine) {
  if (Engine == nullptr) return;
  ReleaseEngine(Engine);
}

void SetFileManagement(ZmodemRecord* Engine, bool Override, bool SkipIfAbsent, uint8_t Option) {
  Engine->MgmtOverride = Override;
  // Option is cut to three bits so it cannot reach the flag in bit 7: 13 with SkipIfAbsent gives 5
  // | 0x80 = 0x85.
  Engine->MgmtOption = static_cast<uint8_t>((SkipIfAbsent ? ZMSKNOLOC : 0) | (Option & 7));
}

void SetResume(ZmodemRecord* Engine, bool On) { Engine->ResumeWanted = On; }
