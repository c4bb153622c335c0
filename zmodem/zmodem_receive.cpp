#include <algorithm>
#include <cstring>

#include "platform/dos/dos_files.h"
#include "port/port_operations.h"
#include "port/port_record.h"
#include "protocol/protocol_operations.h"
#include "support/status.h"
#include "support/timers.h"
#include "zmodem/zmodem_file_info.h"
#include "zmodem/zmodem_wire.h"

namespace {

// Consecutive failures one file tolerates; every good subpacket restores
// the count.
constexpr uint16_t ReceiveRetries = 20;

// What the receiver says of itself in ZRINIT: no buffer limit (the sender
// may stream), full duplex, disk writes overlap receiving, break, CRC-32.
constexpr uint8_t ReceiverFlags = CANFDX | CANOVIO | CANBRK | CANFC32;

// After a request of ours (a ZRPOS, or the ZRINIT that follows a file) the
// sender may still have this much data on its way, queued in its buffers
// and the line's before it hears us: skipping it to the next header is no
// sign of a garbled line.
constexpr uint32_t InFlightAllowance = 65536;

// Frames of the sender's that started before it heard our request, passed
// over while its answer is awaited.  Each starts again after a request of
// its own, so a few cover what one request leaves on its way.
constexpr uint16_t StaleFrameLimit = 16;
// Damaged headers and runs of garbage one handshake reads past while it
// waits for the answer to its ZRINIT: on a noisy line what is left of a
// file's data goes by first.  Each is at most one pad search long, so
// with the tries a flood of garbage ends a handshake after about 1.5
// million characters (two minutes at 115200 bps).
constexpr uint16_t DebrisLimit = 16;

// A sender in the data phase streams, or answers at once: a line quiet
// this long there has lost something of ours or its own (a position
// request, the end of a subpacket), and the receiver asks again rather
// than wait out a whole time-out, before a sender with a short time-out of
// its own gives up (lrzsz's is 10 seconds, and can be set to a few).
constexpr uint16_t QuietLineTicks = 36;

// Reads the header that answers a request of ours, past the data still in
// flight.
void GetAnswerHeader(ZmodemRecord* Engine) {
  Engine->GarbageAllowed = InFlightAllowance;
  GetHeader(Engine);
  Engine->GarbageAllowed = GarbageLimit;
}

// How a file ended, beyond its status.
struct FileOutcome {
  bool Skipped = false;
  // The sender ended the exchange (ZFIN) while the file's data were still
  // coming: the file is incomplete whatever the closing exchange gives.
  bool CutShort = false;
};

void SetReceiverInit(ZmodemRecord* Engine) {
  std::memset(Engine->TxHeader, 0, sizeof Engine->TxHeader);
  Engine->TxHeader[ZF0] = ReceiverFlags;
}

// Sends ZRINIT (or FirstType first) until a file or the end arrives.
// LastStatus 0 with RxType ZFILE (its information in DataBuffer), ZFIN or
// ZCOMPL.
void ReceiverHandshake(ZmodemRecord* Engine, uint8_t FirstType) {
  ProtocolRecord& p = *Engine->Common;
  std::memset(Engine->DataBuffer, 0, ZmodemDataSize);
  uint16_t charTimeout = Engine->CharTimeout;
  uint8_t type = FirstType;
  // After the ZACK of a ZSINIT the sender goes on with its offer: a fresh
  // ZRINIT then would be answered with a second ZSINIT and ZFILE.
  bool initDue = true;
  uint16_t staleFrames = 0;
  uint16_t debris = 0;
  // A pass that meets only what a noisy line or an earlier exchange left
  // on its way uses up no try: it ends with continue, before the count.
  uint16_t attempt = 0;
  while (attempt < p.HandshakeTries) {
    if (CheckUserAbort(Engine)) return;
    if (initDue) {
      SetReceiverInit(Engine);
      SendHexHeader(Engine, type);
      type = ZRINIT;
    }
    initDue = true;
    // The handshake wait applies to each character of the header.
    Engine->CharTimeout = p.HandshakeTicks;
    GetAnswerHeader(Engine);
    Engine->CharTimeout = charTimeout;
    if (LastStatus == StatusCancelRequested) return;
    const uint16_t failure = LastStatus % NonFatalOffset;
    if ((failure == StatusBlockCheckError || failure == StatusGarbage) && ++debris <= DebrisLimit) {
      // Not an answer, and not the sender's silence: wait on for one.
      ++p.TotalErrors;
      initDue = false;
      continue;
    }
    if (LastStatus != StatusOk) {
      ++p.TotalErrors;
    } else {
      switch (Engine->RxType) {
        case ZFILE:
          Engine->ConvOption = Engine->RxHeader[ZF0];
          Engine->TransportOption = Engine->RxHeader[ZF2];
          if (!Engine->MgmtOverride) {
            Engine->MgmtOption = Engine->RxHeader[ZF1];
            // A sender that states no rule never overwrites a file here.
            if (Engine->MgmtOption == 0) Engine->MgmtOption = ZMPROT;
          }
          ReceiveDataSubpacket(Engine, Engine->DataBuffer, ZmodemDataSize);
          if (LastStatus == StatusGotCrcW) {
            LastStatus = StatusOk;
            return;
          }
          if (LastStatus == StatusUserAbort) return;
          SendHexHeader(Engine, ZNAK);
          break;
        case ZSINIT:
          ReceiveDataSubpacket(Engine, Engine->DataBuffer, ZmodemDataSize);
          ReportStatus(Engine, false, false);
          if (LastStatus == StatusGotCrcW) {
            std::memcpy(Engine->AttnString, Engine->DataBuffer, AttnStringSize);
            SendHexHeader(Engine, ZACK);
            initDue = false;
          } else if (LastStatus == StatusCancelRequested) {
            return;
          } else {
            SendHexHeader(Engine, ZNAK);
          }
          break;
        case ZFREECNT: {
          uint32_t freeBytes = 0;
          DosDiskFree(0, freeBytes);
          SetHeaderPosition(Engine->TxHeader, static_cast<int32_t>(freeBytes));
          SendHexHeader(Engine, ZACK);
          break;
        }
        case ZCOMMAND:
          // A command from the peer is never run; its subpacket is passed
          // over by the next pad search.
          SendHexHeader(Engine, ZNAK);
          break;
        case ZCOMPL:
        case ZFIN:
          LastStatus = StatusOk;
          ReportStatus(Engine, false, false);
          return;
        case ZDATA:
          // The rest of a file's data, sent before the sender heard that
          // the file was complete: no answer to our ZRINIT yet.
          if (++staleFrames <= StaleFrameLimit) {
            initDue = false;
            continue;
          }
          break;
        case ZEOF:
          // The end of the file again, from a sender that did not hear our
          // ZRINIT or went back for a request of ours already met: it gets
          // the ZRINIT again, and its repeats do not use up the tries.
          if (++debris <= DebrisLimit) {
            ReportStatus(Engine, false, false);
            continue;
          }
          break;
        default:
          break;
      }
    }
    ReportStatus(Engine, false, false);
    ++attempt;
  }
  PortError(p.Port, StatusNoHandshake + NonFatalOffset);
}

// Stores the subpacket in DataBuffer at FilePosition.  On failure the file
// is closed and the transfer cancelled, keeping the file error's status.
void StoreSubpacket(ZmodemRecord* Engine) {
  ProtocolRecord& p = *Engine->Common;
  if (p.WriteBlockProc(Engine, Engine->DataBuffer, Engine->DataCount)) {
    KeepStatus keep;
    p.CloseWritingProc(Engine);
    SendCancelSequence(Engine);
    return;
  }
  p.FilePosition += Engine->DataCount;
  p.BytesLeft -= Engine->DataCount;
  if (p.BytesLeft < 0) p.BytesLeft = 0;
  p.BytesDone += Engine->DataCount;
}

// A hex header always goes with CRC-16; the subpackets that follow a
// ZCRCQ keep the check form their ZDATA header announced.
void Acknowledge(ZmodemRecord* Engine) {
  bool frameCrc32 = Engine->UseCrc32;
  SetHeaderPosition(Engine->TxHeader, Engine->Common->FilePosition);
  SendHexHeader(Engine, ZACK);
  Engine->UseCrc32 = frameCrc32;
}

// Offers the file to the hooks and opens it for writing.  True when it is
// open; Outcome.Skipped when the file is declined.
bool OpenIncoming(ZmodemRecord* Engine, FileOutcome& Outcome) {
  ProtocolRecord& p = *Engine->Common;
  bool opened = false;
  if (!p.AcceptIncomingHook(Engine)) {
    Outcome.Skipped = true;
  } else {
    p.OpenWritingProc(Engine);
    uint16_t decision = LastStatus % NonFatalOffset;
    if (decision == StatusOk) {
      opened = true;
    } else if (decision == StatusFileDoesNotExist || decision == StatusCantOverwrite) {
      Outcome.Skipped = true;
    } else {
      KeepStatus keep;
      SendCancelSequence(Engine);
    }
  }
  if (Outcome.Skipped) {
    Engine->RxType = ZSKIP;
    ReportStatus(Engine, false, false);
    LastStatus = StatusOk;
  }
  return opened;
}

// The steps of an open file's data phase: ask for a position, read the
// header that answers, read the data subpackets that follow.
enum class Step { Request, Header, Data, Finish };

// What the data phase keeps between its steps.
struct DataPhase {
  ZmodemRecord* Engine;
  FileOutcome& Outcome;
  uint16_t Retries = ReceiveRetries;
  // The next header answers our position request.
  bool AfterRequest = false;
  // A position request is out and no frame from that position has come.
  bool AwaitingAnswer = false;
  uint16_t StaleFrames = 0;

