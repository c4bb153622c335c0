#include "platform/pc/uart_16550.h"

#include <algorithm>

namespace {

constexpr uint8_t TriggerLevels[4] = {1, 4, 8, 14};

}  // namespace

Uart16550::Uart16550(UartKind kind, UartWire& wire, IrqOutput irq, void* irqContext)
    : kind_(kind), wire_(wire), paced_(wire.Paced()), irq_(irq), irqContext_(irqContext) {
  Reset(1, 0x03, 0);
}

void Uart16550::Reset(uint16_t divisor, uint8_t lineControl, uint8_t modemControl) {
  s_ = State{};
  s_.divisor = divisor;
  s_.lcr = lineControl & 0x3F;
  s_.mcr = modemControl & 0x1F;
  UpdateCharTime();
  s_.applied = Settings();
  s_.appliedModem = s_.mcr & (McrDtr | McrRts);
  s_.msr = ModemInputs();
  UpdateIrq();
}

void Uart16550::FifoControlChanged() {
  s_.fifoWorks = kind_ == UartKind::Uart16550A && s_.fifoOn;
  s_.rxTrigger = s_.fifoWorks ? s_.trigger : 1;
  // clang-format off
  s_.identBits = !s_.fifoOn ? 0 : kind_ == UartKind::Uart16550A ? IirFifoWorking : kind_ == UartKind::Uart16550 ? IirFifoBroken : 0;
  // clang-format on
}

void Uart16550::UpdateCharTime() {
  charTime_ = 0;
  if (!paced_) return;
  const unsigned data = 5 + (s_.lcr & 3);
  const unsigned parity = (s_.lcr & 0x08) ? 1 : 0;
  // Half bits, for the one and a half stop bits of 5-bit characters.
  const unsigned stopHalves = (s_.lcr & 0x04) ? (data == 5 ? 3 : 4) : 2;
  const unsigned halves = 2 * (1 + data + parity) + stopHalves;
  const uint64_t divisor = s_.divisor ? s_.divisor : 65536;
  charTime_ = halves * divisor * 1'000'000'000ull / (2ull * wire_.ClockBps());
}

LineSettings Uart16550::Settings() const {
  LineSettings settings;
  const uint32_t divisor = s_.divisor ? s_.divisor : 65536;
  settings.Bps = wire_.ClockBps() / divisor;
  settings.DataBits = 5 + (s_.lcr & 3);
  settings.StopBits = (s_.lcr & 0x04) ? 2 : 1;
  static constexpr uint8_t ParityOf[8] = {0, 1, 0, 2, 0, 3, 0, 4};
  settings.Parity = ParityOf[(s_.lcr >> 3) & 7];
  return settings;
}

uint8_t Uart16550::ModemInputs() const {
  if (!Loopback()) return wire_.ModemStatus() & 0xF0;
  // Loopback ties the modem outputs to the inputs inside the chip.
  uint8_t in = 0;
  if (s_.mcr & McrRts) in |= LineCts;
  if (s_.mcr & McrDtr) in |= LineDsr;
  if (s_.mcr & McrOut1) in |= LineRi;
  if (s_.mcr & McrOut2) in |= LineDcd;
  return in;
}

// Every received character passes here: inlined into the loops that take
// them from the line, so that a FIFO's worth costs no calls.
[[gnu::always_inline]] inline void Uart16550::PushRx(uint8_t ch, uint8_t conditions, uint64_t now) {
  if (conditions & RxOverrun) s_.lsrErrors |= 0x02;
  conditions &= RxParity | RxFraming | RxBreak;
  if (s_.rxCount >= Depth()) {
    s_.lsrErrors |= 0x02;  // only loopback can get here: the character is lost
    return;
  }
  s_.rx[(s_.rxHead + s_.rxCount) % FifoDepth] = static_cast<uint16_t>((ch & DataMask()) | (conditions << 8));
  if (conditions) s_.rxErrors++;
  // The conditions of the character at the top show in the line status.
  if (s_.rxCount == 0) s_.lsrErrors |= conditions;
  s_.rxCount++;
  s_.rxActivity = now;
  s_.rxTimeout = false;
  if (!s_.rxStreaming) {
    s_.rxStreaming = true;
    s_.rxStreamSince = now;
  }
}

void Uart16550::ClearRx() {
  s_.rxHead = s_.rxCount = s_.rxErrors = 0;
  s_.rxTimeout = false;
}

void Uart16550::ClearTx() {
  if (s_.txCount) s_.thrIntPending = true;
  s_.txCount = 0;
}

void Uart16550::LoadShifter(uint64_t freeAt) {
  if (s_.tsrBusy || s_.txCount == 0) return;
  s_.tsr = s_.tx[s_.txHead];
  // A character starts when the shifter is free and the character is
  // there, so characters written ahead go out back to back.
  const uint64_t start = std::max(freeAt, s_.txWritten[s_.txHead]);
  s_.txHead = static_cast<uint8_t>((s_.txHead + 1) % FifoDepth);
  s_.txCount--;
  s_.tsrBusy = true;
  s_.tsrDone = start + CharTime();
  if (!s_.txStreaming) {
    s_.txStreaming = true;
    s_.txStreamSince = start;
  }
  if (s_.txCount == 0) s_.thrIntPending = true;
}

