/*
 * Prepares the emulated machine for a test and reaches its UART registers by plain port input and
 * output. A reset closes open ports, resets the machine, connects the four line ends and then
 * starts the port layer. The divisor and sending helpers bypass that layer, while ServeUntilFor
 * polls the machine until a condition holds.
 */
#include "emulated_pc.h"

#include <chrono>

#include "platform/lines/pair_line.h"
#include "platform/pc/cpu.h"
#include "platform/pc/idle.h"
#include "platform/pc/io_ports.h"
#include "platform/pc/machine.h"
#include "port/open_port_table.h"
#include "ring_port.h"

void ResetPcWithCables() {
  CloseAllOpenPorts();  // what an earlier case left open
  PcResetMachine();
  auto [com1, com2] = MakeLinePair(false);
  PcSetComHostLine(0, std::move(com1));
  PcSetComHostLine(1, std::move(com2));
  auto [com3, com4] = MakeLinePair(false);
  PcSetComHostLine(2, std::move(com3));
  PcSetComHostLine(3, std::move(com4));
  ResetPortLayer();
}

uint16_t ReadDivisor(uint16_t Base) {
  bool wereEnabled = SaveFlagsAndDisable();
  uint8_t lineControl = PortIn(Base + 3);
  // Bit 7 of the line control register turns Base and Base + 1 into the divisor latch. The saved
  // value goes back before interrupts are restored, or a handler would reach the divisor instead
  // of the data register.
  PortOut(Base + 3, lineControl | 0x80);
  uint16_t divisor = static_cast<uint16_t>(PortIn(Base) | (PortIn(Base + 1) << 8));
  PortOut(Base + 3, lineControl);
  RestoreFlags(wereEnabled);
  return divisor;
}

void WriteDivisor(uint16_t Base, uint16_t Divisor) {
  bool wereEnabled = SaveFlagsAndDisable();
  uint8_t lineControl = PortIn(Base + 3);
  PortOut(Base + 3, lineControl | 0x80);
  PortOut(Base, static_cast<uint8_t>(Divisor & 0xFF));
  PortOut(Base + 1, static_cast<uint8_t>(Divisor >> 8));
  PortOut(Base + 3, lineControl);
  RestoreFlags(wereEnabled);
}

bool ServeUntilFor(bool (*done)(void*), void* context) {
  auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The condition is tested before the clock, so one that already holds succeeds without a poll.
  while (!done(context)) {
    if (std::chrono::steady_clock::now() > limit) return false;
    PcIdlePoll();
  }
  return true;
}

void SendPolled(uint16_t Base, const std::string& Bytes) {
  for (char c : Bytes) {
    // Bit 5 of the line status says the transmitter can take another byte; writing earlier could
    // overwrite one. This wait has no time limit.
    while ((PortIn(Base + 5) & 0x20) == 0) {
    }
    PortOut(Base, static_cast<uint8_t>(c));
  }
}
