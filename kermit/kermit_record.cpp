// Making and freeing the Kermit engine.

#include "kermit/kermit_record.h"

#include <cstring>
#include <new>

#include "kermit/kermit_machine.h"
#include "kermit/kermit_packets.h"
#include "port/port_operations.h"
#include "protocol/protocol_operations.h"
#include "support/memory.h"
#include "support/status.h"

namespace {

// Also serves CreateKermit for a half-made engine. The record goes last because the buffers and
// Common are reached through it, and its destructor is called by hand since its memory is given
// back as a plain block.
void ReleaseEngine(KermitRecord*& Engine) {
  ReleaseBlock(Engine->PacketData, KermitPacketDataSize);
  ReleaseBlock(Engine->FileData, KermitFileDataSize);
  ReleaseBlock(Engine->Incoming, KermitIncomingSize);
  for (KermitSlot& slot : Engine->Slots) ReleaseBlock(slot.Chars, KermitWireSize);
  DestroyProtocolRecord(Engine->Common);
  Engine->~KermitRecord();
  ReleaseBlock(Engine, sizeof(KermitRecord));
}

void IgnoreText(std::string_view) {}

}  // namespace

void CreateKermit(KermitRecord*& Engine, PortRecord* Port) {
  LastStatus = StatusOk;
  Engine = nullptr;
  KermitRecord* k = NewEngineRecord<KermitRecord>(Port);
  if (k == nullptr) return;
  ProtocolRecord* common = k->Common;
  // Cleared before the first allocation: ReleaseEngine goes through every pointer, even those an
  // early failure never reached.
  k->PacketData = nullptr;
  k->FileData = nullptr;
  k->Incoming = nullptr;
  for (KermitSlot& slot : k->Slots) slot.Chars = nullptr;
  // The window's buffers are made with the engine, so that a transfer
  // never fails for memory half-way.
  bool made = TryAllocate(k->PacketData, KermitPacketDataSize) && TryAllocate(k->FileData, KermitFileDataSize) &&
              TryAllocate(k->Incoming, KermitIncomingSize);
  // Once made is false, the && stops further allocations and the remaining slots stay null.
  for (KermitSlot& slot : k->Slots) made = made && TryAllocate(slot.Chars, KermitWireSize);
  if (!made) {
    ReleaseEngine(k);
    PortError(Port, StatusOutOfMemory);
    return;
  }

  std::memcpy(k->LocalParams, KermitStartParams, sizeof k->LocalParams);
  std::memcpy(k->RemoteParams, KermitStartParams, sizeof k->RemoteParams);
  // Seconds to timer ticks, about 18 a second: 10 seconds would give 180.
  k->PacketTimeout = static_cast<uint16_t>(KermitStartParams[ParamTime] * 18);
  k->EightBitPrefixing = false;
  k->RepeatPrefixing = false;
  // A run of 4 still goes out plain; 5 is the shortest that gets a count.
  k->RepeatMinimum = 4;
  k->PacketType = ' ';
  k->TextHook = IgnoreText;
  // While this is false, the first 'Y' packet read settles the check type.
  k->Negotiated = false;
  k->WindowSize = 1;
  k->ShortLength = KermitStartParams[ParamMaxl];
  k->SendLength = KermitStartParams[ParamMaxl];

  common->ProtocolType = Kermit;
  common->BlockLength = KermitStartParams[ParamMaxl];
  common->BlockCheck = Checksum;
  common->BlockOverhead = 20;
  common->TurnaroundMs = 1000;
  common->FilePosition = 0;
  common->FileIsOpen = false;
  common->CloseWritingProc = KermitCloseWriting;
  Engine = k;
}

void DestroyKermit(KermitRecord*& Engine) {
  if (Engine == nullptr) return;
  ReleaseEngine(Engine);
}

// Hook must not be null, as ShowText calls it untested. It gets pieces of at most 128 characters,
// valid only during the call.
void SetKermitTextHook(KermitRecord* Engine, KermitTextHookProc Hook) { Engine->TextHook = Hook; }
