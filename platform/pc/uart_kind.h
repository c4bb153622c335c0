#pragma once
// The UART chips the emulated PC can fit at a COM port.

#include <cstdint>

enum class UartKind : uint8_t {
  Uart8250B,   // scratch register does not keep a value, no FIFO
  Uart16450,   // 8250A/16450: scratch register, no FIFO
  Uart16550,   // FIFO identification bits read 10; the FIFO does not work
  Uart16550A,  // working 16-byte FIFOs (the default)
};
