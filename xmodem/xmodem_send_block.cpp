#include <cstdio>
#include <cstdlib>
#include "platform/clock/bios_ticks.h"
#define XT(...) do { if (getenv("XTRACE")) { fprintf(stderr, "S t=%u ", PeekTickCount()); fprintf(stderr, __VA_ARGS__); fprintf(stderr, "\n"); } } while (0)
// The sender's side of one block: the start handshake, sending the block
// with its check, and the receiver's reply.

#include "port/port_operations.h"
#include "protocol/protocol_operations.h"
#include "support/checksums.h"
#include "support/status.h"
#include "xmodem/xmodem_engine.h"

using namespace XmodemWire;

namespace {


uint16_t BaseStatus() { return LastStatus % NonFatalOffset; }

void CountError(XmodemRecord* x) {
  ProtocolRecord& p = *x->Common;
  ++p.BlockErrors;
  ++p.TotalErrors;
  ReportStatus(x, false, false);
}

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
    CountError(x);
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
      CountError(x);
      return false;
  }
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

namespace {

void CountSent(XmodemRecord* x) {
  ProtocolRecord& p = *x->Common;
  p.BytesDone += p.BlockLength;
  p.BytesLeft = p.BytesLeft > p.BlockLength ? p.BytesLeft - p.BlockLength : 0;
  p.TransferElapsed = ElapsedTicks(p.TransferTimer);
  ReportStatus(x, false, false);
  ++p.BlockNumber;
}

// The reply to the block just queued.  True when TransmitBlock is done
// with this buffer, by success or failure (LastStatus tells); false to
// send the block at Offset (again).
bool WaitAck(XmodemRecord* x, uint16_t& Remaining, uint16_t& Offset) {
  ProtocolRecord& p = *x->Common;
  PortRecord* port = p.Port;
  if (x->Streaming) {
    Offset += p.BlockLength;
    CountSent(x);
    // Nothing is read back while streaming; only a receiver's cancel, two
    // CAN waiting in a row, ends the stream.
    uint8_t first = 0, second = 0;
    if (InputCount(port) >= 2) {
      PeekChar(port, first, 1);
      PeekChar(port, second, 2);
      if (first == CAN && second == CAN) {
        GetChar(port, first);
        PortError(port, StatusCancelRequested);
        EndHandshakeStatus(x);
        return true;
      }
    }
    LastStatus = StatusOk;
    return true;
  }

  // The reply wait starts once the whole block has left the port.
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
  XT("reply st=%u ans=%d ch=%02x for %u", LastStatus, answered, ch, p.BlockNumber & 0xFF);
  if (!answered) return false;
  if (LastStatus != StatusOk) {
    CountError(x);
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
      CountError(x);
      return false;
  }
}

}  // namespace

bool ReadAnswer(XmodemRecord* Engine, uint8_t& Ch, uint16_t Ticks) {
  ProtocolRecord& p = *Engine->Common;
  ReadCharWait(p.Port, Ch, Ticks);
  if (BaseStatus() != StatusTimeout) return true;
  CountError(Engine);
  ReadCharWait(p.Port, Ch, p.HandshakeTicks);
  return BaseStatus() != StatusTimeout;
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

    const uint8_t number = static_cast<uint8_t>(p.BlockNumber);
    XT("send %u len %u in=%u", number, p.BlockLength, InputCount(port));
    PutChar(port, x->StartChar);
    PutChar(port, number);
    PutChar(port, static_cast<uint8_t>(~number));
    const uint8_t* data = Block + offset;
    uint16_t written = 0;
    PutBlock(port, data, p.BlockLength, written);
    if (LastStatus != StatusOk) {
      PortError(port, StatusBufferFull);
      EndHandshakeStatus(x);
      return;
    }
    if (p.BlockCheck == Crc16) {
      uint16_t crc = Crc16Block(data, p.BlockLength, 0);
      crc = Crc16Step(0, Crc16Step(0, crc));
      p.CheckValue = crc;
      PutChar(port, static_cast<uint8_t>(crc >> 8));
      PutChar(port, static_cast<uint8_t>(crc));
    } else {
      p.CheckValue = ChecksumBlock(data, p.BlockLength, 0);
      PutChar(port, static_cast<uint8_t>(p.CheckValue));
    }

    if (WaitAck(x, remaining, offset)) return;
    ReportStatus(x, false, false);
  }
}
