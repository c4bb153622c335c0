#pragma once
// One open serial port: the UART it drives, its two ring buffers shared
// with the interrupt handler, the line settings, the hooks of its owner and
// the UART state found at open, to be given back at close.

#include <cstdint>

#include "platform/pc/vectors.h"

struct PortRecord;

// Option bits of PortRecord::Options.  0x0001 and 0x0002 are carried in the
// default value and have no effect here.
constexpr uint16_t OptNoFreeCheck = 0x0004;     // PutString/PutBlock queue what fits
constexpr uint16_t OptRestoreOnClose = 0x0010;  // ClosePort puts SavedState back
constexpr uint16_t OptDropOnClose = 0x0020;     // ClosePort drops DTR, RTS and OUT2
constexpr uint16_t OptRaiseOnOpen = 0x0040;     // OpenPort raises DTR and RTS
constexpr uint16_t OptSlaveIrq = 0x1000;        // the IRQ is on the slave 8259

constexpr uint16_t DefaultOptions = 0x0077;
constexpr uint16_t ProtectedOptions = OptSlaveIrq;

// The UART and interrupt state found at open, in the order it is saved.
struct UartState {
  uint8_t MasterMask;  // master 8259 mask (port 0x21)
  uint8_t InterruptEnable;
  uint8_t ModemControl;
  uint8_t LineControl;
  uint8_t DivisorLow;
  uint8_t DivisorHigh;
  uint8_t FifoIdent;            // identification with the FIFO bits; 16550A only
  InterruptHandler OldHandler;  // what the port's vector held before
};

// Error hook: Data is the port's ErrorData; Code is the hook's own copy.
using ErrorHookProc = void (*)(void* Data, uint16_t& Code);
// Abort hook: true when the user wants the waiting operation to give up.
using AbortHookFunc = bool (*)();
// Close operation of the device layer that opened the port; sets Port null.
using ClosePortProc = void (*)(PortRecord*& Port);

struct PortRecord {
  uint16_t BaseAddr;
  uint16_t Options;
  uint16_t InSize;
  uint16_t InCount;  // changed by the interrupt handler and by GetChar
  uint16_t OutSize;
  uint16_t OutCount;
  uint16_t Overflows;  // characters dropped on a full input ring, unreported
  int32_t Baud;
  uint8_t* InBuffer;
  uint8_t* InHead;  // the handler stores the next character here
  uint8_t* InTail;  // the next character to read
  uint8_t* InEnd;
  uint8_t* OutBuffer;
  uint8_t* OutHead;  // the next character is queued here
  uint8_t* OutTail;  // the next character to transmit
  uint8_t* OutEnd;
  uint8_t ComIndex;  // 0 = COM1
  uint8_t Vector;
  uint8_t Irq;
  uint8_t PortSlot;      // 1..32, entry in the open-port table
  uint8_t IsrSlot;       // 1..4, the interrupt entry point serving the port
  uint8_t ModemControl;  // bit 0 DTR, bit 1 RTS, bit 3 OUT2
  uint8_t LineStatus;    // line status bits seen since they were last reported
  uint8_t LineControl;
  bool TxIdle;      // no transmitter-empty interrupt will come
  bool TxIntArmed;  // the transmitter-empty interrupt is enabled
  bool Is8250B;
  uint8_t Parity;  // 0 None, 1 Odd, 2 Even, 3 Mark, 4 Space
  uint8_t DataBits;
  uint8_t StopBits;
  bool ProtocolActive;  // a protocol engine runs: PortError strips NonFatalOffset
  ClosePortProc CloseProc;
  ErrorHookProc ErrorHook;
  void* ErrorData;
  AbortHookFunc AbortHook;
  UartState SavedState;
};

// The hooks a port gets at open.
void IgnoreError(void* Data, uint16_t& Code);
bool NeverAbort();
