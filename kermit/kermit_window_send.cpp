// The sender's sliding window: up to WindowSize data packets in flight,
// each kept as it went until the receiver acknowledges it; the window
// moves on when its oldest packet is acknowledged, whatever the order of
// the acknowledgements, and only a packet asked for again or overdue is
// sent again, each counting its own retries.
//
// On a damaged line the recovery must not wait on the peer's TIME: a
// packet goes again when the receiver's NAK or a later acknowledgement
// shows it missing, or when its answer is overdue by what is in flight at
// the line's speed.  What is in flight unanswered is also held to a
// second of the line, half a second once it has damaged a packet, so that
// a packet sent again does not queue behind seconds of new ones.

#include <cstring>

#include "kermit/kermit_machine.h"
#include "kermit/kermit_packets.h"
#include "port/port_operations.h"
#include "protocol/protocol_record.h"
#include "support/status.h"

namespace {

// How far Seq is past the oldest packet of the window, modulo 64.
uint16_t Offset(const KermitRecord* Engine, uint16_t Seq) {
  return static_cast<uint16_t>((Seq % 64 + 64 - Engine->WindowBase) % 64);
}

// The packet numbered Seq while it is in flight; null otherwise.
KermitSlot* InFlight(KermitRecord* Engine, uint16_t Seq) {
  for (uint8_t i = 0; i < Engine->WindowSize; ++i) {
    KermitSlot& slot = Engine->Slots[i];
    if (slot.Used && slot.Seq == Seq % 64) return &slot;
  }
  return nullptr;
}

// The characters of the packets in flight and not yet acknowledged.
uint32_t Unanswered(KermitRecord* Engine) {
  uint32_t chars = 0;
  for (uint8_t i = 0; i < Engine->WindowSize; ++i) {
    const KermitSlot& slot = Engine->Slots[i];
    if (slot.Used && !slot.Acknowledged) chars += slot.Length;
  }
  return chars;
}

// The oldest packet in flight not yet acknowledged; null when none.
KermitSlot* OldestUnanswered(KermitRecord* Engine) {
  for (uint8_t k = 0; k < Engine->InFlight; ++k) {
    KermitSlot* slot = InFlight(Engine, static_cast<uint16_t>(Engine->WindowBase + k));
    if (slot != nullptr && !slot->Acknowledged) return slot;
  }
  return nullptr;
}

// True when another new packet may go: the window has room, and the
// unanswered characters with it stay within a second of the line, half a
// second once the line has damaged a packet.  Two packets may always be
// unanswered, so that the line carries one while the other is answered.
// Without the bound a window of long packets queues seconds of the line
// in the buffers on the way, and a packet sent again waits behind them.
bool HasRoom(KermitRecord* Engine) {
  if (Engine->LastDataSent || Engine->InFlight >= Engine->WindowSize) return false;
  const int32_t baud = Engine->Common->Port->Baud;
  if (Engine->InFlight < 2 || baud <= 0) return true;
  const uint32_t budget = static_cast<uint32_t>(baud) / (Engine->LineDamaged ? 20 : 10);
  return Unanswered(Engine) + Engine->SendLength <= budget;
}

// True when Slot went again less than a round trip ago: an answer that
// asks for it may have been sent before that copy could arrive.
bool JustSentAgain(const KermitRecord* Engine, const KermitSlot& Slot) {
  return Slot.Retries > 0 && KermitNow(Engine) - Slot.SentAt < Engine->RoundTrip;
}

// Puts the next data packet out and keeps it in the window.
void SendNextData(KermitRecord* Engine) {
  BuildDataPacket(Engine);
  if (LastStatus == StatusEndOfFile) {
    LastStatus = StatusOk;
    Engine->LastDataSent = true;
    return;
  }
  if (LastStatus != StatusOk) {
    CancelFile(Engine);
    return;
  }
  SendPacket(Engine, 'D');
  if (LastStatus != StatusOk) {
    FailTransfer(Engine);
    return;
  }
  KermitSlot* slot = nullptr;
  for (uint8_t i = 0; i < Engine->WindowSize && slot == nullptr; ++i)
    if (!Engine->Slots[i].Used) slot = &Engine->Slots[i];
  std::memcpy(slot->Chars, Engine->Wire, Engine->WireLength);
  slot->Length = Engine->WireLength;
  slot->Seq = static_cast<uint8_t>(Engine->Common->BlockNumber % 64);
  slot->Retries = 0;
  slot->SentAt = Engine->PutAt;
  slot->Acknowledged = false;
  slot->Used = true;
  ++Engine->InFlight;
  NextSequence(Engine);
}

// Sends Slot again as it went; the transfer fails when its retries are
// used up or it could not go.
void SendAgain(KermitRecord* Engine, KermitSlot& Slot) {
  Engine->RetryCount = Slot.Retries;
  if (CountRetry(Engine)) {
    FailTransfer(Engine);
    return;
  }
  Slot.Retries = Engine->RetryCount;
  AdaptPacketLength(Engine, true);
  std::memcpy(Engine->Wire, Slot.Chars, Slot.Length);
  Engine->WireLength = Slot.Length;
  PutPacket(Engine);
  Slot.SentAt = Engine->PutAt;
  if (LastStatus != StatusOk) FailTransfer(Engine);
}

// The oldest unanswered packet when its answer is overdue; null when it
// is not, with Wait set to the ticks until it is.  The later ones follow
// as each becomes the oldest, unless answers come for them meanwhile.
KermitSlot* Overdue(KermitRecord* Engine, uint16_t& Wait) {
  KermitSlot* oldest = OldestUnanswered(Engine);
  if (oldest == nullptr) {
    Wait = Engine->PacketTimeout;
    return nullptr;
  }
  const int32_t left = oldest->SentAt + AnswerWait(Engine, Unanswered(Engine)) - KermitNow(Engine);
  if (left <= 0) return oldest;
  Wait = static_cast<uint16_t>(left);
  return nullptr;
}

// Drops the acknowledged packets at the start of the window.
void Slide(KermitRecord* Engine) {
  while (Engine->InFlight > 0) {
    KermitSlot* oldest = InFlight(Engine, Engine->WindowBase);
    if (oldest == nullptr || !oldest->Acknowledged) break;
    oldest->Used = false;
    Engine->WindowBase = static_cast<uint8_t>((Engine->WindowBase + 1) % 64);
    --Engine->InFlight;
  }
}

void TakeAcknowledgement(KermitRecord* Engine, KermitSlot& Slot) {
  Slot.Acknowledged = true;
  if (Slot.Retries == 0) {
    NoteRoundTrip(Engine, Slot.SentAt);
    AdaptPacketLength(Engine, false);
  }
  // A receiver that will not have the file says so in an
  // acknowledgement: nothing more of it goes, and it ends with the
  // discard request once the packets in flight are answered.
  if (Engine->DecodedLength > 0 && (Engine->PacketData[0] == 'X' || Engine->PacketData[0] == 'Z')) {
    Engine->StopRequest = Engine->PacketData[0];
    Engine->LastDataSent = true;
  }
  // Answers come in the order of the packets: one for a later packet
  // while an earlier one is unanswered says that its answer (or the
  // packet) was lost.  The earlier one goes again, once, when no new
  // packet is to follow that would have the receiver ask for it.
  KermitSlot* oldest = OldestUnanswered(Engine);
  if (oldest != nullptr && oldest->Retries == 0 && Offset(Engine, oldest->Seq) < Offset(Engine, Slot.Seq) &&
      !HasRoom(Engine))
    SendAgain(Engine, *oldest);
  if (Engine->State != Failed) Slide(Engine);
}

void TakeNak(KermitRecord* Engine, KermitSlot* Slot) {
  if (Slot != nullptr) {
    if (!Slot->Acknowledged && !JustSentAgain(Engine, *Slot)) SendAgain(Engine, *Slot);
    return;
  }
  // A 'N' for a number not sent yet: the receiver got a damaged packet
  // and asks for the one after the last it has.  A new packet answers
  // that when one may go; otherwise the oldest unanswered goes again.  A
  // 'N' for a number before the window came late and says nothing.
  if (Offset(Engine, Engine->ReceivedSeq) >= KermitLargestWindow + 1 || HasRoom(Engine)) return;
  KermitSlot* oldest = OldestUnanswered(Engine);
  if (oldest != nullptr && KermitNow(Engine) - oldest->SentAt >= Engine->RoundTrip) SendAgain(Engine, *oldest);
}

}  // namespace

