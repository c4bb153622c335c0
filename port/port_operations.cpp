/*
 * Forwards device operations through the DeviceLayer table and builds waiting, block output,
 * purging and draining on top of them. Results travel through the global LastStatus: a generic
 * operation that waits or writes sets it to StatusOk, and WaitDone or a device call may then
 * change it. Failures found here go to PortError with NonFatalOffset added. The buffer pointers
 * and counts in PortRecord are shared with the interrupt handler, so code that changes several of
 * them together holds InterruptsOff.
 */
#include "port/port_operations.h"

#include <cstring>

#include "platform/pc/cpu.h"
#include "platform/pc/io_ports.h"
#include "platform/pc/machine.h"
#include "port/uart_registers.h"
#include "support/status.h"

// Stands in for a missing hook, so ErrorHook can be called without a null test; StandardPortError
// also compares against its address.
void IgnoreError(void*, uint16_t&) {}

bool NeverAbort() { return false; }

// Device-layer operations: straight through the table.

void OpenPort(PortRecord*& Port, uint8_t ComIndex, int32_t Baud, uint8_t Parity, uint8_t DataBits, uint8_t StopBits,
              uint16_t InSize, uint16_t OutSize, uint16_t Options) {
  DeviceLayer.OpenPort(Port, ComIndex, Baud, Parity, DataBits, StopBits, InSize, OutSize, Options);
}
void OpenPortKeepLine(PortRecord*& Port, uint8_t ComIndex, uint16_t InSize, uint16_t OutSize) {
  DeviceLayer.OpenPortKeepLine(Port, ComIndex, InSize, OutSize);
}
void ClosePort(PortRecord*& Port) { DeviceLayer.ClosePort(Port); }
void SetLineParams(PortRecord* Port, int32_t Baud, uint8_t Parity, uint8_t DataBits, uint8_t StopBits) {
  DeviceLayer.SetLineParams(Port, Baud, Parity, DataBits, StopBits);
}
void GetLineParams(PortRecord* Port, int32_t& Baud, uint8_t& Parity, uint8_t& DataBits, uint8_t& StopBits,
                   bool FromHardware) {
  DeviceLayer.GetLineParams(Port, Baud, Parity, DataBits, StopBits, FromHardware);
}
void SetModemLines(PortRecord* Port, bool Dtr, bool Rts) { DeviceLayer.SetModemLines(Port, Dtr, Rts); }
void GetModemLines(PortRecord* Port, bool& Dtr, bool& Rts) { DeviceLayer.GetModemLines(Port, Dtr, Rts); }
void GetChar(PortRecord* Port, uint8_t& Ch) { DeviceLayer.GetChar(Port, Ch); }
void PeekChar(PortRecord* Port, uint8_t& Ch, uint16_t Index) { DeviceLayer.PeekChar(Port, Ch, Index); }
void PutChar(PortRecord* Port, uint8_t Ch) { DeviceLayer.PutChar(Port, Ch); }
void KickTransmitter(PortRecord* Port) { DeviceLayer.KickTransmitter(Port); }
bool InputReady(PortRecord* Port) { return DeviceLayer.InputReady(Port); }
bool OutputReady(PortRecord* Port) { return DeviceLayer.OutputReady(Port); }
void SendBreak(PortRecord* Port) { DeviceLayer.SendBreak(Port); }
void AttachPort(PortRecord* Port, bool SetVector) { DeviceLayer.AttachPort(Port, SetVector); }
void DetachPort(PortRecord* Port, bool RestoreVector) { DeviceLayer.DetachPort(Port, RestoreVector); }
void CapturePortState(PortRecord* Port, UartState& State) { DeviceLayer.CapturePortState(Port, State); }
void ReapplyPortState(PortRecord* Port, const UartState& State) { DeviceLayer.ReapplyPortState(Port, State); }
void PortError(PortRecord* Port, uint16_t Code) {
  // No layer has filled the slot yet: the code must still reach the caller.
  if (DeviceLayer.PortError == nullptr) {
    LastStatus = Code;
    return;
  }
  DeviceLayer.PortError(Port, Code);
}
void SetPortAddress(uint8_t ComIndex, uint16_t BaseAddr, uint8_t Irq, uint8_t Vector) {
  DeviceLayer.SetPortAddress(ComIndex, BaseAddr, Irq, Vector);
}

void StandardPortError(PortRecord* Port, uint16_t Code) {
  LastStatus = Code;
  // Code is this function's own parameter, so a hook that changes it does not alter LastStatus.
  if (Port->ErrorHook != IgnoreError) Port->ErrorHook(Port->ErrorData, Code);
  // The remainder leaves a code without the offset unchanged, so both forms come out as the base
  // code.
  if (Port->ProtocolActive) LastStatus = LastStatus % NonFatalOffset;
}

