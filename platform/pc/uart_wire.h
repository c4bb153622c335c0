#pragma once
// What a UART sees of the line behind it: characters in and out, the
// line settings it programs, the modem-control outputs, break, and the
// modem-status inputs.  The chip model knows nothing else of its host.

#include <atomic>
#include <cstdint>

struct LineSettings {
  uint32_t Bps = 115200;
  uint8_t DataBits = 8;  // 5 to 8
  uint8_t Parity = 0;    // 0 None, 1 Odd, 2 Even, 3 Mark, 4 Space
  uint8_t StopBits = 1;  // 1 or 2
  bool operator==(const LineSettings&) const = default;
};

// Conditions that come back with a received character, at their line
// status register positions.
constexpr uint8_t RxOverrun = 0x02;  // characters were lost before this one
constexpr uint8_t RxParity = 0x04;
constexpr uint8_t RxFraming = 0x08;
constexpr uint8_t RxBreak = 0x10;

// Modem-status inputs, at their modem status register positions.
constexpr uint8_t LineCts = 0x10;
constexpr uint8_t LineDsr = 0x20;
constexpr uint8_t LineRi = 0x40;
constexpr uint8_t LineDcd = 0x80;

// Set whenever any line marks a change, so that the machine's look at its
// UARTs after every port access costs one load while no line has news.
// The line threads write it: it has a cache line to itself.
struct alignas(64) WireChangeFlag {
  std::atomic<bool> Any{true};
};
extern WireChangeFlag WireChanges;

class UartWire {
 public:
  virtual ~UartWire() = default;

  // Whether the model must pace characters at the programmed rate (a
  // virtual line); a real serial device paces itself, and an unpaced
  // virtual line moves characters as fast as both ends take them.
  virtual bool Paced() const = 0;
  // The rate that divisor 1 gives: the UART's clock divided by 16.
  virtual uint32_t ClockBps() const = 0;

  virtual bool HasReceived() = 0;
  // Takes the next received character with its conditions; false if none.
  virtual bool Receive(uint8_t& ch, uint8_t& conditions) = 0;
  // Takes up to Max received characters at once, each with its conditions
  // in the high byte; returns how many.  An unpaced line fills a FIFO so.
  virtual int ReceiveMany(uint16_t* entries, int max) {
    int count = 0;
    uint8_t ch, conditions;
    while (count < max && Receive(ch, conditions)) entries[count++] = static_cast<uint16_t>(ch | conditions << 8);
    return count;
  }
  virtual bool CanSend() = 0;
  virtual void Send(uint8_t ch) = 0;
  // CanSend and, if so, Send: an unpaced line's every character, in one
  // call.
  virtual bool TrySend(uint8_t ch) {
    if (!CanSend()) return false;
    Send(ch);
    return true;
  }

  virtual void ApplySettings(const LineSettings& settings) = 0;
  virtual void SetModemControl(bool dtr, bool rts) = 0;
  virtual void SetBreak(bool on) = 0;
  // CTS, DSR, RI and DCD as they are now.
  virtual uint8_t ModemStatus() const = 0;
  // The program is waiting: output the line keeps back for a batch may go.
  virtual void Nudge() {}

  // Set by the line whenever something arrives, room is made or a modem
  // input moves; the chip looks at its line again only then.
  bool TakeChanged() {
    return changed_.load(std::memory_order_relaxed) && changed_.exchange(false, std::memory_order_acquire);
  }

 protected:
  void MarkChanged() {
    // Written only when it changes: the chip reads it on every access.
    // This line's flag first: the machine takes the shared one down
    // before it looks at the lines' own.
    if (!changed_.load(std::memory_order_relaxed)) changed_.store(true, std::memory_order_seq_cst);
    if (!WireChanges.Any.load(std::memory_order_relaxed)) WireChanges.Any.store(true, std::memory_order_seq_cst);
  }

 private:
  std::atomic<bool> changed_{true};
};
