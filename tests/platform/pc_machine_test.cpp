// The emulated PC as the serial layer sees it: the port space, the UART
// kinds at their addresses, the BIOS items, the vector table and the rules
// for delivering interrupts.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/lines/pair_line.h"
#include "platform/pc/bios.h"
#include "platform/pc/cpu.h"
#include "platform/pc/idle.h"
#include "platform/pc/io_ports.h"
#include "platform/pc/machine.h"
#include "platform/pc/tick_count.h"
#include "platform/pc/vectors.h"

namespace {

// Drives the emulated PC through port accesses, BIOS calls and interrupt vectors, and checks what
// a serial driver would observe. The machine is one shared global state, so the fixture resets it
// before and after each test. UART tests attach a host line first, because a COM port without a
// working line leaves its addresses unclaimed. Interrupt tests put a plain function into vector
// 0x0C, open the controller's mask and OUT2, and count calls in globals, since a vector handler
// takes no arguments. The last tests check how waiting and sleeping interact with the clock,
// arriving characters and interrupts.
class PcMachine : public ::testing::Test {
 protected:
  void SetUp() override { PcResetMachine(); }
  void TearDown() override { PcResetMachine(); }

  // COM1 and COM2 joined by an unpaced null-modem pair.
  void JoinCom1AndCom2() {
    auto [one, two] = MakeLinePair(false);
    PcSetComHostLine(0, std::move(one));
    PcSetComHostLine(1, std::move(two));
  }
};

// The port layer's presence test.
bool Present(uint16_t base) {
  // These bits read as zero on a UART, in the interrupt enable, identification and modem control
  // registers. An unclaimed address reads 0xFF, so 0xFF & 0xF0 already rejects it.
  if ((PortIn(base + 1) & 0xF0) || (PortIn(base + 2) & 0x30) || (PortIn(base + 4) & 0xE0)) return false;
  const uint8_t ier = PortIn(base + 1);
  // The zero proves that the register can be written. The saved value goes back afterwards, so a
  // probe leaves the interrupt enables as they were.
  PortOut(base + 1, 0);
  const bool writable = PortIn(base + 1) == 0;
  PortOut(base + 1, ier);
  return writable;
}

TEST_F(PcMachine, UnclaimedAddressesReadAllOnes) {
  PortOut(0x300, 0x12);
  EXPECT_EQ(PortIn(0x300), 0xFF);
  EXPECT_EQ(PortIn(0x3220), 0xFF) << "no Micro Channel COM3 on an ordinary PC";
}

TEST_F(PcMachine, PortWithoutAWorkingLineHasNoUart) {
  PcSetComLine(0, "");
  EXPECT_EQ(PortIn(0x3F9), 0xFF);
  EXPECT_FALSE(Present(0x3F8));
  // The call accepts a well-formed path even when it cannot be opened; the failure shows only in
  // the missing UART. A malformed address is refused by the call itself.
  ASSERT_TRUE(PcSetComLine(1, "/nonexistent/ttyKX9"));
  EXPECT_FALSE(Present(0x2F8));
  ASSERT_TRUE(PcSetComLine(2, "/dev/null"));
  EXPECT_FALSE(Present(0x3E8)) << "a file that is not a terminal is no serial line";
  EXPECT_FALSE(PcSetComLine(3, "tcp:nohost")) << "a malformed address changes nothing";
}

// What tells the chips apart: whether register 7 keeps a written byte, and what the top two
// identification bits show once the FIFO is switched on.
struct KindCase {
  UartKind kind;
  bool scratchKeeps;
  uint8_t fifoBits;
};

class PcUartKinds : public PcMachine, public ::testing::WithParamInterface<KindCase> {};

TEST_P(PcUartKinds, IdentifyThemselvesAsTheirChips) {
  JoinCom1AndCom2();
  PcSetUartKind(0, GetParam().kind);
  EXPECT_TRUE(Present(0x3F8));
  PortOut(0x3FF, 0xF0);
  // Comparing the result with the flag tests both outcomes: the 8250B must not return 0xF0, the
  // others must.
  EXPECT_EQ(PortIn(0x3FF) == 0xF0, GetParam().scratchKeeps);
  const uint8_t before = PortIn(0x3FA);
  EXPECT_EQ(before & 0xC0, GetParam().kind == UartKind::Uart16550A ? 0xC0 : 0)
      << "the BIOS leaves only a working FIFO on";
  // Switching the FIFO off first makes the bits read below the result of the 0xC1 write alone, not
  // of the state left by the BIOS.
  PortOut(0x3FA, 0x00);
  EXPECT_EQ(PortIn(0x3FA) & 0xC0, 0);
  PortOut(0x3FA, 0xC1);
  EXPECT_EQ(PortIn(0x3FA) & 0xC0, GetParam().fifoBits);
  PortOut(0x3FA, 0x01);
  PortOut(0x3FA, 0x00);
  EXPECT_EQ(PortIn(0x3FA) & 0xC0, 0);
}

INSTANTIATE_TEST_SUITE_P(Chips, PcUartKinds,
                         ::testing::Values(KindCase{UartKind::Uart8250B, false, 0x00},
                                           KindCase{UartKind::Uart16450, true, 0x00},
                                           KindCase{UartKind::Uart16550, true, 0x80},
                                           KindCase{UartKind::Uart16550A, true, 0xC0}));

TEST_F(PcMachine, LineWithoutSettingsStartsAt115200EightNoneOne) {
  JoinCom1AndCom2();
  EXPECT_EQ(PortIn(0x3FB), 0x03);
  // 0x83 is 8N1 (0x03) plus the divisor latch bit (0x80). While that bit is set, 0x3F8 and 0x3F9
  // hold the divisor's low and high bytes, here 1 and 0, and 115200 / 1 gives the rate. Clearing
  // it brings back the data and interrupt enable registers.
  PortOut(0x3FB, 0x83);
  EXPECT_EQ(PortIn(0x3F8), 1);
  EXPECT_EQ(PortIn(0x3F9), 0);
  PortOut(0x3FB, 0x03);
}

TEST_F(PcMachine, MicroChannelMachineMovesCom3AndCom4) {
  uint8_t model = 0, submodel = 0;
  EXPECT_EQ(BiosModelByte(), 0xFC);
  ASSERT_TRUE(BiosSystemConfig(model, submodel));
  EXPECT_EQ(model, 0xFC);
  EXPECT_LT(submodel, 3) << "an ordinary AT-class machine";
  EXPECT_EQ(PcComBase(2), 0x3E8);

  PcSetMicroChannel(true);
  ASSERT_TRUE(BiosSystemConfig(model, submodel));
  EXPECT_GE(submodel, 3);
  EXPECT_EQ(PcComBase(2), 0x3220);
  EXPECT_EQ(PcComBase(3), 0x3228);
  auto [one, two] = MakeLinePair(false);
  PcSetComHostLine(2, std::move(one));
  EXPECT_TRUE(Present(0x3220));
  // COM3's ordinary address must be empty now, even with a line attached to COM3.
  EXPECT_EQ(PortIn(0x3E9), 0xFF);
}

void Nothing() {}

TEST_F(PcMachine, VectorsHoldTheHandlersSetIntoThem) {
  EXPECT_EQ(GetIntVec(0x0C), nullptr);
  SetIntVec(0x0C, Nothing);
  EXPECT_EQ(GetIntVec(0x0C), &Nothing);
  SetIntVec(0x0C, nullptr);
  EXPECT_EQ(GetIntVec(0x0C), nullptr);
}

int Calls = 0;
bool Inside = false;
bool Reentered = false;
bool SendEoi = true;

// COM1's handler: takes the transmitter-empty condition by reading the
// identification register, as a port driver does.
void Com1Handler() {
  // Inside stays set until after the end of interrupt, so a second entry from within that port
  // write would be recorded too.
  if (Inside) Reentered = true;
  Inside = true;
  Calls++;
  PortIn(0x3FA);
  if (SendEoi) PortOut(0x20, 0x20);
  Inside = false;
}

class PcInterrupts : public PcMachine {
 protected:
  void SetUp() override {
    PcMachine::SetUp();
    JoinCom1AndCom2();
    Calls = 0;
    Reentered = Inside = false;
    SendEoi = true;
    SetIntVec(0x0C, Com1Handler);
    // Clears only bit 4, COM1's line, and keeps the other masks. The handler is already in its
    // vector by then.
    PortOut(0x21, PortIn(0x21) & ~0x10);
  }
  // Makes COM1 want the transmitter-empty interrupt again.
  void Raise() {
    // Enabling the interrupt while the transmitter is empty raises it. Going through zero first
    // drops the request, so each call produces a fresh edge.
    PortOut(0x3F9, 0x00);
    PortOut(0x3F9, 0x02);
  }
};

TEST_F(PcInterrupts, HandlerRunsOnlyWithOut2UnmaskedAndInterruptsEnabled) {
  PortOut(0x3FC, 0x00);
  Raise();
  EXPECT_EQ(Calls, 0) << "OUT2 off: the line stays quiet";

  PortOut(0x21, PortIn(0x21) | 0x10);
  PortOut(0x3FC, 0x08);
  Raise();
  EXPECT_EQ(Calls, 0) << "masked at the controller";
  // Delivery happens within this write; no further port access is needed before the count changes.
  PortOut(0x21, PortIn(0x21) & ~0x10);
  EXPECT_EQ(Calls, 1) << "unmasking lets the latched request through";

  // Returns whether interrupts were enabled before the call, so that nested sections can each
  // restore what they found.
  const bool was = SaveFlagsAndDisable();
  EXPECT_TRUE(was);
  Raise();
  PortIn(0x3FD);
  EXPECT_EQ(Calls, 1) << "never while interrupts are disabled";
  const bool nested = SaveFlagsAndDisable();
  EXPECT_FALSE(nested);
  RestoreFlags(nested);
  EXPECT_EQ(Calls, 1) << "restoring a disabled state keeps them off";
  RestoreFlags(was);
  EXPECT_EQ(Calls, 2) << "taken as soon as they are enabled again";
  EXPECT_TRUE(InterruptsEnabled());
}

TEST_F(PcInterrupts, HandlerIsNotEnteredAgainBeforeItsEndOfInterrupt) {
  PortOut(0x3FC, 0x08);
  SendEoi = false;
  Raise();
  EXPECT_EQ(Calls, 1);
  // Two more edges while the line is in service latch a single request, so the count ends at 2,
  // not 3.
  Raise();
  Raise();
  EXPECT_EQ(Calls, 1) << "its line is still in service";
  // Must precede the write below, which runs the handler again; that run then ends its own
  // interrupt.
  SendEoi = true;
  PortOut(0x20, 0x20);
  EXPECT_EQ(Calls, 2) << "the request latched meanwhile is taken after the end of interrupt";
  EXPECT_FALSE(Reentered);
}

TEST_F(PcInterrupts, EmptyVectorIsEndedAndItsLineMasked) {
  SetIntVec(0x0C, nullptr);
  PortOut(0x3FC, 0x08);
  Raise();
  EXPECT_EQ(PortIn(0x21) & 0x10, 0x10) << "as the BIOS does with a stray interrupt";
  // Selects the in-service register for the next read of port 0x20.
  PortOut(0x20, 0x0B);
  EXPECT_EQ(PortIn(0x20), 0x00) << "nothing left in service";
}

// A waiting loop with nothing to wait for but the clock wakes once a tick:
// each wake-up costs the host a switch to the program and back.
TEST_F(PcMachine, AQuietWaitingLoopWakesOnceATick) {
  constexpr uint32_t Ticks = 6;
  // The first tick is already partly over, so the extra one makes the wait last at least six full
  // ticks.
  const uint32_t end = BiosTickCountNoPoll() + Ticks + 1;
  int returns = 0;
  while (BiosTickCountNoPoll() < end) {
    PcIdlePoll();
    ++returns;
  }
  // The partial tick at the start, and the few polls before a sleep.
  EXPECT_LE(returns, static_cast<int>(Ticks) + 1 + 4);
}

TEST_F(PcMachine, WaitingLoopIsWokenByACharacterThatArrives) {
  auto [one, two] = MakeLinePair(true);
  // The sender thread borrows this pointer; two keeps ownership and must outlive the join below.
  HostLine* far = two.get();
  PcSetComHostLine(0, std::move(one));
  ASSERT_TRUE(far->Open());
  PortIn(0x3FD);
  std::thread sender([far] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    far->Send('!');
    far->Flush();
  });
  const auto start = std::chrono::steady_clock::now();
  // Bit 0 of the line status means a received byte is waiting. The five-second limit turns a lost
  // character into a failed check instead of a hang.
  while (!(PortIn(0x3FD) & 0x01) && std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
    PcIdlePoll();
  }
  sender.join();
  EXPECT_EQ(PortIn(0x3F8), '!');
  far->Close();
  two.reset();
}

// -1 lies outside the byte range, so it cannot be mistaken for a received character.
int Received = -1;

// Reads until the identification register reports nothing pending (bit 0 set), and only then sends
// the end of interrupt.
void Com1ReceiveHandler() {
  while (!(PortIn(0x3FA) & 0x01)) Received = PortIn(0x3F8);
  PortOut(0x20, 0x20);
}

TEST_F(PcMachine, SleepDeliversInterruptsAsTheyFallDue) {
  auto [one, two] = MakeLinePair(true);
  HostLine* far = two.get();
  PcSetComHostLine(0, std::move(one));
  ASSERT_TRUE(far->Open());
  Received = -1;
  SetIntVec(0x0C, Com1ReceiveHandler);
  PortOut(0x3FC, 0x08);
  PortOut(0x3F9, 0x01);
  // Unmasked last, when the handler, OUT2 and the receive interrupt are all in place.
  PortOut(0x21, PortIn(0x21) & ~0x10);
  far->Send('#');
  far->Flush();
  const auto start = std::chrono::steady_clock::now();
  PcSleepMs(40);
  // A handler run in the middle must not cut the sleep short.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(40));
  EXPECT_EQ(Received, '#') << "the handler ran during the sleep";
  far->Close();
}

}  // namespace
