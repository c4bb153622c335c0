/*
 * Builds and frees the engine record and sets its block format. Creation fills in defaults, lets
 * streaming override some, then derives the format through SetOneK. Transfers clear the handshake
 * flags as they start, and ResetHandshake sets them again.
 */
#include "xmodem/xmodem_record.h"

#include <new>

#include "port/port_operations.h"
#include "protocol/protocol_operations.h"
#include "support/memory.h"
#include "support/status.h"
#include "xmodem/xmodem_engine.h"

void CreateXmodem(XmodemRecord*& Engine, PortRecord* Port, bool UseOneK, bool UseG) {
  LastStatus = StatusOk;
  Engine = nullptr;
  XmodemRecord* x = NewEngineRecord<XmodemRecord>(Port);
  if (x == nullptr) return;
  ProtocolRecord* common = x->Common;
  x->OneK = UseOneK;
  x->TxHandshakePending = true;
  x->RxHandshakePending = true;
  x->ReplyWait = 91;
  x->MaxBlockErrors = 5;
  x->RepeatedBlocks = 0;
  x->FirstBlockNumber = 1;
  x->Streaming = UseG;
  x->HandshakeStatusOpen = false;
  x->FlushBeforeAsking = true;
  common->BlockOverhead = XmodemFraming;
  common->TurnaroundMs = 1000;
  if (UseG) {
    // A stream has no turnaround and no second chance for a block.
    x->OneK = true;
    // With 0, the first error on a block (1 > 0) already ends the transfer.
    x->MaxBlockErrors = 0;
    common->TurnaroundMs = 0;
  }
  common->BlockCheck = Crc16;
  common->ProtocolType = Xmodem;
  // Must follow Streaming and ProtocolType, which it reads: UseG gives 1024, STX and Xmodem1KG.
  SetOneK(x, x->OneK);
  Engine = x;
}

void DestroyXmodem(XmodemRecord*& Engine) {
  if (Engine == nullptr) return;
  // Goes first, while Engine->Common can still be read.
  DestroyProtocolRecord(Engine->Common);
  Engine->~XmodemRecord();
  ReleaseBlock(Engine, sizeof(XmodemRecord));
}

void SetOneK(XmodemRecord* Engine, bool OneK) {
  ProtocolRecord& p = *Engine->Common;
  Engine->OneK = OneK;
  p.BlockLength = OneK ? 1024 : 128;
  Engine->StartChar = OneK ? XmodemWire::STX : XmodemWire::SOH;
  bool xmodemFamily = p.ProtocolType == Xmodem || p.ProtocolType == Xmodem1K || p.ProtocolType == Xmodem1KG;
  if (xmodemFamily)
    p.ProtocolType = !OneK ? Xmodem : Engine->Streaming ? Xmodem1KG : Xmodem1K;
  else
    p.ProtocolType = OneK && Engine->Streaming ? YmodemG : Ymodem;
}

void SetReplyWait(XmodemRecord* Engine, uint8_t Ticks) { Engine->ReplyWait = Ticks; }

// FlushBeforeAsking stays as it is, so input already waiting can survive into the next handshake.
void ResetHandshake(XmodemRecord* Engine) {
  Engine->TxHandshakePending = true;
  Engine->RxHandshakePending = true;
}