// Generic operations.

bool WaitDone(PortRecord* Port, TickTimer& Timer) {
  if (TimerDone(Timer)) {
    LastStatus = StatusTimeout;
    return true;
  }
  // The hook runs on every pass of a waiting loop, so a slow one delays the noticing of input.
  if (Port->AbortHook()) {
    LastStatus = StatusUserAbort;
    return true;
  }
  return false;
}

namespace {

// Tells a wait that WaitDone ended from one that ended because its condition came true. It works
// because the loops stop as soon as WaitDone answers true, before another device call can replace
// the status.
bool EndedWaiting() { return LastStatus == StatusTimeout || LastStatus == StatusUserAbort; }

}  // namespace

void ReadCharWait(PortRecord* Port, uint8_t& Ch, uint16_t Ticks) {
  LastStatus = StatusOk;
  // Input already waiting is taken without starting a timer, so this succeeds even with Ticks of
  // 0.
  if (InputReady(Port)) {
    GetChar(Port, Ch);
    return;
  }
  TickTimer timer;
  StartTimer(timer, Ticks);
  // Input is tested before the timer, so a character that has arrived wins over a time-out on the
  // same pass.
  while (!InputReady(Port) && !WaitDone(Port, timer)) {
  }
  if (EndedWaiting()) {
    // Ch is not written on this path.
    PortError(Port, LastStatus + NonFatalOffset);
    return;
  }
  GetChar(Port, Ch);
}

void PeekCharWait(PortRecord* Port, uint8_t& Ch, uint16_t Index, uint16_t Ticks) {
  LastStatus = StatusOk;
  if (Port->InCount > Index) {
    PeekChar(Port, Ch, Index);
    return;
  }
  TickTimer timer;
  StartTimer(timer, Ticks);
  // Index counts from 1, so Index 3 needs three characters. With InCount exactly 3 the shortcut
  // above is not taken, but this loop ends at once and the peek follows.
  while (Port->InCount < Index && !WaitDone(Port, timer)) {
  }
  if (Port->InCount >= Index) PeekChar(Port, Ch, Index);
  if (EndedWaiting()) PortError(Port, LastStatus + NonFatalOffset);
}

void PutString(PortRecord* Port, std::string_view S) {
  LastStatus = StatusOk;
  // Without OptNoFreeCheck the string goes out whole or not at all. With it, characters are sent
  // until PutChar reports a status, and those already queued stay queued. An empty string passes
  // the test and sends nothing.
  if (!(Port->Options & OptNoFreeCheck) && S.size() > OutputSpace(Port)) {
    PortError(Port, StatusBufferFull + NonFatalOffset);
    return;
  }
  for (char c : S) {
    PutChar(Port, static_cast<uint8_t>(c));
    if (LastStatus != StatusOk) return;
  }
}

void PutBlock(PortRecord* Port, const void* Block, uint16_t Count, uint16_t& Written) {
  LastStatus = StatusOk;
  Written = 0;
  if (Count == 0) {
    PortError(Port, StatusProgrammingError + NonFatalOffset);
    return;
  }
  if (!(Port->Options & OptNoFreeCheck) && OutputSpace(Port) < Count) {
    PortError(Port, StatusBufferFull + NonFatalOffset);
    return;
  }
  // The handler only ever frees space, so what is measured here stays free.
  if (OutputSpace(Port) < Count) Count = OutputSpace(Port);

  const uint8_t* bytes = static_cast<const uint8_t*>(Block);
  {
    // Head and count must change as one step; an interrupt between them would find a count that
    // does not match the pointers.
    InterruptsOff interruptsOff;
    std::size_t beforeEnd = static_cast<std::size_t>(Port->OutEnd - Port->OutHead);
    // The block is split when it would run past the end. In a 100-byte buffer with the head at
    // offset 90, the tail at 40 and 20 bytes to write, 10 go to offsets 90 to 99 and 10 to offsets
    // 0 to 9, leaving the head at 10. With the head below the tail the free space is one piece, so
    // no split is needed.
    if (Port->OutHead >= Port->OutTail && beforeEnd < Count) {
      std::memcpy(Port->OutHead, bytes, beforeEnd);
      std::memcpy(Port->OutBuffer, bytes + beforeEnd, Count - beforeEnd);
      Port->OutHead = Port->OutBuffer + (Count - beforeEnd);
    } else {
      std::memcpy(Port->OutHead, bytes, Count);
      Port->OutHead += Count;
    }
    Port->OutCount += Count;
    // A block that ends exactly at the buffer's end takes the unsplit branch and leaves the head
    // at OutEnd, which is outside the buffer.
    if (Port->OutHead == Port->OutEnd) Port->OutHead = Port->OutBuffer;
    KickTransmitter(Port);
  }
  Written = Count;
}

