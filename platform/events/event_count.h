#pragma once
// What the main thread sleeps on when it has nothing to do: a count that
// any thread moves when something happened the main thread may be waiting
// for (a character arrived, a line took output, a key was pressed).  The
// host lines and the keyboard count; the machine's idle wait sleeps.

#include <cstdint>

// Counts an event and wakes the main thread if it sleeps in
// WaitForEventUntil.  Any thread may call it.
void PcNotifyEvent();

// The count now: read before the last look round, and passed to
// WaitForEventUntil, so that an event after the look ends the sleep.
uint32_t EventCountNow();

// Sleeps until Deadline (nanoseconds of the monotonic clock) unless an
// event was counted after Seen was read.
void WaitForEventUntil(uint64_t deadline, uint32_t seen);
