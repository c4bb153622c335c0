// The UART interrupt handler with its four entry points, and the
// transmitter it keeps going.  The handler serves every condition the UART
// reports before it returns and, with the FIFOs on, takes every received
// character in one pass.  It never calls a hook and never touches
// LastStatus.

#include "platform/pc/io_ports.h"
#include "port/open_port_table.h"
#include "port/uart_device.h"
#include "port/uart_registers.h"

namespace Uart {

namespace {

void ReceiveCharacters(PortRecord* Port, uint8_t Ident) {
  uint16_t base = Port->BaseAddr;
  for (;;) {
    uint8_t ch = PortIn(base + RegData);
    if (Port->InCount >= Port->InSize) {
      ++Port->Overflows;  // reported by the next GetChar
      return;
    }
    *Port->InHead = ch;
    ++Port->InCount;
    if (++Port->InHead == Port->InEnd) Port->InHead = Port->InBuffer;
    if ((Ident & IirFifoBits) == 0) return;
    uint8_t lineStatus = PortIn(base + RegLineStatus);
    Port->LineStatus |= lineStatus;
    if ((lineStatus & LsrDataReady) == 0) return;
  }
}

void ServeInterrupt(uint8_t Slot) {
  PortRecord* Port = OpenPortSlot(Slot);
  uint16_t base = Port->BaseAddr;
  uint8_t ident = PortIn(base + RegIntIdent);
  while ((ident & IirNonePending) == 0) {
    switch (ident & IirCauseMask) {
      case IirModemStatus:
        PortIn(base + RegModemStatus);
        if (Port->OutCount != 0) TransmitNext(Port);
        break;
      case IirHoldingEmpty:
        Port->TxIdle = true;
        Port->LineStatus |= PortIn(base + RegLineStatus);
        if (Port->OutCount != 0) {
          TransmitNext(Port);
        } else {
          PortOut(base + RegIntEnable, IerIdle);
          Port->TxIntArmed = false;
        }
        break;
      case IirReceivedData:
        ReceiveCharacters(Port, ident);
        break;
      case IirLineStatus:
        Port->LineStatus |= PortIn(base + RegLineStatus);
        break;
    }
    ident = PortIn(base + RegIntIdent);
  }
  if (Port->Options & OptSlaveIrq) PortOut(PicSlaveCommand, PicEndOfInterrupt);
  PortOut(PicMasterCommand, PicEndOfInterrupt);
  // The 8259 sees only rising edges: toggling the interrupt enable makes
  // a condition that arose meanwhile raise its line again.  The 8250B is
  // left alone.
  if (!Port->Is8250B) {
    uint8_t enable = PortIn(base + RegIntEnable);
    PortOut(base + RegIntEnable, 0);
    PortOut(base + RegIntEnable, enable);
  }
}

void EntryPoint1() { ServeInterrupt(1); }
void EntryPoint2() { ServeInterrupt(2); }
void EntryPoint3() { ServeInterrupt(3); }
void EntryPoint4() { ServeInterrupt(4); }

constexpr InterruptHandler EntryPointHandlers[EntryPoints] = {EntryPoint1, EntryPoint2, EntryPoint3, EntryPoint4};

}  // namespace

InterruptHandler EntryPointHandler(uint8_t IsrSlot) { return EntryPointHandlers[IsrSlot - 1]; }

void SendDirect(PortRecord* Port, uint8_t Ch) {
  // The transmitter-empty interrupt will say when this character has
  // moved on.
  if (Port->TxIntArmed) Port->TxIdle = false;
  while ((PortIn(Port->BaseAddr + RegLineStatus) & LsrHoldingEmpty) == 0) {
  }
  PortOut(Port->BaseAddr + RegData, Ch);
}

void TransmitNext(PortRecord* Port) {
  PortOut(Port->BaseAddr + RegIntEnable, IerSending);
  Port->TxIntArmed = true;
  SendDirect(Port, *Port->OutTail);
  --Port->OutCount;
  if (++Port->OutTail == Port->OutEnd) Port->OutTail = Port->OutBuffer;
}

void KickTransmitter(PortRecord* Port) {
  // With nothing queued there is nothing to start; sending would take a
  // stale byte and make the count wrap.
  if (Port->TxIdle && Port->OutCount != 0) TransmitNext(Port);
}

}  // namespace Uart