bool Uart16550::StepTransmitter(uint64_t now) {
  bool changed = false;
  while (s_.tsrBusy && now >= s_.tsrDone) {
    if (Loopback()) {
      PushRx(s_.tsr & DataMask(), 0, s_.tsrDone);
    } else {
      if (!wire_.CanSend()) {
        // The line takes no more for now: the character leaves when it
        // does, and the next one starts from then.
        s_.txBlocked = true;
        break;
      }
      // During a break the line is held spacing: the character is not seen.
      if (!(s_.lcr & LcrBreak)) wire_.Send(s_.tsr & DataMask());
    }
    const uint64_t freeAt = s_.txBlocked ? now : s_.tsrDone;
    s_.txBlocked = false;
    s_.tsrBusy = false;
    changed = true;
    LoadShifter(freeAt);
    if (!s_.tsrBusy) s_.txStreaming = false;
  }
  return changed;
}

bool Uart16550::TakeReceived(uint64_t now, bool takeUnpaced) {
  if (Loopback()) return false;
  bool changed = false;
  if (paced_) {
    const uint64_t charTime = CharTime();
    uint8_t ch, conditions;
    if (!wire_.HasReceived()) {
      s_.rxNext = std::max(s_.rxNext, now);
      return false;
    }
    // Time in which the chip was not looked at, or had no room, counts for
    // at most a FIFO of characters and the one behind them on the line.
    const uint64_t bank = charTime * (Depth() + 1);
    if (now > bank && s_.rxNext < now - bank) s_.rxNext = now - bank;
    while (s_.rxCount < Depth() && s_.rxNext + charTime <= now && wire_.Receive(ch, conditions)) {
      s_.rxNext += charTime;
      PushRx(ch, conditions, s_.rxNext);
      changed = true;
    }
  } else if (takeUnpaced) {
    uint16_t entries[FifoDepth];
    const int count = s_.rxCount < Depth() ? wire_.ReceiveMany(entries, Depth() - s_.rxCount) : 0;
    for (int i = 0; i < count; i++) {
      PushRx(static_cast<uint8_t>(entries[i]), static_cast<uint8_t>(entries[i] >> 8), now);
    }
    changed = count > 0;
    // A full receiver leaves the rest on the line for when it has room.
    s_.rxDeferred = s_.rxCount == Depth() && wire_.HasReceived();
  } else {
    s_.rxDeferred = wire_.HasReceived();
  }
  return changed;
}

bool Uart16550::FollowModemInputs() {
  const uint8_t in = ModemInputs();
  const uint8_t old = s_.msr & 0xF0;
  if (in == old) return false;
  uint8_t delta = 0;
  if ((in ^ old) & LineCts) delta |= 0x01;
  if ((in ^ old) & LineDsr) delta |= 0x02;
  if ((old & LineRi) && !(in & LineRi)) delta |= 0x04;  // trailing edge only
  if ((in ^ old) & LineDcd) delta |= 0x08;
  s_.msr = static_cast<uint8_t>(in | (s_.msr & MsrDeltas) | delta);
  return true;
}

bool Uart16550::Advance(uint64_t now, bool takeUnpaced, bool lineChanged) {
  bool changed = lineChanged && FollowModemInputs();
  if (s_.tsrBusy) changed |= StepTransmitter(now);
  changed |= TakeReceived(now, takeUnpaced);
  if (paced_ && s_.rxCount && !s_.rxTimeout && FifoWorks() && now >= s_.rxActivity + 4 * charTime_) {
    s_.rxTimeout = true;
    changed = true;
  }
  // Four character times with nothing more: the stream paused.
  if (s_.rxStreaming && now >= s_.rxActivity + 4 * charTime_ && (Loopback() || !wire_.HasReceived()))
    s_.rxStreaming = false;
  if (changed) UpdateIrq();
  return changed;
}

void Uart16550::FlushTransmitter() {
  while (s_.tsrBusy) {
    if (!Loopback() && !(s_.lcr & LcrBreak) && wire_.CanSend()) wire_.Send(s_.tsr & DataMask());
    s_.tsrBusy = false;
    LoadShifter(s_.tsrDone);
  }
  s_.txBlocked = false;
  s_.txStreaming = false;
  UpdateIrq();
}

