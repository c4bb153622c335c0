// Connecting a port's UART to its interrupt line and disconnecting it.

#include "platform/pc/cpu.h"
#include "platform/pc/io_ports.h"
#include "platform/pc/vectors.h"
#include "port/uart_device.h"
#include "port/uart_registers.h"
#include "support/status.h"

namespace Uart {

namespace {

// Reading these clears whatever condition the UART still holds.
void ReadPendingConditions(uint16_t Base) {
  PortIn(Base + RegModemStatus);
  PortIn(Base + RegData);
  PortIn(Base + RegIntIdent);
}

uint16_t MaskPort(uint8_t Irq) { return Irq < 8 ? PicMasterMask : PicSlaveMask; }
// The bit within the IRQ's own controller: IRQ 4 gives 0x10 on the master, IRQ 10 gives 0x04 on
// the slave.
uint8_t MaskBit(uint8_t Irq) { return static_cast<uint8_t>(1u << (Irq & 7)); }

}  // namespace

void AttachPort(PortRecord* Port, bool SetVector) {
  LastStatus = StatusOk;
  uint16_t base = Port->BaseAddr;
  // Starts from the register, not the record's copy, so DTR and RTS stay as the UART has them.
  Port->ModemControl = PortIn(base + RegModemControl) | McrOut2;
  PortOut(base + RegModemControl, Port->ModemControl);
  PortOut(base + RegIntEnable, 0);
  PortOut(base + RegIntEnable, IerIdle);
  Port->LineStatus = PortIn(base + RegLineStatus);
  ReadPendingConditions(base);

  Port->Irq = ComIrq[Port->ComIndex];
  // ServeInterrupt tests this bit to decide whether the slave 8259 needs its own end-of-interrupt,
  // so it must follow the IRQ just taken from the table.
  if (Port->Irq < 8)
    Port->Options &= static_cast<uint16_t>(~OptSlaveIrq);
  else
    Port->Options |= OptSlaveIrq;
  if (SetVector) SetIntVec(Port->Vector, EntryPointHandler(Port->IsrSlot));

  {
    InterruptsOff interruptsOff;
    uint16_t maskPort = MaskPort(Port->Irq);
    PortOut(maskPort, PortIn(maskPort) & static_cast<uint8_t>(~MaskBit(Port->Irq)));
    if (Port->Irq >= 8) PortOut(PicMasterMask, PortIn(PicMasterMask) & static_cast<uint8_t>(~PicCascadeBit));
  }

  // No transmitter-empty interrupt is enabled now, so KickTransmitter must start the next queued
  // character itself.
  Port->TxIdle = true;
  Port->TxIntArmed = false;
}

void DetachPort(PortRecord* Port, bool RestoreVector) {
  LastStatus = StatusOk;
  uint16_t base = Port->BaseAddr;
  Port->ModemControl &= static_cast<uint8_t>(~McrOut2);
  PortOut(base + RegModemControl, Port->ModemControl);
  PortOut(base + RegIntEnable, 0);
  PortIn(base + RegLineStatus);
  ReadPendingConditions(base);

  {
    InterruptsOff interruptsOff;
    uint16_t maskPort = MaskPort(Port->Irq);
    PortOut(maskPort, PortIn(maskPort) | MaskBit(Port->Irq));
  }

  if (RestoreVector) SetIntVec(Port->Vector, Port->SavedState.OldHandler);
}

}  // namespace Uart
