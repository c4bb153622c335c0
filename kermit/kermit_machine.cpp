// The run of a Kermit transfer: the machine's loop, its retry rule and its
// way out on failure, and the two entry points that start it.

#include "kermit/kermit_machine.h"

#include <cstring>

#include "kermit/kermit_packets.h"
#include "port/port_operations.h"
#include "protocol/protocol_operations.h"
#include "support/status.h"
#include "support/timers.h"

void KermitResetStatus(KermitRecord* Engine) {
  ProtocolRecord& p = *Engine->Common;
  p.FileSize = 0;
  p.BytesDone = 0;
  p.TransferElapsed = 0;
  p.BlockErrors = 0;
  p.TotalErrors = 0;
  if (p.StatusDepth == 0) {
    p.BytesLeft = 0;
    p.BlockNumber = 0;
  }
}

bool CountRetry(KermitRecord* Engine) {
  ProtocolRecord& p = *Engine->Common;
  if (LastStatus % NonFatalOffset == StatusCancelRequested) return true;
  ++Engine->RetryCount;
  if (Engine->RetryCount > p.HandshakeTries) return true;
  ++p.BlockErrors;
  ++p.TotalErrors;
  return false;
}

void NextSequence(KermitRecord* Engine) {
  ProtocolRecord& p = *Engine->Common;
  p.BlockNumber = static_cast<uint16_t>((p.BlockNumber + 1) % 64);
  p.BlockErrors = 0;
  // The retries bound each packet, not the transfer: a long transfer on a
  // noisy line must not run out of them.
  Engine->RetryCount = 0;
}

namespace {

// Answer sent with the number Seq in place of the expected one.
void AnswerFor(KermitRecord* Engine, uint16_t Seq, void (*Answer)(KermitRecord*)) {
  ProtocolRecord& p = *Engine->Common;
  uint16_t expected = p.BlockNumber;
  p.BlockNumber = Seq;
  Answer(Engine);
  p.BlockNumber = expected;
}

}  // namespace

void AcknowledgeAgain(KermitRecord* Engine, uint16_t Seq) { AnswerFor(Engine, Seq, SendAck); }

void AdaptPacketLength(KermitRecord* Engine, bool SentAgain) {
  if (!Engine->SendLong) return;
  if (SentAgain) Engine->LineDamaged = true;
  const uint8_t cleanRun = Engine->LineDamaged ? 16 : 4;
  Engine->CleanAnswers = SentAgain ? 0 : static_cast<uint8_t>(Engine->CleanAnswers + 1);
  if (!SentAgain && Engine->CleanAnswers < cleanRun) return;
  Engine->CleanAnswers = 0;
  uint16_t length =
      SentAgain ? static_cast<uint16_t>(Engine->SendLength / 2) : static_cast<uint16_t>(Engine->SendLength * 2);
  if (length < Engine->ShortLength) length = Engine->ShortLength;
  if (length > Engine->AgreedLength) length = Engine->AgreedLength;
  Engine->SendLength = length;
  // The status window shows the length in use.
  Engine->Common->BlockLength = length;
}

int32_t KermitNow(const KermitRecord* Engine) { return ElapsedTicks(Engine->Clock); }

int32_t LineTicks(const KermitRecord* Engine, uint32_t Chars) {
  const int32_t baud = Engine->Common->Port->Baud;
  if (baud <= 0) return 0;
  // Ten bits a character, 1675 ticks in 92 seconds.
  return static_cast<int32_t>(int64_t{Chars} * 10 * 1675 / (int64_t{92} * baud));
}

uint16_t AnswerWait(const KermitRecord* Engine, uint32_t Chars) {
  // Half a second for the peer to turn a packet round.
  constexpr int32_t Margin = 9;
  int32_t wait = Engine->RoundTrip + Margin;
  if (wait > Engine->PacketTimeout) wait = Engine->PacketTimeout;
  wait += LineTicks(Engine, Chars);
  return static_cast<uint16_t>(wait > UINT16_MAX ? UINT16_MAX : wait);
}

void NoteRoundTrip(KermitRecord* Engine, int32_t SentAt) {
  int32_t sample = KermitNow(Engine) - SentAt;
  if (sample < 1) sample = 1;
  Engine->RoundTrip = (3 * Engine->RoundTrip + sample + 3) / 4;
}

