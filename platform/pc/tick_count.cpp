/*
 * Reads one tick count two ways, polling first or not.
 */
#include "platform/pc/tick_count.h"

#include "platform/clock/bios_ticks.h"
#include "platform/pc/idle.h"
#include "platform/runtime/exit_chain.h"

uint32_t BiosTickCount() {
  PcIdlePoll();
  PollExitSignal();
  // Read last, as the idle poll may sleep until the next tick.
  return ReadTickCount();
}

uint32_t BiosTickCountNoPoll() { return ReadTickCount(); }
