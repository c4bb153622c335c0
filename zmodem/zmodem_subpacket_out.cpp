#include "port/port_operations.h"
#include "protocol/protocol_operations.h"
#include "support/checksums.h"
#include "support/status.h"
#include "zmodem/zmodem_wire.h"

void SendDataSubpacket(ZmodemRecord* Engine, const uint8_t* Buffer, uint16_t Count,
                       uint8_t FrameEnd) {
  ProtocolRecord& p = *Engine->Common;
  PortRecord* port = p.Port;
  Engine->UseCrc32 = Engine->Crc32Allowed;
  // The check covers the bytes before escaping; the block forms give the
  // register that feeding them one by one gives.
  if (Engine->UseCrc32)
    p.CheckValue = Crc32Block(Buffer, Count, 0xFFFFFFFF);
  else
    p.CheckValue = Crc16Block(Buffer, Count, 0);
  uint16_t length = EscapeBlock(Engine, Buffer, Count, Engine->EscapeBuffer);

  // One look for room covers the data and, with 30 bytes to spare, the
  // frame end and check bytes put one by one after it.
  uint16_t needed = static_cast<uint16_t>(length + 30);
  if (OutputSpace(port) < needed && !WaitForTransmitSpace(Engine, needed, p.OutputWaitTicks)) {
    if (LastStatus % NonFatalOffset == StatusUserAbort)
      AbortTransfer(Engine);
    else
      PortError(port, StatusBufferFull);
    return;
  }
  if (length != 0) {
    uint16_t written = 0;
    PutBlock(port, Engine->EscapeBuffer, length, written);
  }
  UpdateCheckValue(Engine, FrameEnd);
  PutChar(port, ZDLE);
  PutChar(port, FrameEnd);
  SendCrc(Engine);
  if (FrameEnd == ZCRCW) PutChar(port, XON);
}
