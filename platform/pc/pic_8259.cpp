/*
 * Models an interrupt controller as bytes with one bit per input. Acknowledge moves an input from
 * requested to in service, where it stays until an end-of-interrupt command or DismissUnexpected
 * clears it.
 */
#include "platform/pc/pic_8259.h"

Pic8259::Pic8259(uint8_t vectorBase, uint8_t mask) { Reset(vectorBase, mask); }

void Pic8259::Reset(uint8_t vectorBase, uint8_t mask) {
  vectorBase_ = vectorBase;
  imr_ = mask;
  irr_ = isr_ = inputs_ = 0;
  readIsr_ = false;
  initStep_ = 0;
}

uint8_t Pic8259::Read(uint8_t offset) const {
  if (offset & 1) return imr_;
  return readIsr_ ? isr_ : irr_;
}

void Pic8259::Write(uint8_t offset, uint8_t value) {
  if (offset & 1) {
    // During initialisation this port takes the sequence's bytes; only at step 0 does a write set
    // the mask.
    switch (initStep_) {
      case 2:
        // The low three bits make room for the input number: 0x0F gives base 0x08.
        vectorBase_ = value & 0xF8;
        initStep_ = needIcw3_ ? 3 : (needIcw4_ ? 4 : 0);
        return;
      case 3:
        initStep_ = needIcw4_ ? 4 : 0;
        return;
      case 4:
        initStep_ = 0;
        return;
      default:
        imr_ = value;  // OCW1
        return;
    }
  }
  if (value & 0x10) {
    // ICW1 starts initialisation: mask and requests cleared.
    imr_ = 0;
    isr_ = 0;
    irr_ = 0;
    readIsr_ = false;
    needIcw3_ = (value & 0x02) == 0;
    needIcw4_ = (value & 0x01) != 0;
    initStep_ = 2;
    return;
  }
  if (value & 0x08) {
    // OCW3: choose which register the command port reads.
    if (value & 0x02) readIsr_ = (value & 0x01) != 0;
    return;
  }
  // OCW2: the end-of-interrupt commands; rotation is not modelled.
  const uint8_t command = value >> 5;
  if (command == 1 || command == 5) {
    // Without a named input, the lowest-numbered one in service ends: 0x0A becomes 0x08.
    for (int level = 0; level < 8; level++) {
      if (isr_ & (1u << level)) {
        isr_ &= static_cast<uint8_t>(~(1u << level));
        break;
      }
    }
  } else if (command == 3 || command == 7) {
    // The low three bits name the input: 0x62 is command 3 for input 2.
    isr_ &= static_cast<uint8_t>(~(1u << (value & 7)));
  }
}

uint8_t Pic8259::Acknowledge(uint8_t input) {
  irr_ &= static_cast<uint8_t>(~(1u << input));
  isr_ |= static_cast<uint8_t>(1u << input);
  return input;
}

void Pic8259::DismissUnexpected(uint8_t input) {
  isr_ &= static_cast<uint8_t>(~(1u << input));
  imr_ |= static_cast<uint8_t>(1u << input);
}
