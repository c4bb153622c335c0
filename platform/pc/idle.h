#pragma once
// The Parts' waiting loops poll the port and the clock without pause.  Every
// read of the BIOS tick count calls PcIdlePoll, which delivers pending
// interrupts and, when polls keep finding nothing new, sleeps until the next
// event (a character from a line, a transmitter finishing, a key, the next
// tick), so that waiting on an idle line costs little.

void PcIdlePoll();

// Waits about Ms milliseconds, delivering interrupts as they become due.
void PcSleepMs(unsigned ms);
