// The receiving side of the machine: the peer's Send-Init, each file's
// header, its data packets and its end, and the end of the batch.

#include <string_view>

#include "kermit/kermit_machine.h"
#include "kermit/kermit_packets.h"
#include "protocol/file_selection.h"
#include "protocol/protocol_operations.h"
#include "support/status.h"
#include "support/timers.h"

namespace {

// 'X' packets in a row that a receiver shows while it waits for a file:
// some screens of text, a second or two of the line.
constexpr uint16_t TextPacketLimit = 200;

uint16_t PreviousSeq(uint16_t Seq) { return static_cast<uint16_t>((Seq + 63) % 64); }

// Ends the transfer, telling the peer why.
void GiveUp(KermitRecord* Engine, std::string_view Reason) {
  SendErrorPacket(Engine, Reason);
  FailTransfer(Engine);
}

// A packet that did not come (or came damaged) is asked for again, until
// the retries are used up.
void AskAgain(KermitRecord* Engine, std::string_view Reason) {
  SendNak(Engine);
  if (CountRetry(Engine)) {
    GiveUp(Engine, Reason);
    return;
  }
  Engine->Resending = true;
}

// The text of an 'X' packet on the screen.  It comes from the peer, so
// nothing in it may act on the user's terminal: line breaks and tabs are
// kept, every other control character (and the C1 range, which some
// terminals obey as well) shows as '.'.
void ShowText(KermitRecord* Engine, const uint8_t* Data, uint16_t Length) {
  char chunk[128];
  uint16_t n = 0;
  for (uint16_t i = 0; i < Length; ++i) {
    uint8_t c = Data[i];
    bool control = c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0);
    bool kept = c == '\r' || c == '\n' || c == '\t';
    chunk[n++] = control && !kept ? '.' : static_cast<char>(c);
    if (n == sizeof chunk || i + 1 == Length) {
      Engine->TextHook(std::string_view(chunk, n));
      n = 0;
    }
  }
}

// The received name, made safe to create in the receive directory.
void StoreReceivedName(KermitRecord* Engine) {
  std::string_view sent(reinterpret_cast<const char*>(Engine->PacketData), Engine->DecodedLength);
  SetReceivedName(Engine, sent);
}

// A packet the peer sent again because our answer to it was lost is
// answered again; a sequence of them gives up like any retry.
void AnswerRepeat(KermitRecord* Engine) {
  AcknowledgeAgain(Engine, Engine->ReceivedSeq);
  if (CountRetry(Engine)) {
    GiveUp(Engine, "Failed to syncronize protocol");
    return;
  }
  Engine->Resending = true;
}

void OpenReceivedFile(KermitRecord* Engine) {
  ProtocolRecord& p = *Engine->Common;
  p.OpenWritingProc(Engine);
  if (p.FileIsOpen) {
    p.FilePosition = 0;
    ClearReceiveWindow(Engine);
    SendAck(Engine);
    NextSequence(Engine);
    StartTimer(p.TransferTimer, 1);
    p.BytesLeft = 0;  // no size travels with the file
    p.BytesDone = 0;
    p.TotalErrors = 0;
    Engine->State = ReceiveData;
    return;
  }
  uint16_t status = LastStatus;
  if (status == StatusFileExists) {
    p.LogHook(Engine, EventReceiveSkipped);
    SendErrorPacket(Engine, "Not allowed to overwrite existing file");
    LastStatus = StatusFileExists;
    Engine->ReceivingFile = false;
  } else {
    SendErrorPacket(Engine, "Error opening or writing file");
    LastStatus = status;
  }
  FailTransfer(Engine);
}

// Writes the bytes PacketData holds decoded to the file; false when the
// write fails.
bool WriteDecoded(KermitRecord* Engine) {
  ProtocolRecord& p = *Engine->Common;
  if (Engine->DecodedLength > 0 && p.WriteBlockProc(Engine, Engine->PacketData, Engine->DecodedLength)) return false;
  p.FilePosition += Engine->DecodedLength;
  p.BytesDone += Engine->DecodedLength;
  p.BytesLeft -= Engine->DecodedLength;
  if (p.BytesLeft < 0) p.BytesLeft = 0;
  return true;
}

}  // namespace

bool StoreReceivedData(KermitRecord* Engine, const uint8_t* Field, uint16_t Count) {
  ProtocolRecord& p = *Engine->Common;
  // Reading the packet decoded its field already: only one that did not
  // fit PacketData is decoded again, piece by piece.
  if (Engine->DecodedWhole) {
    if (!WriteDecoded(Engine)) return false;
  } else {
    for (uint16_t used = 0; used < Count;) {
      bool full = false;
      Engine->DecodedLength = 0;
      used = static_cast<uint16_t>(used +
                                   DecodeDataPiece(Engine, Field + used, static_cast<uint16_t>(Count - used), full));
      if (!WriteDecoded(Engine)) return false;
      if (!full) break;  // the whole field, or its end inside a prefix sequence
    }
  }
  p.TransferElapsed = ElapsedTicks(p.TransferTimer);
  return true;
}

