#pragma once
// The ports open in this program, in 32 slots numbered 1 to 32.  A device
// layer's open puts its port into the lowest free slot and its close
// empties it; the exit handler closes whatever is still there when the
// program ends, however it ends, so no UART keeps interrupting into a
// program that has gone and no vector is left pointing into it.

#include <cstdint>

#include "port/port_record.h"

constexpr uint8_t OpenPortSlots = 32;

// The port variable of slot 1..32; null when the slot is free.
PortRecord*& OpenPortSlot(uint8_t Slot);

// The lowest free slot, or 0 when all 32 are taken.
uint8_t LowestFreePortSlot();

// Empties every slot and, once per program, installs the exit handler.
void InitOpenPortTable();

// What the exit handler does: calls the CloseProc of every port still in
// the table, with the table slot as its port variable.
void CloseAllOpenPorts();
