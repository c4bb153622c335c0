// Sending a file: the blocks of the file, the wait for the last of them to
// leave, and the EOT exchange that ends it.

#include "port/port_operations.h"
#include "protocol/protocol_operations.h"
#include "support/memory.h"
#include "support/status.h"
#include "support/string_helpers.h"
#include "xmodem/xmodem_engine.h"

using namespace XmodemWire;

namespace {

uint16_t BaseStatus() { return LastStatus % NonFatalOffset; }

void TransmitEot(XmodemRecord* x) {
  ProtocolRecord& p = *x->Common;
  PortRecord* port = p.Port;
  LastStatus = StatusOk;
  p.BlockErrors = 0;
  uint16_t naks = 0;
  // The display shows the last block sent.
  if (p.BlockNumber > 0) --p.BlockNumber;
  for (;;) {
    if (p.BlockErrors > x->MaxBlockErrors) {
      PortError(port, StatusTimeout);
      ReportStatus(x, false, false);
      return;
    }
    PutChar(port, EOT);
    if (LastStatus != StatusOk) {
      EndHandshakeStatus(x);
      return;
    }
    uint8_t ch = 0;
    const bool answered = ReadAnswer(x, ch, p.HandshakeTicks);
    if (BaseStatus() == StatusUserAbort) {
      AbortXmodem(x);
      return;
    }
    if (!answered) continue;
    if (LastStatus != StatusOk) {
      CountBlockError(x);
      continue;
    }
    if (ch == ACK) {
      EndHandshakeStatus(x);
      LastStatus = StatusOk;
      return;
    }
    if (ch == CAN) {
      LastStatus = StatusCancelRequested;
      EndHandshakeStatus(x);
      return;
    }
    // Receivers answer the first EOT, and often the second, with NAK to be
    // sure it was no damaged block start.
    if (ch != NAK || ++naks > 2) CountBlockError(x);
  }
}

// Waits until the port has sent everything queued: in G mode the blocks
// of the file go into the buffer without waiting for the receiver.  A
// receiver's cancel (two CAN) and the user's abort end the wait, and so
// does output that stops moving for OutputWaitTicks.
void WaitForOutputSent(XmodemRecord* x) {
  ProtocolRecord& p = *x->Common;
  PortRecord* port = p.Port;
  uint16_t reported = OutputCount(port);
  uint16_t seen = reported;
  bool afterCan = false;
  TickTimer stall;
  StartTimer(stall, p.OutputWaitTicks);
  while (OutputCount(port) > 0) {
    const uint16_t now = OutputCount(port);
    if (now != seen) {
      seen = now;
      StartTimer(stall, p.OutputWaitTicks);
    }
    if (reported - now > p.BlockLength) {
      p.TransferElapsed = ElapsedTicks(p.TransferTimer);
      ReportStatus(x, false, false);
      int32_t sent = GetBytesDone(x);
      if (CheckXmodemAbort(x)) {
        p.BytesDone = sent;
        return;
      }
      uint8_t ch;
      while (InputReady(port)) {
        GetChar(port, ch);
        if (ch == CAN && afterCan) {
          ClearOutput(port);
          PortError(port, StatusCancelRequested);
          return;
        }
        afterCan = ch == CAN;
      }
      reported = OutputCount(port);
    }
    if (WaitDone(port, stall)) {
      int32_t sent = GetBytesDone(x);
      if (LastStatus == StatusUserAbort) {
        AbortXmodem(x);
        p.BytesDone = sent;
      } else {
        ClearOutput(port);
        PortError(port, StatusTimeout);
      }
      return;
    }
  }
  LastStatus = StatusOk;
}

// After a streamed file: a receiver that asked with 'C' acknowledges each
// block all the same, and an ACK still on its way would be taken for the
// answer to the EOT, ending the file as received when the receiver has
// not taken the EOT.  So what it still sends is let go until the line has
// been quiet for a moment (two CAN in it still cancel).  False when the
// transfer ended here.
bool LetStreamAnswersSettle(XmodemRecord* x) {
  ProtocolRecord& p = *x->Common;
  PortRecord* port = p.Port;
  TickTimer quiet, limit;
  StartTimer(quiet, XmodemQuietTicks);
  StartTimer(limit, p.HandshakeTicks);
  bool afterCan = false;
  while (!TimerDone(quiet)) {
    if (WaitDone(port, limit)) break;
    uint8_t ch;
    while (InputReady(port)) {
      GetChar(port, ch);
      if (ch == CAN && afterCan) {
        PortError(port, StatusCancelRequested);
        return false;
      }
      afterCan = ch == CAN;
      StartTimer(quiet, XmodemQuietTicks);
    }
  }
  if (LastStatus == StatusUserAbort) {
    AbortXmodem(x);
    return false;
  }
  LastStatus = StatusOk;
  return true;
}

// Steps through the file block by block, then ends it.  LastStatus is
// StatusEndOfFile when the receiver took the whole file.
void SendFileData(XmodemRecord* x, uint8_t* block) {
  ProtocolRecord& p = *x->Common;
  PortRecord* port = p.Port;
  p.FilePosition = 0;
  uint16_t count = p.BlockLength;
  bool last = false;
  do {
    last = p.ReadBlockProc(x, block, count);
    if (count == 0) {
      last = true;
    } else if (LastStatus == StatusOk) {
      TransmitBlock(x, block);
      if (LastStatus != StatusOk) {
        ClearOutput(port);
        return;
      }
    }
    p.FilePosition += count;
    count = p.BlockLength;
  } while (!last);
  // A read error ends the data early; the receiver must not take what it
  // has for the whole file.
  const uint16_t readStatus = LastStatus;

  WaitForOutputSent(x);
  if (LastStatus != StatusOk) return;
  if (readStatus != StatusOk) {
    CancelXmodem(x);
    LastStatus = readStatus;
    return;
  }

  if (x->Streaming && !x->TxHandshakePending && !LetStreamAnswersSettle(x)) return;
  // An empty file sends no block, so the receiver's start character has
  // not been taken yet: the EOT answers it.
  if (x->TxHandshakePending) {
    TransmitHandshake(x);
    if (LastStatus != StatusOk) return;
    x->TxHandshakePending = false;
  }
  TransmitEot(x);
  if (LastStatus != StatusOk) {
    KeepStatus keep;
    CancelXmodem(x);
    return;
  }
  LastStatus = StatusEndOfFile;
}

}  // namespace

