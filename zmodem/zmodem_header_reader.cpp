#include "port/port_operations.h"
#include "protocol/protocol_operations.h"
#include "support/status.h"
#include "zmodem/zmodem_reader_chars.h"
#include "zmodem/zmodem_wire.h"

namespace {

// Finds the next ZPAD.  Five CANs in a row cancel; too many other
// characters are garbage.  Only a ZPAD ends the search: in escaped data a
// ZDLE (the CAN character) is followed by anything, and none of it is the
// start of a header.
// Garbage counts for the whole header read: a ZPAD that starts no header
// goes on the count, so that no run of garbage, stars or not, is endless.
void WaitForPad(ZmodemRecord* Engine, uint32_t& garbage) {
  PortRecord* port = Engine->Common->Port;
  uint16_t cans = 0;
  for (;;) {
    uint8_t ch = 0;
    ReadCharWait(port, ch, Engine->CharTimeout);
    if (LastStatus != StatusOk) return;
    if (ch == CAN) {
      if (++cans >= 5) {
        PortError(port, StatusCancelRequested);
        return;
      }
      continue;
    }
    cans = 0;
    if (ch == ZPAD) return;
    if (++garbage > Engine->GarbageAllowed) {
      PortError(port, StatusGarbage);
      return;
    }
  }
}

// Reads a hex byte; false after a failed read.
bool GetHexByte(ZmodemRecord* Engine, uint8_t& B) {
  uint8_t high = GetHexDigit(Engine);
  if (LastStatus != StatusOk) return false;
  uint8_t low = GetHexDigit(Engine);
  if (LastStatus != StatusOk) return false;
  B = static_cast<uint8_t>(high * 16 + low);
  return true;
}

void ReceiveHexHeader(ZmodemRecord* Engine) {
  ProtocolRecord& p = *Engine->Common;
  PortRecord* port = p.Port;
  p.CheckValue = 0;
  Engine->UseCrc32 = false;
  if (!GetHexByte(Engine, Engine->RxType)) return;
  UpdateCheckValue(Engine, Engine->RxType);
  for (uint8_t& b : Engine->RxHeader) {
    if (!GetHexByte(Engine, b)) return;
    UpdateCheckValue(Engine, b);
  }
  for (int i = 0; i < 2; ++i) {
    uint8_t b;
    if (!GetHexByte(Engine, b)) return;
    UpdateCheckValue(Engine, b);
  }
  if (!CrcIsGood(Engine)) {
    PortError(port, StatusBlockCheckError + NonFatalOffset);
    ++p.TotalErrors;
    return;
  }
  // The CR, LF and XON trailer is taken when it is there; a header whose
  // trailer is late or lost is good all the same.
  uint8_t first = 0;
  uint8_t second = 0;
  PeekCharWait(port, first, 1, 5);
  if (LastStatus == StatusOk && first == 0x0D) {
    PeekCharWait(port, second, 2, 5);
    if (LastStatus == StatusOk) {
      GetChar(port, first);
      if ((second & 0x7F) == 0x0A) GetChar(port, second);
    }
  }
  // ZFIN and ZACK go without an XON: waiting for one after them would only
  // hold up the closing exchange and every acknowledged window.
  if (Engine->RxType != ZFIN && Engine->RxType != ZACK) {
    uint8_t next = 0;
    PeekCharWait(port, next, 1, 5);
    if (LastStatus == StatusOk && next == XON) GetChar(port, next);
  }
  LastStatus = StatusOk;
}

void ReceiveBinaryHeader(ZmodemRecord* Engine, bool Crc32) {
  ProtocolRecord& p = *Engine->Common;
  Engine->UseCrc32 = Crc32;
  p.CheckValue = Crc32 ? 0xFFFFFFFF : 0;
  if (!GetEscapedChar(Engine, Engine->RxType)) return;
  UpdateCheckValue(Engine, Engine->RxType);
  for (uint8_t& b : Engine->RxHeader) {
    if (!GetEscapedChar(Engine, b)) return;
    UpdateCheckValue(Engine, b);
  }
  for (int i = 0; i < (Crc32 ? 4 : 2); ++i) {
    uint8_t b;
    if (!GetEscapedChar(Engine, b)) return;
    UpdateCheckValue(Engine, b);
  }
  if (!CrcIsGood(Engine)) {
    PortError(p.Port, StatusBlockCheckError + NonFatalOffset);
    ++p.TotalErrors;
  }
}

// A failed read before the header body: a user abort cancels the transfer.
void ReadFailed(ZmodemRecord* Engine) {
  if (LastStatus == StatusUserAbort) AbortTransfer(Engine);
}

}  // namespace

void GetHeader(ZmodemRecord* Engine) {
  if (CheckUserAbort(Engine)) return;
  uint32_t garbage = 0;
  for (bool first = true;; first = false) {
    // A pad that led nowhere is garbage too.
    if (!first && ++garbage > Engine->GarbageAllowed) {
      PortError(Engine->Common->Port, StatusGarbage);
      ReadFailed(Engine);
      return;
    }
    WaitForPad(Engine, garbage);
    if (LastStatus != StatusOk) {
      ReadFailed(Engine);
      return;
    }
    uint8_t ch;
    do {
      ch = 0;
      if (!GetHeaderChar(Engine, ch)) {
        ReadFailed(Engine);
        return;
      }
    } while (ch == ZPAD);
    if (ch != ZDLE) continue;
    if (!GetHeaderChar(Engine, ch)) {
      ReadFailed(Engine);
      return;
    }
    if (ch == ZBIN32)
      ReceiveBinaryHeader(Engine, true);
    else if (ch == ZBIN)
      ReceiveBinaryHeader(Engine, false);
    else if (ch == ZHEX)
      ReceiveHexHeader(Engine);
    else
      continue;
    break;
  }
  switch (Engine->LastFrameType) {
    // clang-format off
    case ZACK: case ZRPOS: case ZDATA: case ZEOF:
      // clang-format on
      Engine->LastHeaderPos = HeaderPosition(Engine->RxHeader);
      break;
    default:
      break;
  }
  Engine->LastFrameType = Engine->RxType;
}
