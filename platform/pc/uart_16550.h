#pragma once
// An 8250-family UART: the 8250B, the 8250A/16450, the 16550 (whose FIFO
// identifies itself but does not work) and the 16550A with its 16-byte
// FIFOs.  The chip is one state record and a register switch; after every
// change its interrupt output is worked out again from that state.  It
// reaches its line only through UartWire and reports its interrupt output
// (already gated by OUT2) through a callback.
//
// Time is the machine's, in nanoseconds.  On a paced line a character
// takes its real time to shift out, and received characters enter no
// faster than the programmed rate; a character is taken from the line only
// when the receiver has room for it, so host scheduling never causes an
// overrun.  On an unpaced line both happen at once.

#include <cstdint>

#include "platform/pc/machine.h"
#include "platform/pc/uart_wire.h"

class Uart16550 {
 public:
  using IrqOutput = void (*)(void* context, bool level);

  Uart16550(UartKind kind, UartWire& wire, IrqOutput irq, void* irqContext);

  // Power-on state, with the divisor, line control and modem control that
  // the line already has (the BIOS or the host left them so).
  void Reset(uint16_t divisor, uint8_t lineControl, uint8_t modemControl);

  // Brings the chip up to time Now: finishes characters being sent, takes
  // received characters, times out the FIFO, and, when LineChanged, follows
  // the modem inputs.  TakeUnpaced says whether an unpaced line may
  // deliver now.  Returns whether anything changed.
  bool Advance(uint64_t now, bool takeUnpaced, bool lineChanged = true);

  // A chip taken off its line (the port closes, the program ends): what
  // is in the shift register and the holding register or FIFO goes out
  // now, as it would have in the next character times.
  void FlushTransmitter();

  uint8_t Read(uint8_t offset, uint64_t now);
  void Write(uint8_t offset, uint8_t value, uint64_t now);

  // The next time at which the chip changes by itself; UINT64_MAX if it
  // only waits for the line or the program.
  uint64_t NextEvent() const;

  bool Paced() const { return paced_; }
  bool IrqLevel() const { return irqLevel_; }
  // Whether Advance may find work without a change reported by the line:
  // time moves on a paced line; an unpaced line may hold characters the
  // chip had no room for or could not take in a handler.  Otherwise the
  // line changes only by what the chip itself does, and a line that would
  // not take a finished character reports when it has room.
  bool HasWork(bool takeUnpaced) const {
    return paced_ || (s_.rxDeferred && takeUnpaced && s_.rxCount < Depth());
  }
  bool LineChanged() { return wire_.TakeChanged(); }
  void NudgeLine() { wire_.Nudge(); }
  // The line holds characters the chip has not taken yet.
  bool RxDeferred() const { return s_.rxDeferred; }

 private:
  static constexpr int FifoDepth = 16;

  struct State {
    uint16_t divisor = 1;
    uint8_t ier = 0, lcr = 0x03, mcr = 0, scr = 0;
    uint8_t msr = 0;        // inputs in bits 4-7, deltas in bits 0-3
    bool fifoOn = false;    // FCR bit 0 as last written
    uint8_t trigger = 1;    // receive FIFO trigger level
    // Receiver: each entry is the character with its conditions above it.
    uint16_t rx[FifoDepth] = {};
    uint8_t rxHead = 0, rxCount = 0, rxErrors = 0;  // entries with conditions
    uint8_t lsrErrors = 0;  // OE PE FE BI waiting to be read from LSR
    uint8_t lastRx = 0;
    bool rxTimeout = false;
    bool rxDeferred = false;  // the line has characters the chip did not take
    uint64_t rxNext = 0;      // when the last character finished arriving
    uint64_t rxActivity = 0;  // last FIFO read or arrival, for the time-out
    // Transmitter: holding register or FIFO, then the shift register.
    uint8_t tx[FifoDepth] = {};
    uint64_t txWritten[FifoDepth] = {};
    uint8_t txHead = 0, txCount = 0;
    bool tsrBusy = false;
    bool txBlocked = false;  // the line would not take the finished character
    uint8_t tsr = 0;
    uint64_t tsrDone = 0;
    bool thrIntPending = false;
    // What was last passed to the line, to pass on only changes.
    LineSettings applied;
    uint8_t appliedModem = 0;
    bool breakOn = false;
  };

  bool FifoWorks() const { return kind_ == UartKind::Uart16550A && s_.fifoOn; }
  int Depth() const { return FifoWorks() ? FifoDepth : 1; }
  bool Loopback() const { return (s_.mcr & 0x10) != 0; }  // MCR bit 4
  uint64_t CharTime() const { return charTime_; }
  void UpdateCharTime();
  LineSettings Settings() const;
  uint8_t PendingId() const;
  uint8_t LineStatus() const;
  uint8_t ModemInputs() const;

  void PushRx(uint8_t ch, uint8_t conditions, uint64_t now);
  uint8_t PopRx(uint64_t now);
  void ClearRx();
  void ClearTx();
  void LoadShifter(uint64_t freeAt);
  bool StepTransmitter(uint64_t now);
  bool TakeReceived(uint64_t now, bool takeUnpaced);
  bool FollowModemInputs();
  void PassSettings();
  void PassModemControl();
  void UpdateIrq();

  UartKind kind_;
  UartWire& wire_;
  bool paced_;
  uint64_t charTime_ = 0;
  IrqOutput irq_;
  void* irqContext_;
  bool irqLevel_ = false;
  State s_;
};
