// The sender's side of one block: the start handshake, sending the block
// with its check, and the receiver's answer.

#include "port/port_operations.h"
#include "protocol/protocol_operations.h"
#include "support/checksums.h"
#include "support/status.h"
#include "xmodem/xmodem_engine.h"

using namespace XmodemWire;

namespace {

uint16_t BaseStatus() { return LastStatus % NonFatalOffset; }

// One wait for the receiver's start character.  True when the handshake
// is over, whichever way (LastStatus tells); false to try again.
bool GetHandshakeChar(XmodemRecord* x) {
  ProtocolRecord& p = *x->Common;
  uint8_t ch = 0;
  ReadCharWait(p.Port, ch, p.HandshakeTicks);
  if (BaseStatus() == StatusUserAbort) {
    AbortXmodem(x);
    return true;
  }
  if (LastStatus != StatusOk) {
    CountBlockError(x);
    return false;
  }
  switch (ch) {
    case CAN:
      PortError(p.Port, StatusInitCancelled);
      return true;
    case NAK:
      p.BlockCheck = Checksum;
      return true;
    case StartCrc:
      p.BlockCheck = Crc16;
      if (p.ProtocolType == Xmodem) p.ProtocolType = XmodemCRC;
      return true;
    case StartStreaming:
      // Streaming only; the error allowance and the estimate stay as
      // they were.
      x->Streaming = true;
      p.BlockCheck = Crc16;
      return true;
    default:
      LastStatus = StatusUnexpectedChar;
      CountBlockError(x);
      return false;
  }
}

void CountSent(XmodemRecord* x) {
  ProtocolRecord& p = *x->Common;
  p.BytesDone += p.BlockLength;
  p.BytesLeft = p.BytesLeft > p.BlockLength ? p.BytesLeft - p.BlockLength : 0;
  p.TransferElapsed = ElapsedTicks(p.TransferTimer);
  ReportStatus(x, false, false);
  ++p.BlockNumber;
}

// After a streamed block: only a receiver's cancel, two CAN waiting in a
// row, ends the stream; nothing else is read back.
void CheckStreamCancel(XmodemRecord* x) {
  PortRecord* port = x->Common->Port;
  uint8_t first = 0, second = 0;
  if (InputCount(port) >= 2) {
    PeekChar(port, first, 1);
    PeekChar(port, second, 2);
    if (first == CAN && second == CAN) {
      GetChar(port, first);
      PortError(port, StatusCancelRequested);
      EndHandshakeStatus(x);
      return;
    }
  }
  LastStatus = StatusOk;
}

// The answer to the block just queued.  True when TransmitBlock is done
// with this buffer, by success or failure (LastStatus tells); false to
// send the block at Offset (again).
bool WaitAck(XmodemRecord* x, uint16_t& Remaining, uint16_t& Offset) {
  ProtocolRecord& p = *x->Common;
  PortRecord* port = p.Port;
  if (x->Streaming) {
    Offset += p.BlockLength;
    CountSent(x);
    CheckStreamCancel(x);
    return true;
  }

  // The wait for the answer starts once the whole block has left the port.
  DrainOutput(port, p.OutputWaitTicks);
  if (BaseStatus() == StatusUserAbort) {
    AbortXmodem(x);
    return true;
  }
  uint8_t ch = 0;
  const bool answered = ReadAnswer(x, ch, x->ReplyWait);
  if (BaseStatus() == StatusUserAbort) {
    AbortXmodem(x);
    return true;
  }
  if (!answered) return false;
  if (LastStatus != StatusOk) {
    CountBlockError(x);
    return false;
  }
  switch (ch) {
    case ACK:
      Remaining -= p.BlockLength;
      Offset += p.BlockLength;
      CountSent(x);
      // Each 128-byte piece of a buffer that fell back is a block of its
      // own, with its own allowance of errors.
      p.BlockErrors = 0;
      return Remaining == 0;
    case CAN:
      x->TxHandshakePending = true;
      PortError(port, StatusCancelRequested);
      EndHandshakeStatus(x);
      return true;
    default:
      CountBlockError(x);
      return false;
  }
}

// Queues the block at Data with its framing and check.  False (reported)
// when the port has no room for it.
bool QueueBlock(XmodemRecord* x, const uint8_t* data) {
  ProtocolRecord& p = *x->Common;
  PortRecord* port = p.Port;
  const uint8_t number = static_cast<uint8_t>(p.BlockNumber);
  PutChar(port, x->StartChar);
  PutChar(port, number);
  PutChar(port, static_cast<uint8_t>(~number));
  uint16_t written = 0;
  PutBlock(port, data, p.BlockLength, written);
  if (LastStatus != StatusOk) {
    PortError(port, StatusBufferFull);
    EndHandshakeStatus(x);
    return false;
  }
  if (p.BlockCheck == Crc16) {
    const uint16_t crc = Crc16Step(0, Crc16Step(0, Crc16Block(data, p.BlockLength, 0)));
    p.CheckValue = crc;
    PutChar(port, static_cast<uint8_t>(crc >> 8));
    PutChar(port, static_cast<uint8_t>(crc));
  } else {
    p.CheckValue = ChecksumBlock(data, p.BlockLength, 0);
    PutChar(port, static_cast<uint8_t>(p.CheckValue));
  }
  return true;
}

}  // namespace

