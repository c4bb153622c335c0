// The receiver's sliding window: packets that arrive ahead of one missing
// are acknowledged and kept, the missing ones asked for, and the data
// goes to the file in sequence.

#include <cstring>

#include "kermit/kermit_machine.h"
#include "kermit/kermit_packets.h"
#include "protocol/protocol_record.h"
#include "support/status.h"

namespace {

uint64_t Bit(uint16_t Seq) { return uint64_t{1} << (Seq % 64); }

// How far Seq is past the expected packet, modulo 64.
uint16_t Ahead(const KermitRecord* Engine, uint16_t Seq) {
  return static_cast<uint16_t>((Seq + 64 - Engine->Common->BlockNumber % 64) % 64);
}

KermitSlot* HeldSlot(KermitRecord* Engine, uint16_t Seq) {
  for (uint8_t i = 0; i < Engine->WindowSize; ++i) {
    KermitSlot& slot = Engine->Slots[i];
    if (slot.Used && slot.Seq == Seq % 64) return &slot;
  }
  return nullptr;
}

KermitSlot* FreeSlot(KermitRecord* Engine) {
  for (uint8_t i = 0; i < Engine->WindowSize; ++i)
    if (!Engine->Slots[i].Used) return &Engine->Slots[i];
  return nullptr;
}

}  // namespace

void ClearReceiveWindow(KermitRecord* Engine) {
  for (KermitSlot& slot : Engine->Slots) slot.Used = false;
  Engine->Nakked = 0;
}

bool TakeHeldPacket(KermitRecord* Engine) {
  KermitSlot* slot = HeldSlot(Engine, Engine->Common->BlockNumber);
  if (slot == nullptr) return false;
  slot->Used = false;
  LastStatus = StatusOk;
  Engine->PacketType = slot->Type;
  Engine->ReceivedSeq = slot->Seq;
  Engine->ReceivedField = slot->Chars;
  Engine->DataLength = slot->Length;
  // An end of file's data (a discard request) is read from PacketData; a
  // data field too long for it is decoded again as it is written.
  Engine->DecodedLength = 0;
  DecodeDataField(Engine, slot->Chars, slot->Length);
  return true;
}

bool HoldOutOfOrder(KermitRecord* Engine) {
  const uint16_t seq = Engine->ReceivedSeq;
  const uint16_t ahead = Ahead(Engine, seq);
  const uint8_t window = Engine->WindowSize;
  if (ahead >= 64 - window) {
    // Of the window before: its data is in the file already.  The sender
    // counts its own retries, so this side does not.
    if (Engine->PacketType == 'D') AcknowledgeAgain(Engine, seq);
    return true;
  }
  if (ahead >= window) return false;

  if (HeldSlot(Engine, seq) == nullptr) {
    KermitSlot* slot = FreeSlot(Engine);
    if (slot == nullptr) return false;
    std::memcpy(slot->Chars, Engine->ReceivedField, Engine->DataLength);
    slot->Length = Engine->DataLength;
    slot->Seq = static_cast<uint8_t>(seq);
    slot->Type = Engine->PacketType;
    slot->Used = true;
  }
  // Data is acknowledged at once, so that the sender's window moves; the
  // end of the file only when the file is complete.
  if (Engine->PacketType == 'D') AcknowledgeAgain(Engine, seq);
  // Each packet missing before it is asked for once; after that the
  // sender's time-out, and ours for the expected one, bring it.
  const uint16_t expected = Engine->Common->BlockNumber;
  for (uint16_t k = 0; k < ahead; ++k) {
    uint16_t missing = static_cast<uint16_t>((expected + k) % 64);
    if (HeldSlot(Engine, missing) != nullptr || (Engine->Nakked & Bit(missing)) != 0) continue;
    AskFor(Engine, missing);
    Engine->Nakked |= Bit(missing);
  }
  return true;
}
