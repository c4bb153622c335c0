#include "platform/pc/cpu.h"

#include "platform/pc/machine_core.h"

bool CpuInterruptFlag = true;  // DOS runs programs with interrupts enabled

void DisableInterrupts() { CpuInterruptFlag = false; }

void EnableInterrupts() {
  CpuInterruptFlag = true;
  // What fell due while they were off is taken now.
  MachineService(false);
  MachineDeliverInterrupts();
}

bool SaveFlagsAndDisable() {
  const bool was = CpuInterruptFlag;
  CpuInterruptFlag = false;
  return was;
}

void RestoreFlags(bool wereEnabled) {
  if (wereEnabled) {
    EnableInterrupts();
  } else {
    CpuInterruptFlag = false;
  }
}

bool InterruptsEnabled() { return CpuInterruptFlag; }

// The CPU clears the flag on entry to a handler and its IRET sets it again.
void CpuEnterHandler() { CpuInterruptFlag = false; }
void CpuLeaveHandler() { CpuInterruptFlag = true; }

void CpuReset() { CpuInterruptFlag = true; }
