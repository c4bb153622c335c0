#pragma once
// The machine's inside, shared by the CPU, the port space and the idle
// logic.  Everything here runs on the main thread.

#include <cstdint>

// The machine's hot state, read on every port access.
extern bool CpuInterruptFlag;
extern bool BiosMicroChannel;

// Brings every UART up to now.  Idle says the main line is waiting (a
// poll), not working (enabling interrupts).
void MachineService(bool idle);
// The COM base addresses moved (a Micro Channel machine or not).
void MachineAddressMapChanged();
// Takes every interrupt that is pending while the interrupt flag is set.
void MachineDeliverInterrupts();
// After a sleep: serves the paced UARTs' events that fell due meanwhile one
// by one at their own times, taking the interrupts each raises, so that a
// handler's next character leaves as it would have had the program been
// awake, and the line keeps its rate.
void MachineCatchUp();
// Counts what happened on the machine (port accesses, interrupts, UART
// changes), so the idle logic can tell a waiting loop from a busy one.
uint32_t MachineActivity();
// When (monotonic nanoseconds) a sleeping program must next look at the
// UARTs, Now being the time: the next change a driver can see, or a
// batch of a paced stream's characters.
uint64_t MachineNextEvent(uint64_t now);
// Hands output that lines keep back for a batch to their writers.
void MachineFlushLines();
// The same for the writers that wait for output; for every waiting pass.
void MachineNudgeLines();

uint64_t MonotonicNs();

// The CPU's side of an interrupt: the flag as the handler finds it.
void CpuEnterHandler();
void CpuLeaveHandler();
// Power-on: interrupts enabled.
void CpuReset();
