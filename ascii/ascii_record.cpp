/*
 * Builds an engine record with its defaults, adjusts its pauses and frees it; the transfers read
 * their settings from that record.
 */
#include "ascii/ascii_record.h"

#include <new>

#include "port/port_operations.h"
#include "protocol/protocol_operations.h"
#include "support/memory.h"
#include "support/status.h"

void CreateAscii(AsciiRecord*& Engine, PortRecord* Port) {
  LastStatus = StatusOk;
  Engine = nullptr;
  AsciiRecord* a = NewEngineRecord<AsciiRecord>(Port);
  if (a == nullptr) return;
  ProtocolRecord* common = a->Common;
  a->InterCharDelay = 0;
  a->InterLineDelay = 0;
  a->EolChar = AsciiEolChar;
  // Receiving never clears this, so a second capture would end at once.
  a->AsciiDone = false;
  a->AsciiRxTimeout = AsciiSilenceTicks;
  a->TimerStarted = false;
  common->ProtocolType = Ascii;
  common->BlockLength = AsciiBlockLength;
  Engine = a;
}

void DestroyAscii(AsciiRecord*& Engine) {
  if (Engine == nullptr) return;
  // Goes first, since the common record is reached through Engine.
  DestroyProtocolRecord(Engine->Common);
  Engine->~AsciiRecord();
  ReleaseBlock(Engine, sizeof(AsciiRecord));
}

// With 5 and 100, two letters and a CR pause 5 + 5 + 100 = 110 ms.
void SetAsciiPacing(AsciiRecord* Engine, uint16_t CharDelay, uint16_t LineDelay) {
  Engine->InterCharDelay = CharDelay;
  Engine->InterLineDelay = LineDelay;
}