  // A failure: counted, and when the count runs out the file ends with
  // StatusTooManyErrors.  False then.
  bool CountFailure() {
    if (--Retries != 0) return true;
    PortError(Engine->Common->Port, StatusTooManyErrors);
    return false;
  }
};

Step RequestPosition(DataPhase& d) {
  ProtocolRecord& p = *d.Engine->Common;
  SetHeaderPosition(d.Engine->TxHeader, p.FilePosition);
  SendHexHeader(d.Engine, ZRPOS);
  if (LastStatus != StatusOk) return Step::Finish;
  p.BytesLeft = p.FileSize - p.FilePosition;
  if (p.BytesLeft < 0) p.BytesLeft = 0;
  p.BytesDone = p.FilePosition;
  d.AfterRequest = true;
  d.AwaitingAnswer = true;
  d.StaleFrames = 0;
  return Step::Header;
}

// A header that is no answer: counted, and the position asked for again.
Step Unexpected(DataPhase& d) {
  ++d.Engine->Common->TotalErrors;
  if (!d.CountFailure()) return Step::Finish;
  SendAttention(d.Engine);
  return Step::Request;
}

Step ReadDataHeader(DataPhase& d) {
  ZmodemRecord* Engine = d.Engine;
  ProtocolRecord& p = *Engine->Common;
  if (d.AfterRequest)
    GetAnswerHeader(Engine);
  else
    GetHeader(Engine);
  d.AfterRequest = false;
  if (LastStatus == StatusCancelRequested) return Step::Finish;
  // A header that failed its read or its check says nothing: its type and
  // position may be damage.
  if (LastStatus != StatusOk) return Unexpected(d);
  switch (Engine->RxType) {
    case ZDATA:
      if (Engine->LastHeaderPos == p.FilePosition) {
        d.AwaitingAnswer = false;
        return Step::Data;
      }
      if (d.AwaitingAnswer && ++d.StaleFrames <= StaleFrameLimit) {
        // Sent before the sender heard our request: its answer is still
        // to come.
        d.AfterRequest = true;
        return Step::Header;
      }
      return Unexpected(d);
    case ZNAK:
      p.TransferElapsed = ElapsedTicks(p.TransferTimer);
      ReportStatus(Engine, false, false);
      return d.CountFailure() ? Step::Request : Step::Finish;
    case ZFILE:
      // The sender did not hear our position request and offers the file
      // again: read the offer, ask again.
      ReceiveDataSubpacket(Engine, Engine->DataBuffer, ZmodemDataSize);
      if (LastStatus == StatusCancelRequested) return Step::Finish;
      return d.CountFailure() ? Step::Request : Step::Finish;
    case ZEOF:
      p.TransferElapsed = ElapsedTicks(p.TransferTimer);
      ReportStatus(Engine, false, false);
      if (Engine->LastHeaderPos != p.FilePosition) return Step::Request;
      LastStatus = StatusEndOfFile;
      return Step::Finish;
    case ZFIN:
      d.Outcome.CutShort = true;
      return Step::Finish;
    default:
      return Unexpected(d);
  }
}

Step ReadData(DataPhase& d) {
  ZmodemRecord* Engine = d.Engine;
  ProtocolRecord& p = *Engine->Common;
  ReceiveDataSubpacket(Engine, Engine->DataBuffer, ZmodemDataSize);
  p.TransferElapsed = ElapsedTicks(p.TransferTimer);
  ReportStatus(Engine, false, false);
  switch (LastStatus) {
    case StatusCancelRequested:
      return Step::Finish;
    case StatusGotCrcW:
    case StatusGotCrcQ:
    case StatusGotCrcG:
    case StatusGotCrcE: {
      uint16_t frameEnd = LastStatus;
      StoreSubpacket(Engine);
      if (LastStatus != StatusOk) return Step::Finish;
      d.Retries = ReceiveRetries;
      if (frameEnd == StatusGotCrcW || frameEnd == StatusGotCrcQ) Acknowledge(Engine);
      // After ZCRCW and ZCRCE a header follows (ZDATA again, or ZEOF); the
      // file stays open until ZEOF confirms its end.
      return frameEnd == StatusGotCrcW || frameEnd == StatusGotCrcE ? Step::Header : Step::Data;
    }
    case StatusUserAbort:
      AbortTransfer(Engine);
      return Step::Finish;
    default:
      if (!d.CountFailure()) return Step::Finish;
      SendAttention(Engine);
      return Step::Request;
  }
}

// The data phase of an open file, which it closes.  LastStatus
// StatusEndOfFile when the file arrived whole.
void ReceiveData(ZmodemRecord* Engine, FileOutcome& Outcome) {
  ProtocolRecord& p = *Engine->Common;
  StartTimer(p.TransferTimer, 1);
  p.BlockErrors = 0;
  DataPhase d{Engine, Outcome};
  const uint16_t charTimeout = Engine->CharTimeout;
  Engine->CharTimeout = std::min(charTimeout, QuietLineTicks);
  Step step = Step::Request;
  while (step != Step::Finish) {
    switch (step) {
      case Step::Request:
        step = RequestPosition(d);
        break;
      case Step::Header:
        step = ReadDataHeader(d);
        break;
      case Step::Data:
        step = ReadData(d);
        break;
      case Step::Finish:
        break;
    }
  }
  Engine->CharTimeout = charTimeout;
  KeepStatus keep;
  p.CloseWritingProc(Engine);
}

// One file, whose ZFILE information is in DataBuffer.  LastStatus
// StatusEndOfFile when it arrived whole.
void ReceiveFile(ZmodemRecord* Engine, FileOutcome& Outcome) {
  ProtocolRecord& p = *Engine->Common;
  Outcome = FileOutcome();
  p.FilePosition = 0;
  LastStatus = StatusOk;
  ParseFileInfo(Engine);
  ReportStatus(Engine, false, false);
  p.LogHook(Engine, EventReceiving);

  if (OpenIncoming(Engine, Outcome)) ReceiveData(Engine, Outcome);

  if (LastStatus == StatusEndOfFile)
    p.LogHook(Engine, EventReceived);
  else if (Outcome.Skipped)
    p.LogHook(Engine, EventReceiveSkipped);
  else
    p.LogHook(Engine, EventReceiveAborted);
}

// Answers the sender's ZFIN with ours and waits for its "OO".
void ReceiverFinish(ZmodemRecord* Engine) {
  ProtocolRecord& p = *Engine->Common;
  SetHeaderPosition(Engine->TxHeader, p.FilePosition);
  ClearInput(p.Port);
  for (int attempt = 0; attempt < 4; ++attempt) {
    SendHexHeader(Engine, ZFIN);
    uint8_t ch = 0;
    ReadCharWait(p.Port, ch, 90);
    if (LastStatus != StatusOk) return;
    if (ch == 'O') {
      ReadCharWait(p.Port, ch, 90);
      if (LastStatus == StatusOk) ClearInput(p.Port);
      return;
    }
  }
  ReportStatus(Engine, false, false);
}

}  // namespace