void TransmitOneFile(XmodemRecord* Engine) {
  XmodemRecord* x = Engine;
  ProtocolRecord& p = *x->Common;
  const uint8_t depth = p.StatusDepth;
  ClearCounters(x);
  LastStatus = StatusHandshakeInProgress;
  BeginStatus(x);
  ResetHandshake(x);

  uint8_t* block = nullptr;
  if (!TryAllocate(block, XmodemBufferSize)) {
    PortError(p.Port, StatusOutOfMemory);
    EndStatusTo(x, depth);
    return;
  }
  p.FilePath = UpperCase(p.FilePath);
  p.LogHook(x, EventSending);

  LastStatus = StatusOk;
  p.OpenReadingProc(x);
  if (LastStatus == StatusOk) SendFileData(x, block);

  {
    KeepStatus keep;
    p.CloseReadingProc(x);
  }
  EndHandshakeStatus(x);
  EndStatusTo(x, depth);
  if (LastStatus == StatusEndOfFile) {
    LastStatus = StatusOk;
    p.LogHook(x, EventSent);
  } else {
    p.LogHook(x, EventTransmitAborted);
  }
  ReleaseBlock(block, XmodemBufferSize);
}

void XmodemTransmit(XmodemRecord* Engine) {
  ProtocolRecord& p = *Engine->Common;
  TransferScope transfer(Engine);
  p.RestartSearch = true;
  ClearCounters(Engine);
  // The receiver's start character decides the block check.
  p.BlockCheck = Checksum;
  BeginStatus(Engine);
  if (p.NextFileHook(Engine, p.FilePath)) TransmitOneFile(Engine);
}
