#pragma once
// Register offsets and bits of the 8250-family UARTs and the ports of the
// two cascaded 8259 interrupt controllers.

#include <cstdint>

namespace Uart {

// Offsets from BaseAddr.
constexpr uint16_t RegData = 0;         // receive buffer / transmit holding; divisor low
constexpr uint16_t RegIntEnable = 1;    // divisor high while the latch is on
constexpr uint16_t RegIntIdent = 2;     // read: interrupt identification
constexpr uint16_t RegFifoControl = 2;  // write: FIFO control
constexpr uint16_t RegLineControl = 3;
constexpr uint16_t RegModemControl = 4;
constexpr uint16_t RegLineStatus = 5;
constexpr uint16_t RegModemStatus = 6;
constexpr uint16_t RegScratch = 7;

constexpr uint8_t LcrDivisorLatch = 0x80;
constexpr uint8_t LcrBreak = 0x40;

constexpr uint8_t McrDtr = 0x01;
constexpr uint8_t McrRts = 0x02;
constexpr uint8_t McrOut2 = 0x08;  // gates the UART's interrupt line

constexpr uint8_t LsrDataReady = 0x01;
constexpr uint8_t LsrOverrun = 0x02;
constexpr uint8_t LsrParity = 0x04;
constexpr uint8_t LsrFraming = 0x08;
constexpr uint8_t LsrLineErrors = LsrOverrun | LsrParity | LsrFraming;
constexpr uint8_t LsrHoldingEmpty = 0x20;
constexpr uint8_t LsrTransmitterEmpty = 0x40;

constexpr uint8_t IirNonePending = 0x01;
constexpr uint8_t IirCauseMask = 0x06;
constexpr uint8_t IirModemStatus = 0x00;
constexpr uint8_t IirHoldingEmpty = 0x02;
constexpr uint8_t IirReceivedData = 0x04;
constexpr uint8_t IirLineStatus = 0x06;
constexpr uint8_t IirFifoBits = 0xC0;

// Interrupt enable values: receive, line status and modem status while
// nothing is sent; the transmitter-empty interrupt as well while sending.
constexpr uint8_t IerIdle = 0x0D;
constexpr uint8_t IerSending = 0x0F;

constexpr uint8_t FcrEnable = 0x01;
constexpr uint8_t FcrOff = 0x00;
constexpr uint8_t FcrTrigger14 = 0xC1;

constexpr uint16_t PicMasterCommand = 0x20;
constexpr uint16_t PicMasterMask = 0x21;
constexpr uint16_t PicSlaveCommand = 0xA0;
constexpr uint16_t PicSlaveMask = 0xA1;
constexpr uint8_t PicEndOfInterrupt = 0x20;
constexpr uint8_t PicCascadeBit = 0x04;  // the slave is on the master's line 2

}  // namespace Uart