uint16_t InputCount(PortRecord* Port) { return Port->InCount; }
uint16_t OutputCount(PortRecord* Port) { return Port->OutCount; }
// Relies on OutCount never exceeding OutSize; the unsigned result would otherwise wrap to a large
// number.
uint16_t OutputSpace(PortRecord* Port) { return Port->OutSize - Port->OutCount; }

void ClearInput(PortRecord* Port) {
  InterruptsOff interruptsOff;
  // The tail catches up with the head, so unread bytes are dropped without moving the place where
  // the next one is stored.
  Port->InTail = Port->InHead;
  Port->InCount = 0;
}

// What the line behind the chip still holds of the purged output goes
// with it.
void ClearOutput(PortRecord* Port) {
  {
    InterruptsOff interruptsOff;
    Port->OutTail = Port->OutHead;
    Port->OutCount = 0;
  }
  // Comes after the buffer is emptied, so no purged byte can follow from the buffer into the line.
  PcDiscardLineOutput(Port->BaseAddr);
}

void DrainOutput(PortRecord* Port, uint16_t Ticks) {
  LastStatus = StatusOk;
  TickTimer timer;
  StartTimer(timer, Ticks);
  // One timer covers both loops: Ticks limits the whole drain, first of the buffer and then of the
  // transmitter. If this loop times out or is aborted, LastStatus is no longer StatusOk and the
  // second is skipped.
  while (LastStatus == StatusOk && Port->OutCount != 0 && !WaitDone(Port, timer)) {
  }
  while (LastStatus == StatusOk && !TransmitterEmpty(Port) && !WaitDone(Port, timer)) {
  }
  uint16_t base = LastStatus % NonFatalOffset;
  if (base == StatusTimeout || base == StatusUserAbort) PortError(Port, LastStatus + NonFatalOffset);
}

// SetModemLines sets both lines at once, so the one not being changed is passed on as ModemControl
// last recorded it.
void SetDtr(PortRecord* Port, bool On) { SetModemLines(Port, On, (Port->ModemControl & Uart::McrRts) != 0); }
void SetRts(PortRecord* Port, bool On) { SetModemLines(Port, (Port->ModemControl & Uart::McrDtr) != 0, On); }

// The handler only ever ORs the transmitter-empty bit into LineStatus, so a
// bit seen once would stay set while the UART sends again: the register
// itself is asked, and what it says busy clears the bit.  Its error bits
// are kept, as the handler keeps them, for GetChar to report; reading the
// register clears them on the chip.
bool TransmitterEmpty(PortRecord* Port) {
  {
    InterruptsOff interruptsOff;
    uint8_t lineStatus = PortIn(Port->BaseAddr + Uart::RegLineStatus);
    // An empty bus reads 0xFF: with no UART there is nothing still sending,
    // and no line errors to keep.
    if (lineStatus != 0xFF) {
      Port->LineStatus |= lineStatus;
      // The OR above can only set bits, so a busy transmitter has to be cleared explicitly.
      if ((lineStatus & Uart::LsrTransmitterEmpty) == 0)
        Port->LineStatus &= static_cast<uint8_t>(~Uart::LsrTransmitterEmpty);
    }
  }
  return (Port->LineStatus & Uart::LsrTransmitterEmpty) != 0;
}

void SetErrorHook(PortRecord* Port, ErrorHookProc Proc) {
  // A null Proc removes the hook. ErrorData is reset to the port in either case, replacing any
  // other value it held.
  Port->ErrorHook = Proc != nullptr ? Proc : IgnoreError;
  Port->ErrorData = Port;
}

// The stored hook is never null after this, which WaitDone depends on when it calls it unchecked.
void SetAbortHook(PortRecord* Port, AbortHookFunc Func) { Port->AbortHook = Func != nullptr ? Func : NeverAbort; }

void ClearOptions(PortRecord* Port, uint16_t Mask) {
  // Protected bits are taken out of the mask first, so even a Mask of 0xFFFF leaves those in
  // ProtectedOptions as they were.
  Port->Options = static_cast<uint16_t>(Port->Options & ~(Mask & ~ProtectedOptions));
}

bool IsProtocolActive(PortRecord* Port) { return Port->ProtocolActive; }
