// The sender's sliding window: up to WindowSize data packets in flight,
// each kept as it went until the receiver acknowledges it; the window
// moves on when its oldest packet is acknowledged, whatever the order of
// the acknowledgements, and only a packet asked for again or timed out is
// sent again, each counting its own retries.

#include <cstring>

#include "kermit/kermit_machine.h"
#include "kermit/kermit_packets.h"
#include "port/port_operations.h"
#include "protocol/protocol_record.h"
#include "support/status.h"

namespace {

// The packet numbered Seq while it is in flight; null otherwise.
KermitSlot* InFlight(KermitRecord* Engine, uint16_t Seq) {
  for (uint8_t i = 0; i < Engine->WindowSize; ++i) {
    KermitSlot& slot = Engine->Slots[i];
    if (slot.Used && slot.Seq == Seq % 64) return &slot;
  }
  return nullptr;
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
  slot->Acknowledged = false;
  slot->Used = true;
  ++Engine->InFlight;
  NextSequence(Engine);
}

// Sends Slot again as it went; false when its retries are used up or it
// could not go.
bool SendAgain(KermitRecord* Engine, KermitSlot& Slot) {
  Engine->RetryCount = Slot.Retries;
  if (CountRetry(Engine)) return false;
  Slot.Retries = Engine->RetryCount;
  AdaptPacketLength(Engine, true);
  std::memcpy(Engine->Wire, Slot.Chars, Slot.Length);
  Engine->WireLength = Slot.Length;
  PutPacket(Engine);
  return LastStatus == StatusOk;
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
  if (!Engine->LastDataSent && Engine->InFlight < Engine->WindowSize) {
    SendNextData(Engine);
    if (Engine->State == Failed) return;
    // While the window has room, answers are read only once they are
    // arriving, so that the line is kept busy.
    bool room = !Engine->LastDataSent && Engine->InFlight < Engine->WindowSize;
    if (room && InputCount(Engine->Common->Port) == 0) return;
  }
  if (Engine->InFlight == 0) {
    if (Engine->LastDataSent) Engine->State = SendEof;
    return;
  }

  ReceivePacket(Engine, Engine->PacketTimeout);
  const uint8_t type = UsableType(Engine);
  KermitSlot* slot = InFlight(Engine, Engine->ReceivedSeq);
  switch (type) {
    case 'Y':
      // An acknowledgement of a packet no longer in flight came late or
      // twice and is passed over.
      if (slot == nullptr || slot->Acknowledged) return;
      slot->Acknowledged = true;
      if (slot->Retries == 0) AdaptPacketLength(Engine, false);
      // A receiver that will not have the file says so in an
      // acknowledgement: nothing more of it goes, and it ends with the
      // discard request once the packets in flight are answered.
      if (Engine->DecodedLength > 0 && (Engine->PacketData[0] == 'X' || Engine->PacketData[0] == 'Z')) {
        Engine->StopRequest = Engine->PacketData[0];
        Engine->LastDataSent = true;
      }
      Slide(Engine);
      return;
    case 'N':
      // The receiver asks for each packet it misses.  A 'N' for one not
      // sent yet says nothing of those in flight: receivers ask for the
      // next number after a damaged packet whatever became of the ones
      // before, so it is no acknowledgement as it is with one packet in
      // flight.
      if (slot == nullptr || slot->Acknowledged) return;
      if (!SendAgain(Engine, *slot)) FailTransfer(Engine);
      return;
    case 0:
      // Nothing in time, or a damaged answer: the oldest packet goes again.
      if (!SendAgain(Engine, *InFlight(Engine, Engine->WindowBase))) FailTransfer(Engine);
      return;
    default:
      FailTransfer(Engine);
      return;
  }
}
