// The sending side of the machine: the Send-Init, and for each file its
// header, its data packets and its end, then the end of the batch.

#include "kermit/kermit_machine.h"
#include "kermit/kermit_packets.h"
#include "protocol/protocol_operations.h"
#include "support/status.h"
#include "support/string_helpers.h"
#include "support/timers.h"

namespace {

// The reply that acknowledges the packet just sent: its 'Y', or a 'N' for
// the packet after it, which a receiver sends when it got this one but
// our wait for its 'Y' saw nothing.
bool Acknowledged(const KermitRecord* Engine) {
  uint16_t seq = Engine->SentSeq % 64;
  if (Engine->PacketType == 'Y') return Engine->ReceivedSeq == seq;
  return Engine->PacketType == 'N' && Engine->ReceivedSeq == (seq + 1) % 64;
}

enum class Reply { Acknowledged, SendAgain, GiveUp };

// Waits for the answer to the data, end-of-file or end-of-batch packet
// just sent, for as long as the line and the peer should take to bring
// it (AnswerWait).  Nothing in time, a damaged answer, a 'N', and the 'Y' of
// the packet before (which receivers send again when this one came
// damaged) ask for the packet again, a retry each; a 'Y' for any other
// packet came late or twice and is passed over.  A peer's error packet,
// an unexpected type or the user's abort end the transfer.
Reply AwaitReply(KermitRecord* Engine) {
  for (;;) {
    ReceivePacket(Engine, AnswerWait(Engine, Engine->WireLength));
    if (Acknowledged(Engine)) {
      if (Engine->RetryCount == 0) NoteRoundTrip(Engine, Engine->PutAt);
      return Reply::Acknowledged;
    }
    uint8_t type = UsableType(Engine);
    bool previous = type == 'Y' && Engine->ReceivedSeq == (Engine->SentSeq + 63) % 64;
    if (type == 'Y' && !previous) {
      if (CountRetry(Engine)) return Reply::GiveUp;
      continue;
    }
    if (type != 0 && type != 'N' && !previous) return Reply::GiveUp;
    if (CountRetry(Engine)) return Reply::GiveUp;
    Engine->Resending = true;
    return Reply::SendAgain;
  }
}

void ReadFileData(KermitRecord* Engine) {
  ProtocolRecord& p = *Engine->Common;
  Engine->FileDataCount = KermitFileDataSize;
  Engine->FileDataLast = p.ReadBlockProc(Engine, Engine->FileData, Engine->FileDataCount);
  Engine->FileDataIndex = 1;
}

// After a packet was acknowledged: the next data packet, or the end of
// the file.
void GoOnWithData(KermitRecord* Engine) {
  Engine->Resending = false;
  BuildDataPacket(Engine);
  if (LastStatus == StatusEndOfFile) {
    Engine->State = SendEof;
  } else if (LastStatus != StatusOk) {
    CancelFile(Engine);
  } else {
    Engine->State = SendData;
  }
}

// Opens the file FilePath names and goes on with its header; the machine
// fails when the file cannot be read.
void OpenFileToSend(KermitRecord* Engine) {
  ProtocolRecord& p = *Engine->Common;
  p.FilePath = UpperCase(p.FilePath);
  p.OpenReadingProc(Engine);
  if (LastStatus != StatusOk) {
    FailTransfer(Engine);
    return;
  }
  Engine->NoMoreData = false;
  Engine->StopRequest = 0;
  Engine->SendingFile = true;
  p.LogHook(Engine, EventSending);
  Engine->State = SendFileHeader;
}

// A receiver that will not have the file says so in the acknowledgement
// of a data packet: "X" for this file, "Z" for the rest of the batch.  It
// keeps acknowledging what it no longer stores, so the data must stop at
// once; the file ends with the discard request (SendEof) instead.
bool ReceiverStops(KermitRecord* Engine) {
  uint8_t first = Engine->DecodedLength > 0 ? Engine->PacketData[0] : 0;
  if (first != 'X' && first != 'Z') return false;
  Engine->StopRequest = first;
  Engine->Resending = false;
  Engine->State = SendEof;
  return true;
}

}  // namespace

void CancelFile(KermitRecord* Engine) {
  ProtocolRecord& p = *Engine->Common;
  {
    KeepStatus keep;
    p.CloseReadingProc(Engine);
    KermitCancel(Engine);
  }
  FailTransfer(Engine);
}

void BuildDataPacket(KermitRecord* Engine) {
  ProtocolRecord& p = *Engine->Common;
  LastStatus = StatusOk;
  if (Engine->NoMoreData || p.FilePosition + Engine->FileDataIndex - 1 >= p.FileSize) {
    LastStatus = StatusEndOfFile;
    return;
  }
  const uint16_t limit = DataFieldLimit(Engine);
  int32_t taken = 0;
  Engine->DataLength = 0;
  while (Engine->DataLength < limit) {
    uint16_t index = static_cast<uint16_t>(Engine->FileDataIndex - 1);
    uint16_t next = EncodeSourceByte(Engine, Engine->FileData, index, Engine->FileDataCount);
    taken += next - index;
    Engine->FileDataIndex = static_cast<uint16_t>(next + 1);
    bool exhausted = false;
    for (;;) {
      if (Engine->FileDataLast && Engine->FileDataIndex > Engine->FileDataCount) {
        Engine->NoMoreData = true;
        exhausted = true;
        break;
      }
      if (Engine->FileDataIndex <= KermitFileDataSize) break;
      p.FilePosition += KermitFileDataSize;
      ReadFileData(Engine);
      if (LastStatus != StatusOk) {
        exhausted = true;
        break;
      }
    }
    if (exhausted) break;
  }
  p.BytesLeft -= taken;
  if (p.BytesLeft < 0) p.BytesLeft = 0;
  p.BytesDone += taken;
  p.TransferElapsed = ElapsedTicks(p.TransferTimer);
}

