#include "port/port_operations.h"
#include "zmodem/zmodem_wire.h"

namespace {

constexpr char HexDigits[] = "0123456789abcdef";

void PutHex(PortRecord* Port, uint8_t B) {
  PutChar(Port, static_cast<uint8_t>(HexDigits[B >> 4]));
  PutChar(Port, static_cast<uint8_t>(HexDigits[B & 0x0F]));
}

}  // namespace

void SendHexHeader(ZmodemRecord* Engine, uint8_t Type) {
  ProtocolRecord& p = *Engine->Common;
  PortRecord* port = p.Port;
  Engine->UseCrc32 = false;
  p.CheckValue = 0;
  const char lead[] = {ZPAD, ZPAD, ZDLE, ZHEX};
  PutString(port, std::string_view(lead, sizeof lead));
  PutHex(port, Type);
  UpdateCheckValue(Engine, Type);
  for (uint8_t b : Engine->TxHeader) {
    PutHex(port, b);
    UpdateCheckValue(Engine, b);
  }
  UpdateCheckValue(Engine, 0);
  UpdateCheckValue(Engine, 0);
  PutHex(port, static_cast<uint8_t>(p.CheckValue >> 8));
  PutHex(port, static_cast<uint8_t>(p.CheckValue));
  PutChar(port, 0x0D);
  PutChar(port, 0x8A);
  // The XON releases a peer that a stray XOFF stopped.  ZFIN and ZACK go
  // without it: after them the peer may be reading something other than
  // headers (the closing "OO", or more data).
  if (Type != ZFIN && Type != ZACK) PutChar(port, XON);
  Engine->LastFrameType = Type;
}

void SendBinaryHeader(ZmodemRecord* Engine, uint8_t Type) {
  ProtocolRecord& p = *Engine->Common;
  PortRecord* port = p.Port;
  Engine->UseCrc32 = Engine->Crc32Allowed;
  PutChar(port, ZPAD);
  PutChar(port, ZDLE);
  if (Engine->UseCrc32) {
    PutChar(port, ZBIN32);
    p.CheckValue = 0xFFFFFFFF;
  } else {
    PutChar(port, ZBIN);
    p.CheckValue = 0;
  }
  PutEscaped(Engine, Type);
  UpdateCheckValue(Engine, Type);
  for (uint8_t b : Engine->TxHeader) {
    PutEscaped(Engine, b);
    UpdateCheckValue(Engine, b);
  }
  SendCrc(Engine);
  Engine->LastFrameType = Type;
}
