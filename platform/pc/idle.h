#pragma once
// The Parts' waiting loops poll the port and the clock without pause.  Every
// read of the BIOS tick count calls PcIdlePoll, which delivers pending
// interrupts and, when a poll finds nothing new, sleeps until the next event
// (a character from a line, a transmitter finishing, a key, the next tick).

void PcIdlePoll();
