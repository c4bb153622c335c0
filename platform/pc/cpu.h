#pragma once
// The CPU's interrupt flag.  While it is clear no interrupt handler runs;
// an interrupt that became pending meanwhile is taken as soon as the flag
// is set again.  Disabling when already disabled is harmless, so the
// save/restore pair nests.

void DisableInterrupts();
void EnableInterrupts();
// Clears the flag and returns whether it was set before.
bool SaveFlagsAndDisable();
// Sets the flag back to what SaveFlagsAndDisable returned.
void RestoreFlags(bool wereEnabled);
bool InterruptsEnabled();

// Interrupts off for a scope, and the flag as it was at its end.
class InterruptsOff {
 public:
  InterruptsOff() : wereEnabled_(SaveFlagsAndDisable()) {}
  ~InterruptsOff() { RestoreFlags(wereEnabled_); }
  InterruptsOff(const InterruptsOff&) = delete;
  InterruptsOff& operator=(const InterruptsOff&) = delete;

 private:
  bool wereEnabled_;
};
