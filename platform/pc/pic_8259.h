#pragma once
// One 8259A programmable interrupt controller, as the PC's BIOS leaves it:
// edge-triggered inputs, fully nested priorities (input 0 highest), normal
// end of interrupt.  A request is latched on a rising edge and withdrawn
// if its input falls before it is acknowledged; acknowledging moves it to
// in-service, which holds off that input and every lower one until an end
// of interrupt clears it.  Two of them are cascaded by the machine, the
// slave's output on the master's input 2.

#include <cstdint>

class Pic8259 {
 public:
  explicit Pic8259(uint8_t vectorBase, uint8_t mask);

  void Reset(uint8_t vectorBase, uint8_t mask);

  // OCW2, the specific end of interrupt: the input it ends in the low three
  // bits.
  static constexpr uint8_t SpecificEoi = 0x60;

  // Offset 0 is the command port (0x20/0xA0), 1 the data port (0x21/0xA1).
  uint8_t Read(uint8_t offset) const;
  void Write(uint8_t offset, uint8_t value);

  // Called on every change of a UART's interrupt output.
  void SetInput(uint8_t input, bool level) {
    const uint8_t bit = static_cast<uint8_t>(1u << input);
    if (level == ((inputs_ & bit) != 0)) return;
    if (level) {
      inputs_ |= bit;
      irr_ |= bit;
    } else {
      inputs_ &= static_cast<uint8_t>(~bit);
      irr_ &= static_cast<uint8_t>(~bit);
    }
  }

  // The controller's output: an unmasked request above everything in
  // service.  Returns the input, or -1.
  int Pending() const {
    const unsigned requests = irr_ & ~imr_ & 0xFFu;
    if (!requests) return -1;
    // The highest priority among requests and services: a service there
    // holds the request off.
    const int level = __builtin_ctz(requests | isr_);
    return (isr_ >> level) & 1 ? -1 : level;
  }
  // The CPU's acknowledge: the request becomes in-service.  Returns the
  // input acknowledged; the caller adds VectorBase.
  uint8_t Acknowledge(uint8_t input);

  // End of interrupt for Input without being told, as the BIOS's handler
  // for an unused vector does; it also masks the input.
  void DismissUnexpected(uint8_t input);

  uint8_t VectorBase() const { return vectorBase_; }
  uint8_t Irr() const { return irr_; }
  uint8_t Isr() const { return isr_; }
  uint8_t Imr() const { return imr_; }

 private:
  uint8_t vectorBase_;
  uint8_t imr_ = 0xFF, irr_ = 0, isr_ = 0, inputs_ = 0;
  bool readIsr_ = false;
  int initStep_ = 0;  // 0: not initialising; 2, 3, 4: next ICW expected
  bool needIcw3_ = false, needIcw4_ = false;
};
