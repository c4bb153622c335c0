// Sending a text file: the blocks of the file put on the line byte by byte
// with their pauses, then the watch of the transmit buffer emptying.

#include "ascii/ascii_buffer.h"
#include "ascii/ascii_record.h"
#include "port/port_operations.h"
#include "protocol/control_characters.h"
#include "protocol/protocol_operations.h"
#include "support/memory.h"
#include "support/status.h"
#include "support/string_helpers.h"
#include "support/timers.h"

namespace {

using ControlCharacters::CAN;

uint16_t BaseStatus() { return LastStatus % NonFatalOffset; }

// Puts Count bytes of Block on the line once the transmit buffer has room
// for a whole buffer's worth, so that the pauses, not the buffer, set the
// pace.  Every CR counts a line and is followed by the line pause.
void SendAsciiBlock(AsciiRecord* a, const uint8_t* Block, uint16_t Count) {
  ProtocolRecord& p = *a->Common;
  PortRecord* port = p.Port;
  if (!WaitForTransmitSpace(a, AsciiBufferSize, p.OutputWaitTicks)) {
    PortError(port, BaseStatus() == StatusUserAbort ? StatusCancelRequested : StatusBufferFull);
    return;
  }
  for (uint16_t i = 0; i < Count; ++i) {
    // Nothing tells the receiver of the abort: plain text has no cancel.
    if (port->AbortHook()) {
      LastStatus = StatusCancelRequested;
      return;
    }
    ++p.BytesDone;
    if (p.BytesLeft > 0) --p.BytesLeft;
    PutChar(port, Block[i]);
    if (Block[i] == a->EolChar) {
      ++p.BlockNumber;
      if (a->InterLineDelay > 0) DelayMs(a->InterLineDelay);
      ReportStatus(a, false, false);
    } else if (a->InterCharDelay > 0) {
      DelayMs(a->InterCharDelay);
    }
  }
  p.TransferElapsed = ElapsedTicks(p.TransferTimer);
  ReportStatus(a, false, false);
}

// Reads the file block by block and sends each at the full block length:
// the reader fills the space after the end of the file with Ctrl-Z, so
// the last block goes out padded.  True once the last block is queued.
// A read error ends the file with its own code: the file was not sent.
bool SendFileBlocks(AsciiRecord* a, uint8_t* Buffer) {
  ProtocolRecord& p = *a->Common;
  bool last = false;
  do {
    uint16_t count = p.BlockLength;
    last = p.ReadBlockProc(a, Buffer, count);
    if (LastStatus != StatusOk) return false;
    if (count == 0) break;
    SendAsciiBlock(a, Buffer, p.BlockLength);
    if (LastStatus != StatusOk) return false;
    p.FilePosition += count;
  } while (!last);
  return true;
}

// The longest character frame: start bit, 8 data bits, parity, 2 stop bits.
constexpr int32_t FrameBits = 12;

// The transmit buffer is empty once its last character has gone into the
// UART, which still holds it and the one before it.  Closing the port
// before they have been shifted out would cut the end of the file, so the
// engine gives them their time on the line.
void LetUartFinish(PortRecord* Port) {
  if (Port->Baud <= 0) return;
  const int32_t ms = (2 * FrameBits * 1000 + Port->Baud - 1) / Port->Baud;
  DelayMs(static_cast<uint16_t>(ms));
}

bool CancelWaiting(PortRecord* Port) {
  if (InputCount(Port) < 2) return false;
  uint8_t first = 0, second = 0;
  PeekChar(Port, first, 1);
  PeekChar(Port, second, 2);
  return first == CAN && second == CAN;
}

// Waits for the transmit buffer to empty, showing progress each time
// another block has left.  Two CAN at the head of the input cancel; the
// abort key ends the wait with the rest of the file unsent, and so does
// output that stops moving for OutputWaitTicks.  LastStatus is
// StatusEndOfFile when everything has gone out.
void WatchOutputEmpty(AsciiRecord* a) {
  ProtocolRecord& p = *a->Common;
  PortRecord* port = p.Port;
  int32_t mark = OutputCount(port);
  int32_t seen = mark;
  TickTimer stall;
  StartTimer(stall, p.OutputWaitTicks);
  while (OutputCount(port) > 0) {
    const int32_t now = OutputCount(port);
    if (now != seen) {
      seen = now;
      StartTimer(stall, p.OutputWaitTicks);
    }
    if (mark - now > p.BlockLength) {
      p.TransferElapsed = ElapsedTicks(p.TransferTimer);
      ReportStatus(a, false, false);
      mark = now;
    }
    if (CancelWaiting(port)) {
      ClearOutput(port);
      PortError(port, StatusCancelRequested);
      ReportStatus(a, false, false);
      return;
    }
    if (WaitDone(port, stall)) {
      if (LastStatus == StatusUserAbort) {
        p.BytesDone = GetBytesDone(a);
        LastStatus = StatusCancelRequested;
      } else {
        ClearOutput(port);
        PortError(port, StatusTimeout);
      }
      return;
    }
  }
  LetUartFinish(port);
  LastStatus = StatusEndOfFile;
}

void SendAsciiFile(AsciiRecord* a) {
  ProtocolRecord& p = *a->Common;
  uint8_t* buffer = nullptr;
  if (!TryAllocate(buffer, AsciiBufferSize)) {
    PortError(p.Port, StatusOutOfMemory);
    EndStatus(a);
    return;
  }
  p.FilePath = UpperCase(p.FilePath);
  p.LogHook(a, EventSending);
  LastStatus = StatusOk;
  p.OpenReadingProc(a);
  if (LastStatus == StatusOk) {
    StartTimer(p.TransferTimer, 1);
    p.FilePosition = 0;
    if (SendFileBlocks(a, buffer)) WatchOutputEmpty(a);
  }
  p.CloseReadingProc(a);
  EndStatus(a);
  if (LastStatus == StatusEndOfFile) {
    LastStatus = StatusOk;
    p.LogHook(a, EventSent);
  } else {
    p.LogHook(a, EventTransmitAborted);
  }
  ReleaseBlock(buffer, AsciiBufferSize);
}

}  // namespace

void AsciiTransmit(AsciiRecord* Engine) {
  ProtocolRecord& p = *Engine->Common;
  ClearCounters(Engine);
  BeginStatus(Engine);
  Engine->AsciiDone = false;
  p.BlockNumber = 0;
  p.RestartSearch = true;
  // One file only, however many the mask matches.
  if (p.NextFileHook(Engine, p.FilePath)) SendAsciiFile(Engine);
  EndStatus(Engine);
  p.Port->ProtocolActive = false;
}