void RunReceiveInit(KermitRecord* Engine) {
  ProtocolRecord& p = *Engine->Common;
  p.BlockNumber = 0;
  if (!Engine->Resending) Engine->RetryCount = 0;
  ReceivePacket(Engine, p.HandshakeTicks);
  switch (UsableType(Engine)) {
    case 'S':
      ProcessRemoteParams(Engine);
      SendInitAck(Engine);
      NextSequence(Engine);
      Engine->State = ReceiveFileHeader;
      break;
    case 0:
      if (CountRetry(Engine)) {
        GiveUp(Engine, "Timeout waiting for RecInit packet");
        break;
      }
      SendNak(Engine);
      Engine->Resending = true;
      break;
    case 'E':
      FailTransfer(Engine);
      break;
    default:
      GiveUp(Engine, "Failed to syncronize protocol");
      break;
  }
}

void RunReceiveFileHeader(KermitRecord* Engine) {
  ProtocolRecord& p = *Engine->Common;
  KermitResetStatus(Engine);
  ReceivePacket(Engine, Engine->PacketTimeout);
  switch (UsableType(Engine)) {
    case 'F':
      Engine->TextPackets = 0;
      StoreReceivedName(Engine);
      p.LogHook(Engine, EventReceiving);
      Engine->ReceivingFile = true;
      Engine->DiscardFile = false;
      if (!p.AcceptIncomingHook(Engine)) {
        KermitCancel(Engine);
        p.LogHook(Engine, EventReceiveSkipped);
        Engine->ReceivingFile = false;
        FailTransfer(Engine);
        break;
      }
      OpenReceivedFile(Engine);
      break;
    case 'X':
      // Text for the screen is never answered, so a sender that sends
      // nothing else would be waited on for ever.
      if (++Engine->TextPackets > TextPacketLimit) {
        GiveUp(Engine, "Failed to syncronize protocol");
        break;
      }
      ShowText(Engine, Engine->PacketData, Engine->DecodedLength);
      break;
    case 'B':
      SendAck(Engine);
      if (LastStatus != StatusOk) {
        FailTransfer(Engine);
        break;
      }
      Engine->State = Complete;
      break;
    case 'S':
      // Before the first file header, the peer did not get the answer to
      // its Send-Init; anywhere else a Send-Init is out of place.
      if (Engine->ReceivedSeq != 0 || p.BlockNumber != 1) {
        GiveUp(Engine, "Blockcheck or other error");
        break;
      }
      p.BlockNumber = 0;
      SendInitAck(Engine);
      p.BlockNumber = 1;
      if (CountRetry(Engine)) GiveUp(Engine, "Failed to syncronize protocol");
      break;
    case 'Z':
      AnswerRepeat(Engine);
      break;
    case 0:
      AskAgain(Engine, "Timeout waiting for File packet");
      break;
    case 'E':
      FailTransfer(Engine);
      break;
    default:
      GiveUp(Engine, "Blockcheck or other error");
      break;
  }
}

void RunReceiveData(KermitRecord* Engine) {
  ProtocolRecord& p = *Engine->Common;
  const bool windowed = Engine->WindowSize > 1;
  // A packet that came ahead of its turn was acknowledged when it came.
  const bool held = windowed && TakeHeldPacket(Engine);
  if (!held) ReceivePacket(Engine, Engine->PacketTimeout);
  uint8_t type = Engine->PacketType;
  if (!held && Engine->ReceivedSeq != p.BlockNumber) {
    if (windowed && (type == 'D' || type == 'Z')) {
      if (HoldOutOfOrder(Engine)) return;
      type = 'N';  // outside the window: asked for again like a damaged one
    } else if (type == 'D') {
      // The packet before, sent again: its data is in the file already.
      if (Engine->ReceivedSeq == PreviousSeq(p.BlockNumber)) {
        AnswerRepeat(Engine);
        return;
      }
      type = 'N';  // out of order: asked for again like a damaged one
    }
  }
  switch (type) {
    case 'D': {
      if (!StoreReceivedData(Engine, Engine->ReceivedField, Engine->DataLength)) {
        {
          KeepStatus keep;
          p.CloseWritingProc(Engine);
          KermitCancel(Engine);
        }
        FailTransfer(Engine);
        break;
      }
      Engine->Nakked &= ~(uint64_t{1} << (p.BlockNumber % 64));
      if (!held) SendAck(Engine);
      NextSequence(Engine);
      break;
    }
    case 'Z':
      if (Engine->DecodedLength > 0 && Engine->PacketData[0] == 'D') {
        Engine->DiscardFile = true;
        LastStatus = StatusCancelRequested;
        FailTransfer(Engine);
        break;
      }
      p.CloseWritingProc(Engine);
      if (LastStatus != StatusOk) {
        // The rest of the file did not reach the disk: the file must not
        // be acknowledged as received.
        {
          KeepStatus keep;
          KermitCancel(Engine);
        }
        FailTransfer(Engine);
        break;
      }
      p.LogHook(Engine, EventReceived);
      Engine->ReceivingFile = false;
      SendAck(Engine);
      NextSequence(Engine);
      Engine->State = ReceiveFileHeader;
      break;
    case 'F':
      AnswerRepeat(Engine);
      break;
    case 0:
      AskAgain(Engine, "Timeout waiting for Data packet");
      break;
    default:
      if (LastStatus == StatusCancelRequested) {
        FailTransfer(Engine);
        break;
      }
      if (CountRetry(Engine)) {
        GiveUp(Engine, "Blockcheck or other error");
        break;
      }
      Engine->Resending = true;
      SendNak(Engine);
      break;
  }
}
