#pragma once
// A small interrupt-driven serial driver over the emulated PC, for tests
// and benchmarks of the models: it programs a UART through its registers,
// installs a handler that moves bytes between the UART and two rings the
// way the port layer does (identification loop, FIFO drain, end of
// interrupt, interrupt-enable toggle), and queues and takes bytes with
// interrupts disabled around the output ring.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/pc/cpu.h"
#include "platform/pc/io_ports.h"
#include "platform/pc/machine.h"
#include "platform/pc/vectors.h"

struct TestPort {
  uint16_t base = 0;
  uint8_t irq = 0;
  std::vector<uint8_t> in, out;
  std::size_t inHead = 0, inTail = 0, inCount = 0;
  std::size_t outHead = 0, outTail = 0, outCount = 0;
  bool txIdle = true;
  uint32_t overflows = 0;
  uint8_t lineStatus = 0;
  uint32_t interrupts = 0;
  bool inHandler = false;
  bool reentered = false;
};

inline TestPort* TestPorts[2] = {nullptr, nullptr};

inline void TestTransmitNext(TestPort& p) {
  PortOut(p.base + 1, 0x0F);
  p.txIdle = false;
  while (!(PortIn(p.base + 5) & 0x20)) {
  }
  PortOut(p.base, p.out[p.outTail]);
  p.outTail = (p.outTail + 1) % p.out.size();
  p.outCount--;
}

template <int Slot>
void TestIsr() {
  TestPort& p = *TestPorts[Slot];
  if (p.inHandler) p.reentered = true;
  p.inHandler = true;
  p.interrupts++;
  uint8_t iir = PortIn(p.base + 2);
  while (!(iir & 1)) {
    switch (iir & 0x06) {
      case 0x00:
        PortIn(p.base + 6);
        break;
      case 0x02:
        p.txIdle = true;
        p.lineStatus |= PortIn(p.base + 5);
        if (p.outCount) {
          TestTransmitNext(p);
        } else {
          PortOut(p.base + 1, 0x0D);
        }
        break;
      case 0x04:
        for (;;) {
          const uint8_t ch = PortIn(p.base);
          if (p.inCount < p.in.size()) {
            p.in[p.inHead] = ch;
            p.inHead = (p.inHead + 1) % p.in.size();
            p.inCount++;
          } else {
            p.overflows++;
            break;
          }
          if (!(iir & 0xC0)) break;
          const uint8_t lsr = PortIn(p.base + 5);
          p.lineStatus |= lsr;
          if (!(lsr & 1)) break;
        }
        break;
      case 0x06:
        p.lineStatus |= PortIn(p.base + 5);
        break;
    }
    iir = PortIn(p.base + 2);
  }
  PortOut(0x20, 0x20);
  const uint8_t ier = PortIn(p.base + 1);
  PortOut(p.base + 1, 0);
  PortOut(p.base + 1, ier);
  p.inHandler = false;
}

// Opens COM ComIndex on slot Slot (0 or 1): rate divisor, 8N1, FIFOs with
// trigger 8 when Fifo, DTR, RTS and OUT2 on, interrupts unmasked.
inline void OpenTestPort(TestPort& p, int slot, uint8_t comIndex, uint16_t divisor, bool fifo,
                         std::size_t ringSize = 4096) {
  static constexpr uint8_t Irqs[4] = {4, 3, 4, 3};
  p = TestPort{};
  p.base = PcComBase(comIndex);
  p.irq = Irqs[comIndex];
  p.in.assign(ringSize, 0);
  p.out.assign(ringSize, 0);
  TestPorts[slot] = &p;
  SetIntVec(static_cast<uint8_t>(0x08 + p.irq), slot == 0 ? TestIsr<0> : TestIsr<1>);
  const bool was = SaveFlagsAndDisable();
  PortOut(p.base + 3, 0x80);
  PortOut(p.base + 0, static_cast<uint8_t>(divisor));
  PortOut(p.base + 1, static_cast<uint8_t>(divisor >> 8));
  PortOut(p.base + 3, 0x03);
  PortOut(p.base + 2, fifo ? 0x81 : 0x00);
  PortOut(p.base + 4, 0x0B);
  PortOut(p.base + 1, 0x00);
  PortOut(p.base + 1, 0x0D);
  PortIn(p.base + 5);
  PortIn(p.base + 6);
  PortIn(p.base + 0);
  PortIn(p.base + 2);
  PortOut(0x21, static_cast<uint8_t>(PortIn(0x21) & ~(1u << p.irq)));
  RestoreFlags(was);
}

inline void CloseTestPort(TestPort& p) {
  PortOut(p.base + 1, 0);
  PortOut(p.base + 4, 0);
  PortOut(0x21, PortIn(0x21) | (1u << p.irq));
}

// Queues as many of Count bytes as fit; returns how many.
inline std::size_t TestPut(TestPort& p, const uint8_t* data, std::size_t count) {
  const bool was = SaveFlagsAndDisable();
  std::size_t n = 0;
  while (n < count && p.outCount < p.out.size()) {
    p.out[p.outHead] = data[n++];
    p.outHead = (p.outHead + 1) % p.out.size();
    p.outCount++;
  }
  if (n && p.txIdle) TestTransmitNext(p);
  RestoreFlags(was);
  return n;
}

// Takes up to Count received bytes; returns how many.
inline std::size_t TestGet(TestPort& p, uint8_t* data, std::size_t count) {
  const bool was = SaveFlagsAndDisable();
  std::size_t n = 0;
  while (n < count && p.inCount) {
    data[n++] = p.in[p.inTail];
    p.inTail = (p.inTail + 1) % p.in.size();
    p.inCount--;
  }
  RestoreFlags(was);
  return n;
}
