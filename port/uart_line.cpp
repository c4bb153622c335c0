// Rate, character format, modem-control lines and break.

#include "platform/pc/cpu.h"
#include "platform/pc/io_ports.h"
#include "port/port_operations.h"
#include "port/uart_device.h"
#include "port/uart_registers.h"
#include "support/status.h"

namespace Uart {

namespace {

constexpr int32_t MaxBaud = 115200;  // divisor 1 of the 1.8432 MHz clock
constexpr int32_t MinBaud = 110;

constexpr uint8_t ParityBits[5] = {0x00, 0x08, 0x18, 0x28, 0x38};

// Parity must be 0..4, as it indexes ParityBits, and DataBits 5..8; neither is checked here. 8
// data bits, no parity, 1 stop bit give 0x03; 7, even, 2 give 0x18 | 0x02 | 0x04 = 0x1E.
uint8_t LineControlFor(uint8_t Parity, uint8_t DataBits, uint8_t StopBits) {
  return static_cast<uint8_t>(ParityBits[Parity] | (DataBits - 5) | (StopBits == 2 ? 0x04 : 0x00));
}

void WaitLineStatus(uint16_t Base, uint8_t Bit) {
  while ((PortIn(Base + RegLineStatus) & Bit) == 0) {
  }
}

}  // namespace

void SetLineParams(PortRecord* Port, int32_t Baud, uint8_t Parity, uint8_t DataBits, uint8_t StopBits) {
  LastStatus = StatusOk;
  uint16_t base = Port->BaseAddr;
  // A Baud of 0 keeps the present rate and changes only the format. A rate out of range returns
  // before any register or field is touched, and OpenPort then sees LastStatus and undoes the
  // open.
  if (Baud != 0) {
    if (Baud < MinBaud || Baud > MaxBaud) {
      StandardPortError(Port, StatusBadBaud + NonFatalOffset);
      return;
    }
    // Integer division: 9600 gives 12 exactly, but 50000 gives 2, so the line runs at 57600 while
    // Port->Baud keeps 50000. The lowest rate, 110, gives 1047 and needs both divisor bytes.
    uint16_t divisor = static_cast<uint16_t>(MaxBaud / Baud);
    {
      // While the latch is on, offsets 0 and 1 are the divisor, so the interrupt handler must not
      // run: it would take a divisor byte for a received character.
      InterruptsOff interruptsOff;
      PortOut(base + RegLineControl, LcrDivisorLatch);
      PortOut(base + RegData, static_cast<uint8_t>(divisor & 0xFF));
      PortOut(base + RegIntEnable, static_cast<uint8_t>(divisor >> 8));
      // Switches the latch off with the old format; the new one is written below, for both cases
      // of Baud.
      PortOut(base + RegLineControl, Port->LineControl);
    }
    Port->Baud = Baud;
  }
  Port->LineControl = LineControlFor(Parity, DataBits, StopBits);
  PortOut(base + RegLineControl, Port->LineControl);
  Port->Parity = Parity;
  Port->DataBits = DataBits;
  Port->StopBits = StopBits;
  if (Baud != 0) {
    // Starts afresh after a rate change: earlier line errors are forgotten and a character waiting
    // in the UART is thrown away.
    Port->LineStatus = PortIn(base + RegLineStatus);
    PortIn(base + RegModemStatus);
    PortIn(base + RegData);
    PortIn(base + RegIntIdent);
  }
}

void GetLineParams(PortRecord* Port, int32_t& Baud, uint8_t& Parity, uint8_t& DataBits, uint8_t& StopBits,
                   bool FromHardware) {
  LastStatus = StatusOk;
  if (FromHardware) {
    uint16_t base = Port->BaseAddr;
    uint8_t lineControl;
    uint16_t divisor;
    {
      InterruptsOff interruptsOff;
      // Lets the character being sent finish before the line control register is touched.
      WaitLineStatus(base, LsrTransmitterEmpty);
      lineControl = PortIn(base + RegLineControl);
      PortOut(base + RegLineControl, lineControl | LcrDivisorLatch);
      divisor = static_cast<uint16_t>(PortIn(base + RegData) | (PortIn(base + RegIntEnable) << 8));
      PortOut(base + RegLineControl, lineControl);
    }

    // A divisor of 0 would divide by zero, so it is reported as the top rate. A divisor of 12
    // gives 9600.
    Port->Baud = divisor == 0 ? MaxBaud : MaxBaud / divisor;
    Port->DataBits = static_cast<uint8_t>((lineControl & 0x03) + 5);
    Port->StopBits = (lineControl & 0x04) ? 2 : 1;
    // Bit 0 of this value is the parity enable, so even values mean no parity whatever the other
    // two bits say. It undoes ParityBits: 0x18 >> 3 is 3, which is Even.
    switch ((lineControl >> 3) & 0x07) {
      // clang-format off
      case 1: Port->Parity = 1; break;
      case 3: Port->Parity = 2; break;
      case 5: Port->Parity = 3; break;
      case 7: Port->Parity = 4; break;
      default: Port->Parity = 0; break;
        // clang-format on
    }
  }
  Baud = Port->Baud;
  Parity = Port->Parity;
  DataBits = Port->DataBits;
  StopBits = Port->StopBits;
}

void SetModemLines(PortRecord* Port, bool Dtr, bool Rts) {
  LastStatus = StatusOk;
  // OUT2 gates the interrupt line: it stays on while the port is open.
  Port->ModemControl = static_cast<uint8_t>(McrOut2 | (Dtr ? McrDtr : 0) | (Rts ? McrRts : 0));
  PortOut(Port->BaseAddr + RegModemControl, Port->ModemControl);
}

void GetModemLines(PortRecord* Port, bool& Dtr, bool& Rts) {
  LastStatus = StatusOk;
  uint8_t modemControl = PortIn(Port->BaseAddr + RegModemControl);
  Dtr = (modemControl & McrDtr) != 0;
  Rts = (modemControl & McrRts) != 0;
  Port->ModemControl |= modemControl & (McrDtr | McrRts);
}

void SendBreak(PortRecord* Port) {
  LastStatus = StatusOk;
  uint16_t base = Port->BaseAddr;
  uint8_t lineControl = PortIn(base + RegLineControl);
  // Held until the return, so that the handler cannot slip a queued character in between the null
  // and the break.
  InterruptsOff interruptsOff;
  // The break holds the line low while a null character is shifted out,
  // so it lasts about one character time.
  WaitLineStatus(base, LsrHoldingEmpty);
  PortOut(base + RegData, 0x00);
  // Holding empty means that the null has moved into the shift register; transmitter empty, below,
  // means that it has left that too, which ends the break.
  WaitLineStatus(base, LsrHoldingEmpty);
  PortOut(base + RegLineControl, lineControl | LcrBreak);
  WaitLineStatus(base, LsrTransmitterEmpty);
  PortOut(base + RegLineControl, lineControl);
}

}  // namespace Uart
