/*
 * Interrupts or cancels a Zmodem transfer from this side. CheckUserAbort polls the port's abort
 * hook and passes a hit to AbortTransfer, which runs SendCancelSequence and reports the result;
 * SendAttention stands apart and plays out the attention string. LastStatus carries the cause into
 * AbortTransfer.
 */
#include "port/port_operations.h"
#include "port/port_record.h"
#include "protocol/protocol_operations.h"
#include "support/status.h"
#include "support/timers.h"
#include "zmodem/zmodem_wire.h"

void SendAttention(ZmodemRecord* Engine) {
  PortRecord* port = Engine->Common->Port;
  for (uint8_t b : Engine->AttnString) {
    if (b == 0) break;
    if (b == AttnBreak) {
      SendBreak(port);
    } else if (b == AttnPause) {
      TickTimer pause;
      StartTimer(pause, 18);
      while (!TimerDone(pause)) {
      }
    } else {
      PutChar(port, b);
      if (LastStatus != StatusOk) break;
    }
  }
}

void SendCancelSequence(ZmodemRecord* Engine) {
  ProtocolRecord& p = *Engine->Common;
  PortRecord* port = p.Port;
  ClearOutput(port);
  PutString(port, std::string_view(reinterpret_cast<const char*>(CancelString), sizeof CancelString));
  TickTimer timer;
  StartTimer(timer, p.OutputWaitTicks);
  while (OutputCount(port) != 0 && LastStatus == StatusOk && !WaitDone(port, timer)) {
  }
  // What the peer had already sent is dropped, for about one block's time
  // on the line (at least half a second), so that it is not taken for the
  // start of something new.
  int32_t ticks = p.LineCps != 0 ? (p.BlockLength / p.LineCps) * 18 : 0;
  // The division drops fractions: 1024 bytes at 960 per second give 1, so 18 ticks, but at 1920
  // they give 0 and this minimum applies.
  if (ticks == 0) ticks = 9;
  StartTimer(timer, ticks);
  while (!TimerDone(timer)) {
    while (InputReady(port)) {
      uint8_t ch;
      GetChar(port, ch);
    }
  }
  LastStatus = StatusCancelRequested;
}

void AbortTransfer(ZmodemRecord* Engine) {
  // Saved first because SendCancelSequence ends by setting StatusCancelRequested; a cause other
  // than a user abort is restored below.
  uint16_t cause = LastStatus;
  SendCancelSequence(Engine);
  PortError(Engine->Common->Port, StatusCancelRequested);
  ReportStatus(Engine, false, false);
  if (cause != StatusUserAbort) LastStatus = cause;
}

bool CheckUserAbort(ZmodemRecord* Engine) {
  PortRecord* port = Engine->Common->Port;
  if (!port->AbortHook()) return false;
  // Set before the call, since AbortTransfer reads its cause from LastStatus.
  LastStatus = StatusUserAbort;
  AbortTransfer(Engine);
  return true;
}
