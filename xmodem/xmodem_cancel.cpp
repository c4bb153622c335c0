// Cancel and abort, and the status levels of the Xmodem family.

#include "port/port_operations.h"
#include "protocol/protocol_operations.h"
#include "support/status.h"
#include "support/timers.h"
#include "xmodem/xmodem_engine.h"

namespace {

// Longest wait for the three CAN to leave the port.
constexpr int32_t CancelDrainTicks = 36;
// Discarding after a cancel lasts at least this long.
constexpr int32_t ShortestDiscardTicks = 9;
// Characters a 16550A holds once they have left the ring: its FIFO and
// its shift register.
constexpr int32_t UartHeldChars = 17;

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

void BeginHandshakeStatus(XmodemRecord* Engine) {
  if (Engine->HandshakeStatusOpen) return;
  BeginStatus(Engine);
  Engine->HandshakeStatusOpen = true;
}

void EndHandshakeStatus(XmodemRecord* Engine) {
  ResetHandshake(Engine);
  if (!Engine->HandshakeStatusOpen) return;
  Engine->HandshakeStatusOpen = false;
  EndStatus(Engine);
}

void EndStatusTo(XmodemRecord* Engine, uint8_t Depth) {
  while (Engine->Common->StatusDepth > Depth) EndStatus(Engine);
}

void FlushReplies(XmodemRecord* Engine, uint16_t Ticks) {
  ProtocolRecord& p = *Engine->Common;
  PortRecord* port = p.Port;
  uint16_t status = LastStatus;
  TickTimer timer;
  StartTimer(timer, Ticks);
  while (OutputCount(port) > 0 && !TimerDone(timer)) {
  }
  // An empty ring is not an idle line: the UART still shifts out what its
  // FIFO and shift register took (the line status seen by the port keeps
  // "transmitter empty" from earlier), and closing the port now would
  // drop it.
  const int32_t cps = p.LineCps > 0 ? p.LineCps : 1;
  StartTimer(timer, UartHeldChars * 182 / (cps * 10) + 1);
  while (!TimerDone(timer)) {
  }
  LastStatus = status;
}
