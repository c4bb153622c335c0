#pragma once
// The PC's I/O port space: byte reads and writes at a 16-bit address,
// dispatched to the device models (UARTs, interrupt controllers).  An
// address that no device claims reads 0xFF and ignores writes, as an empty
// ISA bus does.  Every access is also a point where a pending interrupt may
// be taken, as a real CPU would between instructions.

#include <cstdint>

uint8_t PortIn(uint16_t address);
void PortOut(uint16_t address, uint8_t value);
