#include "zmodem/zmodem_reader_chars.h"

#include "port/port_operations.h"
#include "support/status.h"

bool GetHeaderChar(ZmodemRecord* Engine, uint8_t& Ch) {
  PortRecord* port = Engine->Common->Port;
  do {
    ReadCharWait(port, Ch, Engine->CharTimeout);
    if (LastStatus != StatusOk) return false;
  } while (Ch == XON || Ch == XOFF);
  Ch &= 0x7F;
  return true;
}

bool GetEscapedChar(ZmodemRecord* Engine, uint8_t& Ch) {
  PortRecord* port = Engine->Common->Port;
  ReadCharWait(port, Ch, Engine->CharTimeout);
  if (LastStatus != StatusOk || Ch != ZDLE) return LastStatus == StatusOk;
  uint16_t cans = 0;
  for (;;) {
    ReadCharWait(port, Ch, Engine->CharTimeout);
    if (LastStatus != StatusOk) return false;
    if (Ch != CAN) break;
    if (++cans == 3) {
      // ZDLE and three CANs are the start of a cancel sequence, whatever
      // follows them.
      ReadCharWait(port, Ch, Engine->CharTimeout);
      PortError(port, StatusCancelRequested);
      return false;
    }
  }
  switch (Ch) {
    // clang-format off
    case ZCRCE: LastStatus = StatusGotCrcE; return false;
    case ZCRCG: LastStatus = StatusGotCrcG; return false;
    case ZCRCQ: LastStatus = StatusGotCrcQ; return false;
    case ZCRCW: LastStatus = StatusGotCrcW; return false;
    case ZRUB0: Ch = 0x7F; return true;
    case ZRUB1: Ch = 0xFF; return true;
    default: Ch ^= 0x40; return true;
      // clang-format on
  }
}

bool IsFrameEndStatus(uint16_t Status) {
  return Status == StatusGotCrcE || Status == StatusGotCrcG || Status == StatusGotCrcQ || Status == StatusGotCrcW;
}

uint8_t GetHexDigit(ZmodemRecord* Engine) {
  uint8_t ch = 0;
  ReadCharWait(Engine->Common->Port, ch, Engine->CharTimeout);
  if (LastStatus != StatusOk) return 0;
  if (ch >= '0' && ch <= '9') return static_cast<uint8_t>(ch - '0');
  if (ch >= 'a' && ch <= 'f') return static_cast<uint8_t>(ch - 'a' + 10);
  // Anything else is damage: read as a zero digit, a run of it would pass
  // its own check as a header of zeros (a ZRQINIT at position 0).
  PortError(Engine->Common->Port, StatusBlockCheckError + NonFatalOffset);
  ++Engine->Common->TotalErrors;
  return 0;
}
