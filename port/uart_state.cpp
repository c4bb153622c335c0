// Saving the UART state found at open and putting it back.

#include "platform/pc/cpu.h"
#include "platform/pc/io_ports.h"
#include "platform/pc/vectors.h"
#include "port/open_port_table.h"
#include "port/uart_device.h"
#include "port/uart_registers.h"
#include "support/status.h"

namespace Uart {

namespace {

uint8_t MasterBit(uint8_t Irq) { return static_cast<uint8_t>(Irq < 8 ? 1u << Irq : PicCascadeBit); }

// The master mask to put back.  Only the line of the UART at Base takes
// its saved state, and not while another open port still uses that line:
// the other bits belong to ports opened or closed since, and closing one
// port must neither silence another nor unmask a line nobody serves.
uint8_t MasterMaskToRestore(uint16_t Base, uint8_t SavedMask) {
  uint8_t own = 0;
  for (uint8_t i = 0; i < ComPorts; ++i)
    if (ComBase[i] == Base) own |= MasterBit(ComIrq[i]);
  uint8_t mask = static_cast<uint8_t>((PortIn(PicMasterMask) & ~own) | (SavedMask & own));
  for (uint8_t slot = 1; slot <= OpenPortSlots; ++slot) {
    PortRecord* other = OpenPortSlot(slot);
    if (other != nullptr && other->BaseAddr != Base) mask &= static_cast<uint8_t>(~MasterBit(other->Irq));
  }
  return mask;
}

}  // namespace

void SaveUartState(uint16_t Base, UartState& State) {
  State.MasterMask = PortIn(PicMasterMask);
  State.InterruptEnable = PortIn(Base + RegIntEnable);
  State.ModemControl = PortIn(Base + RegModemControl);
  State.LineControl = PortIn(Base + RegLineControl);
  {
    InterruptsOff interruptsOff;
    PortOut(Base + RegLineControl, State.LineControl | LcrDivisorLatch);
    State.DivisorLow = PortIn(Base + RegData);
    State.DivisorHigh = PortIn(Base + RegIntEnable);
    PortOut(Base + RegLineControl, State.LineControl);
  }
  State.FifoIdent = 0;
  if (UartType(Base, false) == Kind16550A) State.FifoIdent = PortIn(Base + RegIntIdent);
  State.OldHandler = nullptr;
  for (uint8_t i = 0; i < ComPorts; ++i) {
    if (ComBase[i] == Base) {
      State.OldHandler = GetIntVec(ComVector[i]);
      break;
    }
  }
}

void RestoreUartState(uint16_t Base, const UartState& State) {
  PortOut(Base + RegIntEnable, State.InterruptEnable);
  PortOut(Base + RegModemControl, State.ModemControl);
  {
    InterruptsOff interruptsOff;
    PortOut(Base + RegLineControl, State.LineControl | LcrDivisorLatch);
    PortOut(Base + RegData, State.DivisorLow);
    PortOut(Base + RegIntEnable, State.DivisorHigh);
    PortOut(Base + RegLineControl, State.LineControl & ~LcrDivisorLatch);
  }
  if (UartType(Base, false) == Kind16550A) {
    if ((State.FifoIdent & IirFifoBits) == IirFifoBits)
      SetFifo(Base, true, 8);
    else
      SetFifo(Base, false, 0);
  }
  for (uint8_t i = 0; i < ComPorts; ++i)
    if (ComBase[i] == Base) SetIntVec(ComVector[i], State.OldHandler);
  InterruptsOff interruptsOff;
  PortOut(PicMasterMask, MasterMaskToRestore(Base, State.MasterMask));
}

void CapturePortState(PortRecord* Port, UartState& State) {
  LastStatus = StatusOk;
  SaveUartState(Port->BaseAddr, State);
}

void ReapplyPortState(PortRecord* Port, const UartState& State) {
  LastStatus = StatusOk;
  RestoreUartState(Port->BaseAddr, State);
  Port->LineStatus = PortIn(Port->BaseAddr + RegLineStatus);
  PortIn(Port->BaseAddr + RegModemStatus);
  PortIn(Port->BaseAddr + RegData);
  PortIn(Port->BaseAddr + RegIntIdent);
}

}  // namespace Uart
