#include "port/port_operations.h"
#include "protocol/protocol_operations.h"
#include "support/checksums.h"
#include "support/status.h"
#include "support/timers.h"
#include "zmodem/zmodem_wire.h"

namespace {

// True when the receiver's cancel (five CANs in a row) is among the
// characters waiting.
bool CancelWaiting(PortRecord* Port) {
  uint16_t waiting = InputCount(Port);
  uint16_t cans = 0;
  for (uint16_t i = 1; i <= waiting && cans < 5; ++i) {
    uint8_t ch = 0;
    PeekChar(Port, ch, i);
    cans = ch == CAN ? cans + 1 : 0;
  }
  return cans == 5;
}

// Waits up to OutputWaitTicks for Count free bytes in the transmit buffer,
// as WaitForTransmitSpace does, and also watches for the receiver's
// cancel: a line that has stopped draining (the receiver gone) must not
// hide a cancel that came before it stopped.
bool WaitForRoom(ZmodemRecord* Engine, uint16_t Count) {
  PortRecord* port = Engine->Common->Port;
  TickTimer timer;
  StartTimer(timer, Engine->Common->OutputWaitTicks);
  uint16_t seen = 0;
  while (OutputSpace(port) < Count) {
    if (WaitDone(port, timer)) return false;
    if (InputCount(port) != seen) {
      seen = InputCount(port);
      if (CancelWaiting(port)) {
        PortError(port, StatusCancelRequested);
        return false;
      }
    }
  }
  return true;
}

}  // namespace

void SendDataSubpacket(ZmodemRecord* Engine, const uint8_t* Buffer, uint16_t Count, uint8_t FrameEnd) {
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
  if (OutputSpace(port) < needed && !WaitForRoom(Engine, needed)) {
    if (LastStatus % NonFatalOffset == StatusUserAbort)
      AbortTransfer(Engine);
    else if (LastStatus != StatusCancelRequested)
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
