// Cancel and abort, and what must leave the line before a transfer ends.

#include "port/port_operations.h"
#include "support/status.h"
#include "support/timers.h"
#include "xmodem/xmodem_engine.h"

namespace {

// Longest wait for the three CAN to leave the port.
constexpr int32_t CancelDrainTicks = 36;
// Discarding after a cancel lasts at least this long.
constexpr int32_t ShortestDiscardTicks = 9;

}  // namespace

void CancelXmodem(XmodemRecord* Engine) {
  ProtocolRecord& p = *Engine->Common;
  PortRecord* port = p.Port;
  ClearOutput(port);
  for (int i = 0; i < 3; ++i) PutChar(port, XmodemWire::CAN);

  TickTimer timer;
  StartTimer(timer, CancelDrainTicks);
  while (LastStatus == StatusOk && OutputCount(port) > 0 && !WaitDone(port, timer)) {
  }

  // What the peer still has on its way (the rest of a block) must not be
  // taken for an answer later: discard for one block's time on the line,
  // in whole seconds.
  int32_t ticks = p.LineCps > 0 ? (p.BlockLength / p.LineCps) * 18 : 0;
  if (ticks == 0) ticks = ShortestDiscardTicks;
  StartTimer(timer, ticks);
  uint8_t ch;
  while (!TimerDone(timer))
    while (InputReady(port)) GetChar(port, ch);
  LastStatus = StatusCancelRequested;
}

void AbortXmodem(XmodemRecord* Engine) {
  CancelXmodem(Engine);
  PortError(Engine->Common->Port, StatusCancelRequested);
  EndHandshakeStatus(Engine);
}

bool CheckXmodemAbort(XmodemRecord* Engine) {
  if (!Engine->Common->Port->AbortHook()) return false;
  LastStatus = StatusUserAbort;
  AbortXmodem(Engine);
  return true;
}

void FlushReplies(XmodemRecord* Engine, uint16_t Ticks) {
  PortRecord* port = Engine->Common->Port;
  KeepStatus keep;
  TickTimer timer;
  StartTimer(timer, Ticks);
  // An empty ring is not yet an idle line: the UART still shifts out what
  // its FIFO took, and closing the port now would drop it.
  while ((OutputCount(port) > 0 || !TransmitterEmpty(port)) && !TimerDone(timer)) {
  }
}
