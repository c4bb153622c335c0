// Finding and classifying the UART at a base address.

#include "platform/pc/bios.h"
#include "platform/pc/io_ports.h"
#include "port/uart_device.h"
#include "port/uart_registers.h"

namespace Uart {

bool UartPresent(uint16_t Base) {
  // Bits that read zero on every 8250-family part; an empty bus reads 0xFF.
  if ((PortIn(Base + RegIntEnable) & 0xF0) != 0) return false;
  if ((PortIn(Base + RegIntIdent) & 0x30) != 0) return false;
  if ((PortIn(Base + RegModemControl) & 0xE0) != 0) return false;
  uint8_t oldEnable = PortIn(Base + RegIntEnable);
  PortOut(Base + RegIntEnable, 0);
  bool writable = PortIn(Base + RegIntEnable) == 0;
  PortOut(Base + RegIntEnable, oldEnable);
  return writable;
}

uint8_t UartType(uint16_t Base, bool FullCheck) {
  if (FullCheck && !UartPresent(Base)) return KindNone;
  PortOut(Base + RegScratch, 0xF0);
  if (PortIn(Base + RegScratch) != 0xF0) return Kind8250B;
  uint8_t before = PortIn(Base + RegIntIdent);
  PortOut(Base + RegFifoControl, FcrTrigger14);
  uint8_t after = PortIn(Base + RegIntIdent);
  // Leave the FIFOs as they were found: off stays off, on stays on (now
  // with trigger level 14).
  if ((before & IirFifoBits) != IirFifoBits) {
    PortOut(Base + RegFifoControl, FcrEnable);
    PortOut(Base + RegFifoControl, FcrOff);
  }
  switch (after & IirFifoBits) {
    // clang-format off
    case 0xC0: return Kind16550A;
    case 0x80: return Kind16550;
    default: return Kind16450;  // 01 is no known part: treated as having no FIFO
      // clang-format on
  }
}

void SetFifo(uint16_t Base, bool Enable, uint8_t Level) {
  if (UartType(Base, false) != Kind16550A) return;
  uint8_t trigger = Level < 4 ? 0x01 : Level < 8 ? 0x41 : Level < 14 ? 0x81 : 0xC1;
  PortOut(Base + RegFifoControl, FcrEnable);
  PortOut(Base + RegFifoControl, Enable ? trigger : FcrOff);
}

bool IsPs2() {
  if (BiosModelByte() != 0xFC) return false;
  uint8_t model = 0;
  uint8_t submodel = 0;
  if (!BiosSystemConfig(model, submodel)) return false;
  return model == 0xFC && submodel >= 3;
}

}  // namespace Uart
