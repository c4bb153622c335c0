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

#include "platform/pc/uart_kind.h"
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

  // The registers a driver touches for every character (receive buffer,
  // identification, line status, interrupt enable, transmit holding) are
  // served here; the rest out of line.
  uint8_t Read(uint8_t offset, uint64_t now) {
    switch (offset & 7) {
      case 0:
        if (s_.lcr & LcrDlab) break;
        {
          const uint8_t value = PopRx(now);
          UpdateIrq();
          return value;
        }
      case 1:
        if (s_.lcr & LcrDlab) break;
        return s_.ier;
      case 2:
        return ReadIdent();
      case 5: {
        const uint8_t value = LineStatus();
        if (s_.lsrErrors) {
          s_.lsrErrors = 0;
          UpdateIrq();
        }
        return value;
      }
    }
    return ReadOther(offset);
  }
  void Write(uint8_t offset, uint8_t value, uint64_t now) {
    if ((offset & 6) == 0 && !(s_.lcr & LcrDlab)) {
      if (offset & 1) {
        // The port layer writes the same enable before every character it
        // sends: nothing changes then.
        if (!WriteIntEnable(value)) return;
      } else {
        WriteHolding(value, now);
      }
      UpdateIrq();
      return;
    }
    WriteOther(offset, value);
  }

  // The next time at which the chip changes by itself; UINT64_MAX if it
  // only waits for the line or the program.
  // Now 0 asks for the exact next event; otherwise the time a sleeping
  // program should look again, which lets a long stream's characters
  // be served a batch at a time.
  uint64_t NextEvent(uint64_t now) const;

  bool Paced() const { return paced_; }
  bool IrqLevel() const { return irqLevel_; }
  // Whether Advance may find work without a change reported by the line:
  // time moves on a paced line; an unpaced line may hold characters the
  // chip had no room for or could not take in a handler.  Otherwise the
  // line changes only by what the chip itself does, and a line that would
  // not take a finished character reports when it has room.
  bool HasWork(bool takeUnpaced) const {
    return paced_ || s_.txBlocked || (s_.rxDeferred && takeUnpaced && s_.rxCount < Depth());
  }
  // A finished character waits for the line to take it: the chip is looked
  // at on every access until it does, handler or not.
  bool TxBlocked() const { return s_.txBlocked; }
  bool LineChanged() { return wire_.TakeChanged(); }
  // No received character waits in the chip for the driver.
  bool ReceiveEmpty() const { return s_.rxCount == 0; }
  void NudgeLine() { wire_.Nudge(); }
  // The line holds characters the chip has not taken yet.
  bool RxDeferred() const { return s_.rxDeferred; }

 private:
  static constexpr int FifoDepth = 16;
  // The longest a sleeping program leaves a paced chip alone while it has
  // characters to move: at 115200 bps 46 characters a batch, which keeps a
  // stream's cost near 3 % of a core at each end.  The last characters of
  // a long block may leave up to a batch late.
  static constexpr uint64_t BatchNs = 4'000'000;
  // How long the transmitter or the receiver must have been busy without
  // a pause before its characters are served in batches: a short message,
  // a reply, and the start of every stream go at their exact times, so
  // that nobody waits a batch for an answer.
  static constexpr uint64_t StreamNs = 16'000'000;
  // Event, or a batch from Now when a stream has gone on since Since.
  static uint64_t InBatches(uint64_t event, bool streaming, uint64_t since, uint64_t now);

  struct State {
    uint16_t divisor = 1;
    uint8_t ier = 0, lcr = 0x03, mcr = 0, scr = 0;
    uint8_t msr = 0;      // inputs in bits 4-7, deltas in bits 0-3
    bool fifoOn = false;  // FCR bit 0 as last written
    // Worked out from the kind and fifoOn when the FIFO control changes.
    bool fifoWorks = false;
    uint8_t rxTrigger = 1;  // characters that raise the received-data interrupt
    uint8_t identBits = 0;  // the FIFO bits of the identification register
    uint8_t trigger = 1;    // receive FIFO trigger level
    // Receiver: each entry is the character with its conditions above it.
    uint16_t rx[FifoDepth] = {};
    uint8_t rxHead = 0, rxCount = 0, rxErrors = 0;  // entries with conditions
    uint8_t lsrErrors = 0;                          // OE PE FE BI waiting to be read from LSR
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
    bool rxStreaming = false;  // characters since rxStreamSince without a pause
    uint64_t rxStreamSince = 0;
    bool txStreaming = false;  // busy since txStreamSince without a break
    uint64_t txStreamSince = 0;
    bool thrIntPending = false;
    // What was last passed to the line, to pass on only changes.
    LineSettings applied;
    uint8_t appliedModem = 0;
    bool breakOn = false;
  };

  static constexpr uint8_t LsrDataReady = 0x01, LsrThre = 0x20, LsrTemt = 0x40, LsrFifoError = 0x80;
  static constexpr uint8_t IerRx = 0x01, IerThre = 0x02, IerLsr = 0x04, IerMsr = 0x08;
  static constexpr uint8_t McrDtr = 0x01, McrRts = 0x02, McrOut1 = 0x04, McrOut2 = 0x08, McrLoop = 0x10;
  static constexpr uint8_t IirModemStatus = 0x00, IirNone = 0x01, IirThre = 0x02, IirRxData = 0x04,
                           IirLineStatus = 0x06, IirRxTimeout = 0x0C;
  // The identification's FIFO bits: 11 working FIFOs, 10 the 16550's.
  static constexpr uint8_t IirFifoWorking = 0xC0, IirFifoBroken = 0x80;
  static constexpr uint8_t MsrDeltas = 0x0F;  // the four change bits
  static constexpr uint8_t LcrBreak = 0x40, LcrDlab = 0x80;

  bool FifoWorks() const { return s_.fifoWorks; }
  int Depth() const { return s_.fifoWorks ? FifoDepth : 1; }
  void FifoControlChanged();
  bool Loopback() const { return (s_.mcr & McrLoop) != 0; }
  // The bits of a character of the word length that line control sets.
  uint8_t DataMask() const { return static_cast<uint8_t>(0xFF >> (3 - (s_.lcr & 3))); }
  uint64_t CharTime() const { return charTime_; }
  void UpdateCharTime();
  LineSettings Settings() const;
  uint8_t ModemInputs() const;

  // Interrupt identification, highest priority first: line status,
  // received data (or the FIFO time-out), transmitter holding register
  // empty, modem status.
  uint8_t PendingId() const {
    if ((s_.ier & IerLsr) && s_.lsrErrors) return IirLineStatus;
    if (s_.ier & IerRx) {
      if (s_.rxCount >= s_.rxTrigger) return IirRxData;
      // With no character time, an unpaced line times out at once.
      if (s_.rxTimeout || (!paced_ && s_.rxCount && FifoWorks())) return IirRxTimeout;
    }
    if ((s_.ier & IerThre) && s_.thrIntPending) return IirThre;
    if ((s_.ier & IerMsr) && (s_.msr & MsrDeltas)) return IirModemStatus;
    return IirNone;
  }
  uint8_t LineStatus() const {
    uint8_t lsr = s_.lsrErrors;
    if (s_.rxCount) lsr |= LsrDataReady;
    if (s_.txCount == 0) lsr |= s_.tsrBusy ? LsrThre : LsrThre | LsrTemt;
    if (s_.rxErrors && FifoWorks()) lsr |= LsrFifoError;
    return lsr;
  }
  uint8_t ReadIdent() {
    const uint8_t id = pendingId_;
    if (id == IirThre) {
      s_.thrIntPending = false;  // reading the identification clears it
      UpdateIrq();
    }
    return id | s_.identBits;
  }
  uint8_t ReadOther(uint8_t offset);
  void WriteHolding(uint8_t value, uint64_t now);
  // Returns whether the enable changed.
  bool WriteIntEnable(uint8_t value) {
    value &= 0x0F;
    if (value == s_.ier) return false;
    // Enabling the holding-register interrupt while the register is
    // empty raises it at once; the port layer relies on this to get a
    // fresh interrupt for a condition still pending.
    if ((value & IerThre) && !(s_.ier & IerThre) && s_.txCount == 0) s_.thrIntPending = true;
    s_.ier = value;
    return true;
  }
  void WriteOther(uint8_t offset, uint8_t value);

  void PushRx(uint8_t ch, uint8_t conditions, uint64_t now);
  uint8_t PopRx(uint64_t now) {
    s_.rxActivity = now;
    s_.rxTimeout = false;
    if (s_.rxCount == 0) return s_.lastRx;
    const uint16_t entry = s_.rx[s_.rxHead];
    s_.rxHead = static_cast<uint8_t>((s_.rxHead + 1) % FifoDepth);
    s_.rxCount--;
    if (entry >> 8) s_.rxErrors--;
    if (s_.rxCount) s_.lsrErrors |= static_cast<uint8_t>(s_.rx[s_.rxHead] >> 8);
    s_.lastRx = static_cast<uint8_t>(entry);
    return s_.lastRx;
  }
  void ClearRx();
  void ClearTx();
  void LoadShifter(uint64_t freeAt);
  bool StepTransmitter(uint64_t now);
  bool TakeReceived(uint64_t now, bool takeUnpaced);
  bool FollowModemInputs();
  void PassSettings();
  void PassModemControl();
  void UpdateIrq() {
    pendingId_ = PendingId();
    // OUT2 enables the card's driver onto the bus interrupt line; loopback
    // forces OUT2 inactive at the pin.
    const bool level = (s_.mcr & (McrOut2 | McrLoop)) == McrOut2 && pendingId_ != IirNone;
    if (level != irqLevel_) {
      irqLevel_ = level;
      if (irq_) irq_(irqContext_, level);
    }
  }

  UartKind kind_;
  UartWire& wire_;
  bool paced_;
  uint64_t charTime_ = 0;
  IrqOutput irq_;
  void* irqContext_;
  bool irqLevel_ = false;
  // PendingId as of the last change: every change of the state is
  // followed by UpdateIrq, so the identification register reads this.
  uint8_t pendingId_ = IirNone;
  State s_;
};
