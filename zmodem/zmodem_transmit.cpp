#include <cstring>

#include "port/port_operations.h"
#include "port/port_record.h"
#include "protocol/file_buffering.h"
#include "protocol/protocol_operations.h"
#include "support/status.h"
#include "support/string_helpers.h"
#include "support/timers.h"
#include "zmodem/zmodem_file_info.h"
#include "zmodem/zmodem_wire.h"

namespace {

// How long a ZRINIT that came in answer to a ZFILE waits for the answer
// behind it (2 seconds for its first character), before the file is
// offered again.
constexpr uint16_t StaleInitTicks = 36;

// The counters of one data frame, reset at its start and by every ZRPOS.
struct FrameCounters {
  uint16_t Stray = 0;        // characters other than CAN and ZPAD from the receiver
  uint32_t WindowBytes = 0;  // data bytes sent in the frame, when the receiver has a limit
};

// A receiver that asks for the same place again and again, without ever
// taking the data from there, would keep the sender going for ever.  On a
// line that damages most subpackets one place is asked for a few times in
// a row; this many without progress is a receiver gone wrong.
constexpr uint16_t RepeatedRequestLimit = 30;

// The receiver's position requests for one file.
struct Requests {
  int32_t Furthest;          // the furthest position asked for so far
  uint16_t WithoutProgress;  // requests in a row that asked for no new data
};

// The position a receiver asks for, kept within the file: it is outside
// input, and the file layer and the counters reckon with positions in the
// file only.  One outside it sends nothing more, so ZEOF follows at the end.
int32_t RequestedPosition(ZmodemRecord* Engine) {
  int32_t position = HeaderPosition(Engine->RxHeader);
  int32_t size = Engine->Common->FileSize;
  return position < 0 || position > size ? size : position;
}

// Waits for the receiver's answer in the data phase.  True when sending of
// this file must stop; a ZRPOS moves FilePosition and answers false.
bool WaitForReply(ZmodemRecord* Engine, FrameCounters& Frame, Requests& Asked) {
  ProtocolRecord& p = *Engine->Common;
  uint16_t errors = 0;
  for (;;) {
    if (CheckUserAbort(Engine)) return true;
    GetHeader(Engine);
    if (LastStatus != StatusOk) {
      if (LastStatus == StatusCancelRequested) return true;
      if (++errors > p.HandshakeTries) return true;
      // A failed read leaves the type of an earlier header (a time-out) or
      // of a damaged one: acting on it would take an old ZRPOS again and
      // resend the file for ever to a receiver that has gone silent.
      Engine->RxType = ZRQINIT;
    }
    switch (Engine->RxType) {
      case ZCAN:
      case ZABORT:
        PortError(p.Port, StatusCancelRequested);
        return true;
      case ZFIN:
        return true;
      case ZRPOS:
        p.FilePosition = RequestedPosition(Engine);
        if (p.FilePosition > Asked.Furthest) {
          Asked.Furthest = p.FilePosition;
          Asked.WithoutProgress = 0;
        } else if (++Asked.WithoutProgress > RepeatedRequestLimit) {
          SendCancelSequence(Engine);
          PortError(p.Port, StatusTooManyErrors);
          return true;
        }
        p.BytesDone = p.FilePosition;
        p.BytesLeft = p.FileSize - p.FilePosition;
        Frame = FrameCounters();
        ClearOutput(p.Port);
        return false;
      case ZACK:
        return false;
      case ZSKIP:
      case ZRINIT:
        return true;
      default:
        SendBinaryHeader(Engine, ZNAK);
        break;
    }
  }
}

// Watches the transmit buffer empty after ZEOF, serving the status window,
// the abort key and a cancel from the receiver (five CANs).  A buffer that stops
// emptying for OutputWaitTicks ends the wait with a time-out, so that a
// stuck line cannot hold the transfer for ever.  True when the file must
// stop.
bool WatchOutputEmpty(ZmodemRecord* Engine) {
  ProtocolRecord& p = *Engine->Common;
  PortRecord* port = p.Port;
  uint16_t mark = OutputCount(port);
  uint16_t cans = 0;
  TickTimer stall;
  StartTimer(stall, p.OutputWaitTicks);
  while (OutputCount(port) > 0) {
    if (mark - OutputCount(port) > p.BlockLength) {
      p.TransferElapsed = ElapsedTicks(p.TransferTimer);
      ReportStatus(Engine, false, false);
      if (CheckUserAbort(Engine)) {
        p.BytesDone = GetBytesDone(Engine);
        return true;
      }
      // A ZPAD starts the receiver's answer (a ZRPOS for data it lost):
      // it is left for the reply wait, not dropped with the noise.
      uint8_t ch = 0;
      while (InputReady(port) && (PeekChar(port, ch, 1), ch != ZPAD)) {
        GetChar(port, ch);
        cans = ch == CAN ? cans + 1 : 0;
        if (cans == 5) {
          ClearOutput(port);
          PortError(port, StatusCancelRequested);
          return true;
        }
      }
      mark = OutputCount(port);
      StartTimer(stall, p.OutputWaitTicks);
    } else if (WaitDone(port, stall)) {
      if (LastStatus == StatusUserAbort) {
        AbortTransfer(Engine);
        p.BytesDone = GetBytesDone(Engine);
      } else {
        PortError(port, StatusTimeout);
      }
      return true;
    }
  }
  return false;
}

// The data phase of one file, from FilePosition where the receiver wants
// the data to start.
void SendFileData(ZmodemRecord* Engine) {
  ProtocolRecord& p = *Engine->Common;
  PortRecord* port = p.Port;
  FrameCounters frame;
  Requests asked{p.FilePosition, 0};
  for (;;) {
    // A frame: a ZDATA header, then subpackets until one ends it.
    frame = FrameCounters();
    SetHeaderPosition(Engine->TxHeader, p.FilePosition);
    SendBinaryHeader(Engine, ZDATA);
    ReportStatus(Engine, false, false);
    bool last = false;
    bool repositioned = false;
    for (;;) {
      if (CheckUserAbort(Engine)) return;
      Engine->DataCount = ZmodemDataSize;
      last = p.ReadBlockProc(Engine, Engine->DataBuffer, Engine->DataCount);
      if (LastStatus != StatusOk) return;
      if (Engine->RxBufferSize != 0) frame.WindowBytes += Engine->DataCount;

      uint8_t frameEnd = ZCRCG;
      if (last)
        frameEnd = ZCRCE;
      else if (frame.Stray > 3)
        frameEnd = ZCRCW;
      else if (Engine->RxBufferSize != 0 && frame.WindowBytes >= Engine->RxBufferSize)
        frameEnd = ZCRCW;

      SendDataSubpacket(Engine, Engine->DataBuffer, Engine->DataCount, frameEnd);
      if (LastStatus != StatusOk) return;
      p.FilePosition += Engine->DataCount;
      p.BytesDone += Engine->DataCount;
      p.BytesLeft -= Engine->DataCount;
      if (p.BytesLeft < 0) p.BytesLeft = 0;
      p.TransferElapsed = ElapsedTicks(p.TransferTimer);
      ReportStatus(Engine, false, false);

      if (frameEnd == ZCRCW) {
        DrainOutput(port, p.OutputWaitTicks);
        if (WaitForReply(Engine, frame, asked)) return;
      }

      // The reverse channel, without waiting: a CAN or ZPAD means the
      // receiver has something to say, anything else is noise.
      bool interrupted = false;
      while (InputCount(port) > 0) {
        if (CheckUserAbort(Engine)) return;
        uint8_t ch = 0;
        GetChar(port, ch);
        if (LastStatus != StatusOk) break;
        if (ch == CAN || ch == ZPAD) {
          ClearOutput(port);
          if (WaitForReply(Engine, frame, asked)) return;
          interrupted = true;
          repositioned = Engine->RxType == ZRPOS;
          break;
        }
        ++frame.Stray;
      }

      if (frameEnd == ZCRCG && !interrupted) continue;
      break;
    }
    if (repositioned || !last) continue;

    // End of file: ZEOF, again while the receiver answers ZACK.
    for (;;) {
      if (CheckUserAbort(Engine)) return;
      SetHeaderPosition(Engine->TxHeader, p.FilePosition);
      SendBinaryHeader(Engine, ZEOF);
      if (WatchOutputEmpty(Engine)) return;
      Engine->RxType = ZRQINIT;
      WaitForReply(Engine, frame, asked);
      if (Engine->RxType == ZACK) continue;
      break;
    }
    if (Engine->RxType == ZRPOS) continue;
    return;
  }
}

// Learns the receiver's capabilities from its ZRINIT.
void WaitForReceiverInit(ZmodemRecord* Engine) {
  ProtocolRecord& p = *Engine->Common;
  uint16_t charTimeout = Engine->CharTimeout;
  for (uint16_t attempt = 1; attempt <= p.HandshakeTries; ++attempt) {
    if (CheckUserAbort(Engine)) return;
    // The handshake wait applies to each character of the header.
    Engine->CharTimeout = p.HandshakeTicks;
    GetHeader(Engine);
    Engine->CharTimeout = charTimeout;
    if (LastStatus == StatusCancelRequested) return;
    switch (Engine->RxType) {
      case ZCAN:
      case ZABORT:
        // Only a header that passed its check gives up the session.
        if (LastStatus != StatusOk) break;
        PortError(p.Port, StatusCancelRequested);
        return;
      case ZCHALLENGE:
        std::memcpy(Engine->TxHeader, Engine->RxHeader, sizeof Engine->TxHeader);
        SendHexHeader(Engine, ZACK);
        break;
      case ZCOMMAND:
        // A command from the peer is never run.
        SendHexHeader(Engine, ZNAK);
        break;
      case ZRINIT:
        Engine->RxBufferSize = static_cast<uint16_t>(Engine->RxHeader[ZP0] + 256 * Engine->RxHeader[ZP1]);
        Engine->Crc32Allowed = (Engine->RxHeader[ZF0] & CANFC32) != 0;
        // A line that eats control characters needs them all escaped.  A
        // ZDLE escape keeps the 8th bit, so a receiver asking for that to
        // be escaped gets the most the escaping can do: every control.
        Engine->EscapeControls = (Engine->RxHeader[ZF0] & (ESCCTL | ESC8)) != 0;
        p.BlockCheck = Engine->Crc32Allowed ? Crc32 : Crc16;
        return;
      case ZRQINIT:
        break;
      default:
        SendHexHeader(Engine, ZNAK);
        break;
    }
    SendHexHeader(Engine, ZRQINIT);
    ++p.TotalErrors;
    ReportStatus(Engine, false, false);
  }
  PortError(p.Port, StatusNoHandshake);
}

// Where the offer of one file stands.
struct OfferState {
  uint16_t Tries = 0;
  bool Offer = true;  // the file information is to be built (again)
  bool Send = true;   // the offer goes out before the next answer is read
  // A ZRINIT already on its way when the ZFILE went (the receiver's answer
  // to the ZRQINIT, after the one it sent by itself) is not a request to
  // offer again: the real answer follows it at once.
  bool StaleInitSeen = false;
};

void BuildOffer(ZmodemRecord* Engine) {
  std::memset(Engine->TxHeader, 0, sizeof Engine->TxHeader);
  Engine->TxHeader[ZF1] = Engine->MgmtOption;
  if (Engine->ResumeWanted) Engine->TxHeader[ZF0] = ZCRESUM;
  BuildFileInfo(Engine);
}

// Sends ZFILE with the file information.  False when the offer ends here:
// the tries ran out, or the line failed.
bool SendOffer(ZmodemRecord* Engine, OfferState& s) {
  ProtocolRecord& p = *Engine->Common;
  if (++s.Tries > p.HandshakeTries) {
    AbortTransfer(Engine);
    PortError(p.Port, StatusNoHandshake);
    return false;
  }
  SendBinaryHeader(Engine, ZFILE);
  SendDataSubpacket(Engine, Engine->DataBuffer, Engine->DataCount, ZCRCW);
  if (LastStatus != StatusOk) return false;
  ReportStatus(Engine, false, false);
  s.StaleInitSeen = false;
  return true;
}

// Reads the receiver's answer to the offer; after a stale ZRINIT only
// briefly, for the real answer follows it at once.
void ReadAnswer(ZmodemRecord* Engine, const OfferState& s) {
  ProtocolRecord& p = *Engine->Common;
  uint16_t charTimeout = Engine->CharTimeout;
  if (s.StaleInitSeen) {
    DrainOutput(p.Port, p.OutputWaitTicks);
    Engine->CharTimeout = StaleInitTicks;
  }
  GetHeader(Engine);
  Engine->CharTimeout = charTimeout;
}

// Acts on the answer just read.  True when the file's exchange ends here
// (sent, skipped or failed); otherwise S says what comes next.
bool Answered(ZmodemRecord* Engine, OfferState& s) {
  ProtocolRecord& p = *Engine->Common;
  if (LastStatus == StatusUserAbort) {
    AbortTransfer(Engine);
    return true;
  }
  if (LastStatus == StatusCancelRequested) return true;
  if (LastStatus != StatusOk) return false;
  if (Engine->RxType == ZCAN || Engine->RxType == ZABORT) {
    // The receiver gave up the session: offering again would only wait
    // for its answers until the tries run out.
    PortError(p.Port, StatusCancelRequested);
    return true;
  }
  if (Engine->RxType == ZRINIT) {
    if (!s.StaleInitSeen) {
      s.StaleInitSeen = true;
      s.Send = false;
    }
    return false;
  }
  if (Engine->RxType == ZCRC) {
    // The receiver asks for the check of the first N bytes (0: all of
    // them), to learn whether its partial copy is the start of this file.
    int32_t limit = HeaderPosition(Engine->RxHeader);
    uint32_t crc = FileCrc32(Engine, p.FilePath.view(), limit < 0 ? 0 : limit);
    if (LastStatus != StatusOk) return true;
    SetHeaderPosition(Engine->TxHeader, static_cast<int32_t>(crc));
    SendHexHeader(Engine, ZCRC);
    // The receiver decides on the answer (ZRPOS or ZSKIP); an offer sent
    // now would cross that decision and be answered a second time, so
    // the file is offered again only if the receiver stays silent.
    s.Offer = true;
    s.Send = false;
    return false;
  }
  if (Engine->RxType == ZSKIP) {
    LastStatus = StatusSkipFile;
    ReportStatus(Engine, false, false);
    LastStatus = StatusOk;
    return true;
  }
  if (Engine->RxType == ZRPOS) {
    p.FilePosition = RequestedPosition(Engine);
    p.BytesDone = p.FilePosition;
    p.InitialOffset = p.FilePosition;
    p.BytesLeft = p.FileSize - p.FilePosition;
    ReportStatus(Engine, false, false);
    SendFileData(Engine);
    return true;
  }
  s.Offer = true;
  return false;
}

// Offers one file (FilePath) and sends it from where the receiver asks.
void SendFile(ZmodemRecord* Engine) {
  ProtocolRecord& p = *Engine->Common;
  p.FilePath = UpperCase(p.FilePath.view());
  p.LogHook(Engine, EventSending);
  p.OpenReadingProc(Engine);
  if (LastStatus != StatusOk) return;
  StartTimer(p.TransferTimer, 1);

  OfferState s;
  for (;;) {
    if (s.Offer) {
      BuildOffer(Engine);
      s.Offer = false;
    }
    if (s.Send && !SendOffer(Engine, s)) break;
    s.Send = true;
    if (CheckUserAbort(Engine)) break;
    ReadAnswer(Engine, s);
    if (Answered(Engine, s)) break;
  }

  {
    KeepStatus keep;
    p.CloseReadingProc(Engine);
  }
  if (LastStatus == StatusOk)
    p.LogHook(Engine, EventSent);
  else if (Engine->RxType == ZSKIP)
    p.LogHook(Engine, EventTransmitSkipped);
  else
    p.LogHook(Engine, EventTransmitAborted);
}

// Ends the exchange: ZFIN, and "OO" (over and out) when the receiver
// answers with its own.
void SenderFinish(ZmodemRecord* Engine) {
  ProtocolRecord& p = *Engine->Common;
  std::memset(Engine->TxHeader, 0, sizeof Engine->TxHeader);
  SendHexHeader(Engine, ZFIN);
  if (LastStatus != StatusOk) return;
  GetHeader(Engine);
  if (LastStatus == StatusOk && Engine->RxType == ZFIN) {
    PutChar(p.Port, 'O');
    PutChar(p.Port, 'O');
    DrainOutput(p.Port, p.OutputWaitTicks);
  }
}

}  // namespace

void ZmodemTransmit(ZmodemRecord* Engine) {
  ProtocolRecord& p = *Engine->Common;
  p.RestartSearch = true;
  TransferScope transfer(Engine);
  ClearCounters(Engine);
  LastStatus = StatusHandshakeInProgress;
  BeginStatus(Engine);
  if (!p.NextFileHook(Engine, p.FilePath)) return;

  // "rz" and CR start a receive program on a host waiting at its prompt.
  std::memset(Engine->AttnString, 0, sizeof Engine->AttnString);
  std::memcpy(Engine->AttnString, "rz\r", 3);
  SendAttention(Engine);
  std::memset(Engine->AttnString, 0, sizeof Engine->AttnString);
  std::memset(Engine->TxHeader, 0, sizeof Engine->TxHeader);
  SendHexHeader(Engine, ZRQINIT);

  WaitForReceiverInit(Engine);
  if (LastStatus != StatusOk) return;
  for (;;) {
    SendFile(Engine);
    if (LastStatus != StatusOk) break;
    if (!p.NextFileHook(Engine, p.FilePath)) {
      LastStatus = StatusOk;
      break;
    }
  }
  if (LastStatus != StatusCancelRequested) {
    KeepStatus keep;
    SenderFinish(Engine);
  }
}