void TransmitHandshake(XmodemRecord* Engine) {
  XmodemRecord* x = Engine;
  ProtocolRecord& p = *x->Common;
  ClearCounters(x);
  p.BlockNumber = x->FirstBlockNumber;
  LastStatus = StatusHandshakeInProgress;
  BeginHandshakeStatus(x);
  // A single waiting character may be the start character itself.
  if (InputCount(p.Port) > 1) ClearInput(p.Port);
  for (uint16_t attempt = 0; attempt < p.HandshakeTries; ++attempt) {
    if (CheckXmodemAbort(x)) return;
    if (GetHandshakeChar(x)) {
      StartTimer(p.TransferTimer, 1);
      return;
    }
  }
}

bool ReadAnswer(XmodemRecord* Engine, uint8_t& Ch, uint16_t Ticks) {
  ProtocolRecord& p = *Engine->Common;
  ReadCharWait(p.Port, Ch, Ticks);
  if (BaseStatus() != StatusTimeout) return true;
  ReadCharWait(p.Port, Ch, p.HandshakeTicks);
  if (BaseStatus() != StatusTimeout) return true;
  CountBlockError(Engine);
  return false;
}

void TransmitBlock(XmodemRecord* Engine, const uint8_t* Block) {
  XmodemRecord* x = Engine;
  ProtocolRecord& p = *x->Common;
  PortRecord* port = p.Port;
  if (x->TxHandshakePending) {
    LastStatus = StatusHandshakeInProgress;
    TransmitHandshake(x);
    if (LastStatus != StatusOk) {
      EndHandshakeStatus(x);
      return;
    }
    x->TxHandshakePending = false;
  }

  p.BlockErrors = 0;
  uint16_t offset = 0;
  uint16_t remaining = p.BlockLength;
  for (;;) {
    if (p.BlockErrors > x->MaxBlockErrors) {
      if (x->OneK && p.BlockLength == 1024) {
        // The rest of this buffer, and of the file, goes in 128-byte
        // blocks, which a noisy line may let through.
        p.BlockLength = 128;
        x->StartChar = SOH;
        p.BlockErrors = 0;
      } else {
        CancelXmodem(x);
        PortError(port, StatusTooManyErrors);
        EndHandshakeStatus(x);
        return;
      }
    }
    if (CheckXmodemAbort(x)) return;
    // A wait in vain of the attempt before is counted already.
    LastStatus = StatusOk;
    const uint16_t needed = p.BlockLength + XmodemFraming;
    if (OutputSpace(port) < needed && !WaitForTransmitSpace(x, needed, p.OutputWaitTicks)) {
      if (BaseStatus() == StatusUserAbort) {
        AbortXmodem(x);
      } else {
        PortError(port, StatusBufferFull);
        EndHandshakeStatus(x);
      }
      return;
    }
    if (!QueueBlock(x, Block + offset)) return;
    if (WaitAck(x, remaining, offset)) return;
    ReportStatus(x, false, false);
  }
}
