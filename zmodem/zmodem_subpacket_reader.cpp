#include "port/port_operations.h"
#include "support/checksums.h"
#include "support/status.h"
#include "zmodem/zmodem_reader_chars.h"
#include "zmodem/zmodem_wire.h"

void ReceiveDataSubpacket(ZmodemRecord* Engine, uint8_t* Buffer, uint16_t MaxLen) {
  if (CheckUserAbort(Engine)) return;
  ProtocolRecord& p = *Engine->Common;
  PortRecord* port = p.Port;
  Engine->DataCount = 0;
  for (;;) {
    uint8_t ch = 0;
    if (GetEscapedChar(Engine, ch)) {
      if (Engine->DataCount >= MaxLen) {
        PortError(port, StatusLongPacket + NonFatalOffset);
        ++p.TotalErrors;
        return;
      }
      Buffer[Engine->DataCount++] = ch;
      continue;
    }
    switch (LastStatus) {
      // clang-format off
      case StatusGotCrcE: case StatusGotCrcG: case StatusGotCrcQ: case StatusGotCrcW: {
        // clang-format on
        uint16_t frameEnd = LastStatus;
        // The check covers the data as they were before escaping, then the
        // frame-end letter; the block form gives the register that feeding
        // the bytes one by one gives.
        if (Engine->UseCrc32)
          p.CheckValue = Crc32Block(Buffer, Engine->DataCount, 0xFFFFFFFF);
        else
          p.CheckValue = Crc16Block(Buffer, Engine->DataCount, 0);
        UpdateCheckValue(Engine, ch);
        for (int i = 0; i < (Engine->UseCrc32 ? 4 : 2); ++i) {
          uint8_t b;
          if (!GetEscapedChar(Engine, b)) {
            // A frame end among the check bytes is damage, not a second
            // subpacket: these data were never checked.
            if (IsFrameEndStatus(LastStatus)) {
              ++p.TotalErrors;
              PortError(port, StatusBlockCheckError + NonFatalOffset);
            }
            return;
          }
          UpdateCheckValue(Engine, b);
        }
        if (CrcIsGood(Engine)) {
          LastStatus = frameEnd;
        } else {
          ++p.TotalErrors;
          PortError(port, StatusBlockCheckError + NonFatalOffset);
        }
        return;
      }
      case StatusUserAbort:
        AbortTransfer(Engine);
        return;
      default:
        ++p.TotalErrors;
        return;
    }
  }
}