void StartSendWindow(KermitRecord* Engine) {
  for (KermitSlot& slot : Engine->Slots) slot.Used = false;
  Engine->WindowBase = static_cast<uint8_t>(Engine->Common->BlockNumber % 64);
  Engine->InFlight = 0;
  Engine->LastDataSent = false;
  Engine->Resending = false;
  Engine->State = SendData;
}

void RunSendWindow(KermitRecord* Engine) {
  if (HasRoom(Engine)) {
    SendNextData(Engine);
    if (Engine->State == Failed) return;
    // While the window has room, answers are read only once they are
    // arriving, so that the line is kept busy.
    if (HasRoom(Engine) && InputCount(Engine->Common->Port) == 0) return;
  }
  if (Engine->InFlight == 0) {
    if (Engine->LastDataSent) Engine->State = SendEof;
    return;
  }

  // Answers that have come are read before any packet is taken as
  // overdue.
  uint16_t wait = 1;
  if (InputCount(Engine->Common->Port) == 0) {
    if (KermitSlot* late = Overdue(Engine, wait)) {
      SendAgain(Engine, *late);
      return;
    }
  }
  ReceivePacket(Engine, wait);
  KermitSlot* slot = InFlight(Engine, Engine->ReceivedSeq);
  switch (UsableType(Engine)) {
    case 'Y':
      // An acknowledgement of a packet no longer in flight came late or
      // twice and is passed over.
      if (slot != nullptr && !slot->Acknowledged) TakeAcknowledgement(Engine, *slot);
      return;
    case 'N':
      TakeNak(Engine, slot);
      return;
    case 0:
      // Nothing in time, or a damaged answer: the packets overdue go
      // again on the next pass.
      return;
    default:
      FailTransfer(Engine);
      return;
  }
}
