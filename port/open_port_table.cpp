/*
 * Tracks open ports in a fixed array and closes the remaining ones at exit.
 */
#include "port/open_port_table.h"

#include "platform/runtime/exit_chain.h"

namespace {

PortRecord* Slots[OpenPortSlots];
bool ExitHandlerInstalled = false;

}  // namespace

// Slot is not checked; 0 would index before the array.
PortRecord*& OpenPortSlot(uint8_t Slot) { return Slots[Slot - 1]; }

uint8_t LowestFreePortSlot() {
  for (uint8_t slot = 1; slot <= OpenPortSlots; ++slot)
    if (OpenPortSlot(slot) == nullptr) return slot;
  return 0;
}

void CloseAllOpenPorts() {
  for (uint8_t slot = 1; slot <= OpenPortSlots; ++slot) {
    PortRecord*& port = OpenPortSlot(slot);
    if (port != nullptr) port->CloseProc(port);
  }
}

void InitOpenPortTable() {
  for (PortRecord*& port : Slots) port = nullptr;
  // The flag outlives repeated initialisation, so the handler is not added twice.
  if (!ExitHandlerInstalled) {
    AddExitHandler(CloseAllOpenPorts);
    ExitHandlerInstalled = true;
  }
}
