// Capturing a text file: whatever arrives is stored as it came, in blocks
// of at most BlockLength bytes, until Ctrl-Z, silence or the abort key.

#include "ascii/ascii_buffer.h"
#include "ascii/ascii_record.h"
#include "port/port_operations.h"
#include "protocol/protocol_operations.h"
#include "support/memory.h"
#include "support/status.h"
#include "support/string_helpers.h"
#include "support/timers.h"

namespace {

// Fills Block with what arrives, up to BlockLength bytes.  Ctrl-Z (stored
// with the data), AsciiRxTimeout ticks of silence and the abort key end
// the capture; the bytes in hand are still delivered, with LastStatus 0.
// The call after the end gives StatusEndOfFile.
void ReceiveAsciiBlock(AsciiRecord* a, uint8_t* Block, uint16_t& Count) {
  ProtocolRecord& p = *a->Common;
  PortRecord* port = p.Port;
  if (a->AsciiDone) {
    LastStatus = StatusEndOfFile;
    return;
  }
  uint16_t index = 0;
  bool done = false;
  while (!done) {
    uint8_t ch = 0;
    ReadCharWait(port, ch, a->AsciiRxTimeout);
    const uint16_t base = LastStatus % NonFatalOffset;
    const bool ended = base == StatusTimeout || base == StatusUserAbort;
    // A character that came with a line error, or after others were lost
    // to a full ring, has still been taken from the ring: it is stored
    // like any other (the error has gone to the error hook), never dropped.
    const bool got = !ended && base != StatusBufferEmpty;
    LastStatus = StatusOk;
    if (got) {
      Block[index++] = ch;
      if (ch == a->EolChar) ++p.BlockNumber;
    }
    if (ended) {
      done = true;
      a->AsciiDone = true;
    }
    if (!a->TimerStarted) {
      a->TimerStarted = true;
      StartTimer(p.TransferTimer, 1);
    }
    if (got && ch == EndFillChar) {
      done = true;
      a->AsciiDone = true;
    }
    if (index >= p.BlockLength) done = true;
  }
  Count = index;
  p.BytesDone += Count;
  p.BytesLeft -= Count;
  if (p.BytesLeft < 0) p.BytesLeft = 0;
  p.TransferElapsed = ElapsedTicks(p.TransferTimer);
  // The status line tells the user how a capture is ended.
  KeepStatus keep;
  LastStatus = StatusAsciiReceiveEsc;
  ReportStatus(a, false, false);
}

// Stores blocks until the capture has ended (LastStatus StatusEndOfFile)
// or a block could not be stored.
void CaptureBlocks(AsciiRecord* a, uint8_t* Buffer) {
  ProtocolRecord& p = *a->Common;
  a->TimerStarted = false;
  p.FilePosition = 0;
  bool last = false;
  do {
    uint16_t count = 0;
    ReceiveAsciiBlock(a, Buffer, count);
    if (LastStatus != StatusOk) {
      last = true;
    } else {
      last = p.WriteBlockProc(a, Buffer, count);
      if (LastStatus != StatusOk) return;
      p.FilePosition += count;
    }
  } while (!last);
}

void ReceiveAsciiFile(AsciiRecord* a) {
  ProtocolRecord& p = *a->Common;
  ClearCounters(a);
  LastStatus = StatusOk;
  BeginStatus(a);
  uint8_t* buffer = nullptr;
  if (!TryAllocate(buffer, AsciiBufferSize)) {
    PortError(p.Port, StatusOutOfMemory);
    EndStatus(a);
    return;
  }
  if (p.FilePath.empty()) {
    PortError(p.Port, StatusNoFileName);
    EndStatus(a);
    ReleaseBlock(buffer, AsciiBufferSize);
    return;
  }
  p.FilePath = UpperCase(p.FilePath);
  p.LogHook(a, EventReceiving);
  bool skipped = false;
  if (!p.AcceptIncomingHook(a)) {
    skipped = true;
    PortError(p.Port, StatusFileRejected + NonFatalOffset);
  } else {
    // An existing file is handled by ExistingFileAction.
    p.OpenWritingProc(a);
    if (LastStatus == StatusOk) CaptureBlocks(a, buffer);
  }
  p.CloseWritingProc(a);
  if (LastStatus == StatusEndOfFile) {
    LastStatus = StatusOk;
    p.LogHook(a, EventReceived);
  } else {
    p.LogHook(a, skipped ? EventReceiveSkipped : EventReceiveAborted);
  }
  EndStatus(a);
  ReleaseBlock(buffer, AsciiBufferSize);
}

}  // namespace

void AsciiReceive(AsciiRecord* Engine) {
  ReceiveAsciiFile(Engine);
  Engine->Common->Port->ProtocolActive = false;
}
