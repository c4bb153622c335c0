/*
 * Hands each port access straight to the machine, keeping no state.
 */
#include "platform/pc/io_ports.h"

#include "platform/pc/machine_core.h"

uint8_t PortIn(uint16_t address) { return MachinePortIn(address); }

void PortOut(uint16_t address, uint8_t value) { MachinePortOut(address, value); }
