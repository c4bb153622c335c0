#pragma once
// The interrupt vector table.  The master 8259 sends IRQ 0-7 to vectors
// 0x08-0x0F and the slave sends IRQ 8-15 to vectors 0x70-0x77.  A vector
// holding no handler (nullptr) is taken as an empty handler.

#include <cstdint>

using InterruptHandler = void (*)();

InterruptHandler GetIntVec(uint8_t vector);
void SetIntVec(uint8_t vector, InterruptHandler handler);