// When the chip must next be looked at: when the driver could see a
// change (an interrupt condition, the transmitter going empty) or a
// character has to leave.  With the FIFOs working, characters move in and
// out between those moments without a look; in a long stream a sleeping
// program looks once a batch, and the catch-up after the sleep serves each
// event at its own time.
uint64_t Uart16550::NextEvent(uint64_t now) const {
  if (!paced_) return UINT64_MAX;
  uint64_t next = UINT64_MAX;
  const uint64_t charTime = CharTime();
  if (s_.tsrBusy) {
    next = s_.tsrDone;
    // The holding register empties as the last character queued moves
    // into the shift register.
    if (FifoWorks() && s_.txCount > 0) next = std::min(s_.tsrDone + (s_.txCount - 1) * charTime, s_.tsrDone + BatchNs);
    next = InBatches(next, s_.txStreaming, s_.txStreamSince, now);
  }
  uint64_t nextRx = UINT64_MAX;
  if (!Loopback() && s_.rxCount < Depth() && wire_.HasReceived()) {
    // The received-data interrupt comes at the trigger level; fewer
    // characters than that end in the time-out below.
    const uint64_t needed = s_.rxCount < s_.rxTrigger ? s_.rxTrigger - s_.rxCount : 1;
    nextRx = s_.rxNext + std::max(charTime, std::min(needed * charTime, BatchNs));
  }
  if (FifoWorks() && s_.rxCount && !s_.rxTimeout) nextRx = std::min(nextRx, s_.rxActivity + 4 * charTime);
  if (nextRx != UINT64_MAX) nextRx = InBatches(nextRx, s_.rxStreaming, s_.rxStreamSince, now);
  return std::min(next, nextRx);
}

uint64_t Uart16550::InBatches(uint64_t event, bool streaming, uint64_t since, uint64_t now) {
  if (now == 0 || !streaming || now < since + StreamNs) return event;
  return std::max(event, now + BatchNs);
}

// The divisor latch, and the registers a driver sets up once.
uint8_t Uart16550::ReadOther(uint8_t offset) {
  switch (offset & 7) {
    case 0:
      return static_cast<uint8_t>(s_.divisor);
    case 1:
      return static_cast<uint8_t>(s_.divisor >> 8);
    case 3:
      return s_.lcr;
    case 4:
      return s_.mcr;
    case 6: {
      FollowModemInputs();
      const uint8_t value = s_.msr;
      s_.msr &= 0xF0;
      UpdateIrq();
      return value;
    }
    case 7:
      // The 8250B has no scratch register: the bus floats high.
      return kind_ == UartKind::Uart8250B ? 0xFF : s_.scr;
  }
  return 0xFF;
}

void Uart16550::WriteHolding(uint8_t value, uint64_t now) {
  // On an unpaced line a character written to an idle transmitter has
  // left before the write ends.
  if (!paced_ && s_.txCount == 0 && !s_.tsrBusy && !Loopback() && !(s_.lcr & LcrBreak) &&
      wire_.TrySend(value & DataMask())) {
    s_.thrIntPending = true;
    return;
  }
  // A full holding register or FIFO loses the character, as on the chip.
  if (s_.txCount < Depth()) {
    const int at = (s_.txHead + s_.txCount) % FifoDepth;
    s_.tx[at] = value;
    s_.txWritten[at] = now;
    s_.txCount++;
  }
  s_.thrIntPending = false;
  LoadShifter(now);
  StepTransmitter(now);
}

void Uart16550::WriteOther(uint8_t offset, uint8_t value) {
  switch (offset & 7) {
    case 0:
      s_.divisor = static_cast<uint16_t>((s_.divisor & 0xFF00) | value);
      UpdateCharTime();
      break;
    case 1:
      s_.divisor = static_cast<uint16_t>((s_.divisor & 0x00FF) | (value << 8));
      UpdateCharTime();
      break;
    case 2:
      if (kind_ == UartKind::Uart16550A) {
        // The chip empties both FIFOs when they are switched on or off.
        // Here what they hold is kept: the port layer switches them while
        // it identifies the UART at open, and a character the line already
        // held for the program (a peer that spoke first) must not be lost.
        const bool on = (value & 0x01) != 0;
        s_.fifoOn = on;
        if (on) {
          if (value & 0x02) ClearRx();
          if (value & 0x04) ClearTx();
          s_.trigger = TriggerLevels[value >> 6];
        }
      } else if (kind_ == UartKind::Uart16550) {
        s_.fifoOn = (value & 0x01) != 0;
      }
      FifoControlChanged();
      break;
    case 3: {
      const bool breakOn = (value & LcrBreak) != 0;
      s_.lcr = value;
      UpdateCharTime();
      if (breakOn != s_.breakOn && !Loopback()) wire_.SetBreak(breakOn);
      s_.breakOn = breakOn;
      if (!(value & LcrDlab)) PassSettings();
      break;
    }
    case 4:
      s_.mcr = value & 0x1F;
      PassModemControl();
      FollowModemInputs();
      break;
    case 5:
    case 6:
      break;  // status registers: writes reach nothing
    case 7:
      s_.scr = value;
      break;
  }
  UpdateIrq();
}

void Uart16550::PassSettings() {
  const LineSettings settings = Settings();
  if (settings == s_.applied) return;
  s_.applied = settings;
  wire_.ApplySettings(settings);
}

void Uart16550::PassModemControl() {
  // In loopback the outputs to the line are held inactive.
  const uint8_t lines = Loopback() ? 0 : (s_.mcr & (McrDtr | McrRts));
  if (lines == s_.appliedModem) return;
  s_.appliedModem = lines;
  wire_.SetModemControl(lines & McrDtr, lines & McrRts);
}
