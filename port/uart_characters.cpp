// The main line's side of the two rings: taking received characters (with
// the line errors and overflows recorded by the handler) and queuing
// characters to send.

#include "platform/pc/cpu.h"
#include "port/port_operations.h"
#include "port/uart_device.h"
#include "port/uart_registers.h"
#include "support/status.h"

namespace Uart {

namespace {

void ReportNothingWaiting(PortRecord* Port, uint8_t& Ch) {
  Ch = 0xFF;
  StandardPortError(Port, StatusBufferEmpty + NonFatalOffset);
  LastStatus = StatusBufferEmpty;
}

}  // namespace

void GetChar(PortRecord* Port, uint8_t& Ch) {
  LastStatus = StatusOk;
  if (Port->InCount == 0) {
    ReportNothingWaiting(Port, Ch);
    return;
  }
  Ch = *Port->InTail;
  if (++Port->InTail == Port->InEnd) Port->InTail = Port->InBuffer;
  // The handler may add a character at any moment: the decrement and the
  // clearing of reported bits must each be one indivisible step.  The
  // machine takes interrupts only at port accesses and when interrupts
  // are enabled, on this thread, never inside a statement here: a plain
  // read-modify-write is that step, as a DEC on the PC is.
  --Port->InCount;

  uint16_t status = StatusOk;
  uint8_t lineStatus = Port->LineStatus;
  if (lineStatus & LsrOverrun)
    status = StatusOverrun;
  else if (lineStatus & LsrParity)
    status = StatusParityError;
  else if (lineStatus & LsrFraming)
    status = StatusFramingError;
  if (status != StatusOk) {
    Port->LineStatus &= static_cast<uint8_t>(~LsrLineErrors);
  } else if (Port->Overflows > 0) {
    status = StatusBufferFull;
    Port->Overflows = 0;
  }
  if (status != StatusOk) StandardPortError(Port, status + NonFatalOffset);
}

void PeekChar(PortRecord* Port, uint8_t& Ch, uint16_t Index) {
  LastStatus = StatusOk;
  // Index 0 names no character; it would read before the next one.
  if (Index == 0 || Port->InCount < Index) {
    ReportNothingWaiting(Port, Ch);
    return;
  }
  uint8_t* at = Port->InTail + (Index - 1);
  if (at >= Port->InEnd) at -= Port->InSize;
  Ch = *at;
}

void PutChar(PortRecord* Port, uint8_t Ch) {
  LastStatus = StatusOk;
  if (Port->OutCount >= Port->OutSize) {
    StandardPortError(Port, StatusBufferFull + NonFatalOffset);
    return;
  }
  InterruptsOff interruptsOff;
  *Port->OutHead = Ch;
  ++Port->OutCount;
  if (++Port->OutHead == Port->OutEnd) Port->OutHead = Port->OutBuffer;
  Uart::KickTransmitter(Port);
}

bool InputReady(PortRecord* Port) { return Port->InCount > 0; }

bool OutputReady(PortRecord* Port) { return Port->OutCount < Port->OutSize; }

}  // namespace Uart