void RunSendInit(KermitRecord* Engine) {
  ProtocolRecord& p = *Engine->Common;
  p.BlockNumber = 0;
  if (!Engine->Resending) Engine->RetryCount = 0;
  SendInitPacket(Engine);
  ReceivePacket(Engine, p.HandshakeTicks);
  switch (UsableType(Engine)) {
    case 'Y':
      ProcessRemoteParams(Engine);
      NextSequence(Engine);
      Engine->Negotiated = true;
      Engine->State = OpenNextFile;
      break;
    case 'E':
      FailTransfer(Engine);
      break;
    default:
      if (CountRetry(Engine)) {
        FailTransfer(Engine);
        break;
      }
      Engine->Resending = true;
      break;
  }
}

void RunOpenNextFile(KermitRecord* Engine) {
  ProtocolRecord& p = *Engine->Common;
  if (!p.NextFileHook(Engine, p.FilePath)) {
    FailTransfer(Engine);
    return;
  }
  OpenFileToSend(Engine);
}

void RunSendFileHeader(KermitRecord* Engine) {
  ProtocolRecord& p = *Engine->Common;
  SendFilePacket(Engine);
  ReceivePacket(Engine, Engine->PacketTimeout);
  if (Acknowledged(Engine)) {
    NextSequence(Engine);
    p.FilePosition = 0;
    ReadFileData(Engine);
    if (LastStatus != StatusOk) {
      CancelFile(Engine);
      return;
    }
    p.TotalErrors = 0;
    StartTimer(p.TransferTimer, 1);
    if (Engine->WindowSize > 1)
      StartSendWindow(Engine);
    else
      GoOnWithData(Engine);
    return;
  }
  // A 'Y' for another packet: the header simply goes out again.
  if (Engine->PacketType == 'Y') return;
  if (UsableType(Engine) == 'E' || CountRetry(Engine)) {
    FailTransfer(Engine);
    return;
  }
  Engine->Resending = true;
}

void RunSendData(KermitRecord* Engine) {
  if (Engine->WindowSize > 1) {
    RunSendWindow(Engine);
    return;
  }
  if (Engine->Resending)
    PutPacket(Engine);
  else
    SendPacket(Engine, 'D');
  if (LastStatus != StatusOk) {
    FailTransfer(Engine);
    return;
  }
  switch (AwaitReply(Engine)) {
    case Reply::Acknowledged:
      AdaptPacketLength(Engine, Engine->RetryCount > 0);
      NextSequence(Engine);
      if (!ReceiverStops(Engine)) GoOnWithData(Engine);
      break;
    case Reply::SendAgain:
      break;
    case Reply::GiveUp:
      FailTransfer(Engine);
      break;
  }
}

void RunSendEof(KermitRecord* Engine) {
  ProtocolRecord& p = *Engine->Common;
  if (Engine->Resending) {
    PutPacket(Engine);
  } else {
    // A file the receiver stopped is not sent: it asks for what arrived
    // of it to be discarded, as the receiver expects.
    bool skipped = Engine->StopRequest != 0;
    p.CloseReadingProc(Engine);
    LastStatus = StatusOk;
    p.LogHook(Engine, skipped ? EventTransmitSkipped : EventSent);
    Engine->SendingFile = false;
    Engine->DataLength = 0;
    if (skipped) Engine->PacketData[Engine->DataLength++] = 'D';
    SendPacket(Engine, 'Z');
  }
  switch (AwaitReply(Engine)) {
    case Reply::Acknowledged:
      break;
    case Reply::SendAgain:
      return;
    case Reply::GiveUp:
      FailTransfer(Engine);
      return;
  }
  NextSequence(Engine);
  Engine->Resending = false;
  if (Engine->StopRequest == 'Z' || !p.NextFileHook(Engine, p.FilePath)) {
    LastStatus = StatusOk;
    Engine->State = SendEndOfBatch;
    return;
  }
  KermitResetStatus(Engine);
  OpenFileToSend(Engine);
}

void RunSendEndOfBatch(KermitRecord* Engine) {
  if (Engine->Resending) {
    PutPacket(Engine);
  } else {
    Engine->DataLength = 0;
    SendPacket(Engine, 'B');
  }
  switch (AwaitReply(Engine)) {
    case Reply::Acknowledged:
      LastStatus = StatusOk;
      Engine->State = Complete;
      break;
    case Reply::SendAgain:
      break;
    case Reply::GiveUp:
      FailTransfer(Engine);
      break;
  }
}