void ZmodemReceive(ZmodemRecord* Engine) {
  ProtocolRecord& p = *Engine->Common;
  TransferScope transfer(Engine);
  ForgetReceived(Engine->ReceivedNames);
  ClearCounters(Engine);
  LastStatus = StatusHandshakeInProgress;
  BeginStatus(Engine);
  ReceiverHandshake(Engine, ZRINIT);
  if (LastStatus != StatusOk) return;
  // Set when a file ended before its data were complete.
  bool incomplete = false;
  while (Engine->RxType == ZFILE) {
    FileOutcome outcome;
    ReceiveFile(Engine, outcome);
    if (LastStatus != StatusOk && LastStatus != StatusEndOfFile) return;
    incomplete = incomplete || outcome.CutShort;
    if (Engine->RxType != ZSKIP && Engine->RxType != ZEOF && Engine->RxType != ZFIN) {
      // The status ends before the input is cleared.
      EndStatus(Engine);
      ClearInput(p.Port);
      return;
    }
    if (Engine->RxType != ZFIN) {
      ReceiverHandshake(Engine, Engine->RxType == ZSKIP ? ZSKIP : ZRINIT);
      if (LastStatus == StatusUserAbort) {
        AbortTransfer(Engine);
        return;
      }
      if (LastStatus != StatusOk) return;
    }
  }
  if (Engine->RxType == ZFIN || Engine->RxType == ZCOMPL) {
    ReceiverFinish(Engine);
    // A sender that ended the exchange in the middle of a file has not
    // delivered it: that is no success.
    LastStatus = incomplete ? StatusCancelRequested : StatusOk;
  }
}