void AskFor(KermitRecord* Engine, uint16_t Seq) { AnswerFor(Engine, Seq, SendNak); }

uint8_t UsableType(const KermitRecord* Engine) {
  bool damaged = Engine->PacketType == 'E' && LastStatus != StatusOk && LastStatus != StatusCancelRequested;
  return damaged ? 0 : Engine->PacketType;
}

void FailTransfer(KermitRecord* Engine) {
  ProtocolRecord& p = *Engine->Common;
  if (LastStatus == StatusOk) LastStatus = StatusCancelRequested;
  if (Engine->ReceivingFile) {
    p.CloseWritingProc(Engine);
    p.LogHook(Engine, EventReceiveAborted);
  } else if (Engine->SendingFile) {
    p.CloseReadingProc(Engine);
    p.LogHook(Engine, EventTransmitAborted);
  }
  Engine->ReceivingFile = false;
  Engine->SendingFile = false;
  Engine->State = Failed;
}

namespace {

void RunMachine(KermitRecord* Engine, uint8_t FirstState) {
  ProtocolRecord& p = *Engine->Common;
  p.BlockNumber = 0;
  Engine->RetryCount = 0;
  Engine->TextPackets = 0;
  Engine->Resending = false;
  Engine->ReceivingFile = false;
  Engine->SendingFile = false;
  Engine->Cancelling = false;
  Engine->Aborted = false;
  Engine->DiscardFile = false;
  Engine->StopRequest = 0;
  Engine->State = FirstState;
  while (Engine->State != Complete && Engine->State != Failed) {
    ReportStatus(Engine, false, false);
    switch (Engine->State) {
      // clang-format off
      case ReceiveInit: RunReceiveInit(Engine); break;
      case ReceiveFileHeader: RunReceiveFileHeader(Engine); break;
      case ReceiveData: RunReceiveData(Engine); break;
      case SendInit: RunSendInit(Engine); break;
      case OpenNextFile: RunOpenNextFile(Engine); break;
      case SendFileHeader: RunSendFileHeader(Engine); break;
      case SendData: RunSendData(Engine); break;
      case SendEof: RunSendEof(Engine); break;
      case SendEndOfBatch: RunSendEndOfBatch(Engine); break;
      default: FailTransfer(Engine); break;
        // clang-format on
    }
  }
  // The last packet (the acknowledgement of the end of the batch, or an
  // error packet) must reach the peer before the port is given back.
  KeepStatus keep;
  DrainOutput(p.Port, p.OutputWaitTicks);
}

void RunTransfer(KermitRecord* Engine, uint8_t FirstState) {
  ProtocolRecord& p = *Engine->Common;
  TransferScope transfer(Engine);
  KermitResetStatus(Engine);
  LastStatus = StatusHandshakeInProgress;
  BeginStatus(Engine);
  // Each transfer offers the same and starts with nothing agreed: an
  // earlier one's answer must not shape this one's Send-Init, nor its
  // prefixes the error packet of a receive that gets no Send-Init.
  std::memcpy(Engine->LocalParams, KermitStartParams, sizeof Engine->LocalParams);
  Engine->EightBitPrefixing = false;
  Engine->EightBitPrefix = 0;
  Engine->RepeatPrefixing = false;
  Engine->Negotiated = false;
  Engine->LongPackets = false;
  Engine->SendLong = false;
  Engine->ShortLength = KermitStartParams[ParamMaxl];
  Engine->SendLength = KermitStartParams[ParamMaxl];
  Engine->WindowSize = 1;
  Engine->CleanAnswers = 0;
  Engine->LineDamaged = false;
  // A second until the first answer measures the line.
  Engine->RoundTrip = 18;
  StartTimer(Engine->Clock, 0);
  p.BlockLength = KermitStartParams[ParamMaxl];
  RunMachine(Engine, FirstState);
}

}  // namespace

void KermitTransmit(KermitRecord* Engine) {
  Engine->Common->RestartSearch = true;
  RunTransfer(Engine, SendInit);
}

void KermitReceive(KermitRecord* Engine) { RunTransfer(Engine, ReceiveInit); }
