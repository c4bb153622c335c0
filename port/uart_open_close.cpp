// Opening a port on a UART (saving what was found there) and closing it
// (giving the UART, the interrupt line and the vector back).

#include <new>

#include "platform/pc/io_ports.h"
#include "platform/pc/vectors.h"
#include "port/open_port_table.h"
#include "port/uart_device.h"
#include "port/uart_registers.h"
#include "support/memory.h"
#include "support/status.h"

namespace Uart {

namespace {

constexpr uint16_t MinBufferSize = 10;
constexpr uint16_t MaxBufferSize = 65521;

uint8_t LowestFreeEntryPoint() {
  for (uint8_t slot = 1; slot <= EntryPoints; ++slot)
    if (!IsrInUse[slot]) return slot;
  return 0;
}

void ReleasePort(PortRecord*& Port, uint16_t InSize, uint16_t OutSize) {
  if (Port == nullptr) return;
  ReleaseBlock(Port->InBuffer, InSize);
  ReleaseBlock(Port->OutBuffer, OutSize);
  Port->~PortRecord();
  ReleaseBlock(Port, sizeof(PortRecord));
}

void InitRecord(PortRecord* Port, uint16_t InSize, uint16_t OutSize) {
  Port->InSize = InSize;
  Port->InCount = 0;
  Port->OutSize = OutSize;
  Port->OutCount = 0;
  Port->Overflows = 0;
  Port->InHead = Port->InTail = Port->InBuffer;
  Port->InEnd = Port->InBuffer + InSize;
  Port->OutHead = Port->OutTail = Port->OutBuffer;
  Port->OutEnd = Port->OutBuffer + OutSize;
  // The register copies start as found.  For modem control this matters:
  // the deactivation at open writes the copy back, and dropping DTR and
  // RTS there, even briefly, would hang up a modem or reset a board.
  Port->ModemControl = Port->SavedState.ModemControl;
  Port->LineControl = Port->SavedState.LineControl;
  Port->Options = DefaultOptions;
  Port->TxIdle = true;
  Port->TxIntArmed = false;
  Port->ProtocolActive = false;
  Port->ErrorHook = IgnoreError;
  Port->ErrorData = nullptr;
  Port->AbortHook = NeverAbort;
  Port->CloseProc = ClosePort;
  Port->Is8250B = UartType(Port->BaseAddr, false) == Kind8250B;
}

// Takes the port out of the tables and frees it; the UART and the vector
// must have been given back already.
void FreePort(PortRecord*& Port) {
  PortRecord* port = Port;
  OpenPortSlot(port->PortSlot) = nullptr;
  IsrInUse[port->IsrSlot] = false;
  uint16_t inSize = port->InSize;
  uint16_t outSize = port->OutSize;
  ReleasePort(port, inSize, outSize);
  Port = nullptr;
}

}  // namespace

void OpenPortKeepLine(PortRecord*& Port, uint8_t ComIndex, uint16_t InSize, uint16_t OutSize) {
  LastStatus = StatusOk;
  Port = nullptr;
  if (InSize < MinBufferSize || InSize > MaxBufferSize || OutSize < MinBufferSize || OutSize > MaxBufferSize) {
    LastStatus = StatusOutOfRange;
    return;
  }

  PortRecord* port = nullptr;
  if (!TryAllocate(port, sizeof(PortRecord))) {
    LastStatus = StatusOutOfMemory;
    return;
  }
  port = new (port) PortRecord{};
  if (!TryAllocate(port->InBuffer, InSize) || !TryAllocate(port->OutBuffer, OutSize)) {
    LastStatus = StatusOutOfMemory;
    ReleasePort(port, InSize, OutSize);
    return;
  }

  // Micro Channel machines have COM3 and COM4 at other addresses.
  if (ComIndex == 2) ComBase[2] = IsPs2() ? 0x3220 : 0x3E8;
  if (ComIndex == 3) ComBase[3] = IsPs2() ? 0x3228 : 0x2E8;
  port->BaseAddr = ComBase[ComIndex];
  port->Vector = ComVector[ComIndex];
  port->ComIndex = ComIndex;

  if (!UartPresent(port->BaseAddr)) {
    LastStatus = StatusNoUart;
    ReleasePort(port, InSize, OutSize);
    return;
  }
  SaveUartState(port->BaseAddr, port->SavedState);

  uint8_t portSlot = LowestFreePortSlot();
  uint8_t isrSlot = LowestFreeEntryPoint();
  if (portSlot == 0 || isrSlot == 0) {
    LastStatus = StatusNoPortSlot;
    ReleasePort(port, InSize, OutSize);
    return;
  }
  // The record is complete before the vector points at it, so that an
  // interrupt the UART still had pending finds working rings.
  InitRecord(port, InSize, OutSize);
  IsrInUse[isrSlot] = true;
  port->IsrSlot = isrSlot;
  port->PortSlot = portSlot;
  OpenPortSlot(portSlot) = port;
  SetIntVec(ComVector[ComIndex], EntryPointHandler(isrSlot));

  int32_t baud;
  uint8_t parity, dataBits, stopBits;
  GetLineParams(port, baud, parity, dataBits, stopBits, true);
  port->Irq = ComIrq[ComIndex];
  DetachPort(port, false);
  AttachPort(port, false);
  Port = port;
}

void OpenPort(PortRecord*& Port, uint8_t ComIndex, int32_t Baud, uint8_t Parity, uint8_t DataBits, uint8_t StopBits,
              uint16_t InSize, uint16_t OutSize, uint16_t Options) {
  OpenPortKeepLine(Port, ComIndex, InSize, OutSize);
  if (LastStatus != StatusOk) return;
  SetLineParams(Port, Baud, Parity, DataBits, StopBits);
  if (LastStatus != StatusOk) {
    // Give back all that the open took, the UART's interrupts included, as
    // a close that restores would.
    KeepStatus keep;
    DetachPort(Port, false);
    RestoreUartState(Port->BaseAddr, Port->SavedState);
    FreePort(Port);
    return;
  }
  Port->Options = static_cast<uint16_t>((Options & ~OptSlaveIrq) | (Port->Options & OptSlaveIrq));
  SetModemLines(Port, (Options & OptRaiseOnOpen) != 0, (Options & OptRaiseOnOpen) != 0);
}

void ClosePort(PortRecord*& Port) {
  LastStatus = StatusOk;
  if (Port == nullptr) return;
  // Port may be the open-port table's own slot (the exit handler passes
  // it), which FreePort empties: work on a copy.
  PortRecord* port = Port;
  uint16_t base = port->BaseAddr;
  DetachPort(port, false);
  if (port->Options & OptRestoreOnClose) {
    RestoreUartState(base, port->SavedState);
  } else {
    SetIntVec(port->Vector, port->SavedState.OldHandler);
    port->ModemControl &= static_cast<uint8_t>(~McrOut2);
    PortOut(base + RegModemControl, port->ModemControl);
  }
  if (port->Options & OptDropOnClose) PortOut(base + RegModemControl, 0);
  PortIn(base + RegLineStatus);
  PortIn(base + RegModemStatus);
  PortIn(base + RegData);
  PortIn(base + RegIntIdent);
  FreePort(port);
  Port = nullptr;
}

}  // namespace Uart
