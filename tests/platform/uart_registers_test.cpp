// The UART chip model at register level, on a wire the test controls and
// with time in the test's hands.

#include <gtest/gtest.h>

#include <deque>
#include <utility>
#include <vector>

#include "platform/pc/uart_16550.h"

namespace {

// Drives a Uart16550 through its registers, with a fake wire in place of the line and a plain
// number in place of the clock. The wire queues incoming characters with their line conditions and
// logs what the chip passes out; the Uart fixture owns it, holds the time in now and mirrors the
// interrupt line into irq through a callback. Make must come first in a test, as it creates the
// chip. Reads count as steps too: several of them clear the state they report, so moving or adding
// one changes later results.
class FakeWire : public UartWire {
 public:
  bool paced = true;
  bool room = true;
  uint8_t status = 0;
  std::deque<std::pair<uint8_t, uint8_t>> incoming;
  std::vector<uint8_t> sent;
  std::vector<LineSettings> settings;
  std::vector<std::pair<bool, bool>> modem;
  std::vector<bool> breaks;

  bool Paced() const override { return paced; }
  uint32_t ClockBps() const override { return 115200; }
  bool HasReceived() override { return !incoming.empty(); }
  bool Receive(uint8_t& ch, uint8_t& conditions) override {
    if (incoming.empty()) return false;
    ch = incoming.front().first;
    conditions = incoming.front().second;
    incoming.pop_front();
    return true;
  }
  bool CanSend() override { return room; }
  void Send(uint8_t ch) override { sent.push_back(ch); }
  void ApplySettings(const LineSettings& s) override { settings.push_back(s); }
  void SetModemControl(bool dtr, bool rts) override { modem.emplace_back(dtr, rts); }
  void SetBreak(bool on) override { breaks.push_back(on); }
  uint8_t ModemStatus() const override { return status; }
};

// 10 bits at 115200 bps.
constexpr uint64_t CharNs = 86805;

// Offsets 0 and 1 reach the divisor latch instead while bit 7 of Lcr is set. Offset 2 is the
// identification when read and the FIFO control when written, which is why the tests write it as a
// bare 2.
enum Reg : uint8_t { Rbr = 0, Ier = 1, Iir = 2, Lcr = 3, Mcr = 4, Lsr = 5, Msr = 6, Scr = 7 };

class Uart : public ::testing::Test {
 protected:
  void Make(UartKind kind = UartKind::Uart16550A, bool paced = true) {
    wire.paced = paced;
    uart = std::make_unique<Uart16550>(
        kind, wire, [](void* self, bool level) { static_cast<Uart*>(self)->irq = level; }, this);
    // Divisor 1 is the full 115200 bps, and 0x03 is 8 data bits, no parity, 1 stop bit. With the
    // start bit that makes the 10 bits CharNs is worked out from.
    uart->Reset(1, 0x03, 0);
  }
  uint8_t In(uint8_t reg) { return uart->Read(reg, now); }
  void Out(uint8_t reg, uint8_t value) { uart->Write(reg, value, now); }
  // Takes an absolute time, not a step. At(now) is still useful: it lets the chip look at the wire
  // without time passing. The true tells the chip that no interrupt handler is running.
  void At(uint64_t t) {
    now = t;
    uart->Advance(now, true);
  }

  FakeWire wire;
  std::unique_ptr<Uart16550> uart;
  uint64_t now = 1'000'000;
  bool irq = false;
};

TEST_F(Uart, DivisorLatchHoldsTheRateAndSettingsReachTheLineOnlyWithTheLatchClosed) {
  Make();
  // Set before the latch opens, so that the later write of 0 to the same offset can be seen to
  // land in the divisor and not here.
  Out(Ier, 0x05);
  Out(Lcr, 0x80);
  Out(Rbr, 0x0C);
  Out(Ier, 0x00);  // divisor high while the latch is open
  EXPECT_TRUE(wire.settings.empty()) << "nothing passes while the latch is open";
  EXPECT_EQ(In(Rbr), 0x0C);
  EXPECT_EQ(In(Ier), 0x00);
  // 0x1A is 0001 1010: the low bits 10 choose 7 data bits, bit 2 clear one stop bit, and bits 3
  // and 4 even parity. Divisor 12 gives 115200 / 12 = 9600 bps.
  Out(Lcr, 0x1A);  // 7 data bits, even parity, 1 stop bit
  EXPECT_EQ(In(Ier), 0x05) << "the interrupt enable register was not touched";
  ASSERT_EQ(wire.settings.size(), 1u);
  EXPECT_EQ(wire.settings[0], (LineSettings{9600, 7, 2, 1}));
  Out(Lcr, 0x1A);
  EXPECT_EQ(wire.settings.size(), 1u) << "an unchanged format is not passed again";
  Out(Lcr, 0x80);
  Out(Rbr, 0x80);
  Out(Ier, 0x01);  // divisor 384: 300 bps
  Out(Lcr, 0x3F);  // 8 data bits, space parity, 2 stop bits
  ASSERT_EQ(wire.settings.size(), 2u);
  EXPECT_EQ(wire.settings[1], (LineSettings{300, 8, 4, 2}));
}

TEST_F(Uart, TransmitterEmptyInterruptFollowsTheCharacterTimes) {
  Make();
  Out(Mcr, 0x08);
  Out(Ier, 0x02);
  EXPECT_TRUE(irq) << "enabling it with the register empty raises it";
  EXPECT_EQ(In(Iir), 0x02);
  EXPECT_EQ(In(Iir), 0x01) << "reading the identification cleared it";
  EXPECT_FALSE(irq);

  const uint64_t start = now;
  Out(Rbr, 'A');  // straight into the shift register
  // A left the holding register at once, which raised the interrupt again; this read clears it, so
  // irq is low after B is written.
  EXPECT_EQ(In(Iir), 0x02);
  EXPECT_EQ(In(Lsr) & 0x60, 0x20) << "holding register empty, transmitter busy";
  Out(Rbr, 'B');
  EXPECT_EQ(In(Lsr) & 0x60, 0x00);
  EXPECT_FALSE(irq);

  At(start + CharNs - 1);
  EXPECT_TRUE(wire.sent.empty());
  At(start + CharNs);
  EXPECT_EQ(wire.sent, std::vector<uint8_t>{'A'});
  EXPECT_TRUE(irq) << "B moved to the shift register";
  EXPECT_EQ(In(Lsr) & 0x60, 0x20);
  // Late service still keeps the characters back to back.
  At(start + 2 * CharNs + CharNs / 2);
  EXPECT_EQ(wire.sent, (std::vector<uint8_t>{'A', 'B'}));
  EXPECT_EQ(In(Lsr) & 0x60, 0x60);
}

TEST_F(Uart, InterruptOutputNeedsOut2AndLoopbackHoldsItOff) {
  Make();
  Out(Ier, 0x02);
  EXPECT_FALSE(irq) << "OUT2 gates the interrupt line";
  Out(Mcr, 0x08);
  EXPECT_TRUE(irq);
  Out(Mcr, 0x18);
  EXPECT_FALSE(irq);
}

TEST_F(Uart, IdentificationReportsTheHighestPriorityFirst) {
  Make();
  Out(Mcr, 0x08);
  Out(Ier, 0x0F);
  EXPECT_EQ(In(Iir), 0x02);  // take the THRE that enabling raised, then make it again
  wire.status = LineCts;
  wire.incoming = {{'x', RxParity}};
  At(now + CharNs);
  Out(Ier, 0x0D);
  Out(Ier, 0x0F);  // transmitter empty again
  EXPECT_EQ(In(Iir) & 0x0F, 0x06) << "line status first";
  // Each cause has its own way to be cleared, and the next one shows only then: line status by
  // reading Lsr, received data by reading Rbr, the transmitter by reading Iir itself, modem status
  // by reading Msr.
  In(Lsr);
  EXPECT_EQ(In(Iir) & 0x0F, 0x04) << "then received data";
  EXPECT_EQ(In(Rbr), 'x');
  EXPECT_EQ(In(Iir) & 0x0F, 0x02) << "then the transmitter";
  EXPECT_EQ(In(Iir) & 0x0F, 0x00) << "then modem status";
  EXPECT_EQ(In(Msr), 0x11);
  EXPECT_EQ(In(Iir) & 0x0F, 0x01);
  EXPECT_FALSE(irq);
}

struct LineError {
  uint8_t conditions;
  uint8_t lsrBits;
};

class UartLineErrors : public Uart, public ::testing::WithParamInterface<LineError> {};

TEST_P(UartLineErrors, ConditionsShowInLineStatusUntilRead) {
  Make();
  // Shows the chip an idle line first, so that the character queued next is due one character time
  // from now.
  At(now);
  wire.incoming = {{'q', GetParam().conditions}};
  At(now + CharNs);
  EXPECT_EQ(In(Lsr) & 0x1F, 0x01 | GetParam().lsrBits);
  EXPECT_EQ(In(Lsr) & 0x1F, 0x01) << "reading the line status cleared the errors, not the data";
}

INSTANTIATE_TEST_SUITE_P(Kinds, UartLineErrors,
                         ::testing::Values(LineError{RxParity, 0x04}, LineError{RxFraming, 0x08},
                                           LineError{RxBreak | RxFraming, 0x18}, LineError{RxOverrun, 0x02}));

TEST_F(Uart, FifoShowsAnErrorWhenItsCharacterReachesTheTop) {
  Make();
  Out(2, 0x01);
  wire.incoming = {{'a', 0}, {'b', RxFraming}};
  At(now + 2 * CharNs);
  EXPECT_EQ(In(Lsr), 0x80 | 0x60 | 0x01) << "an error waits in the FIFO";
  EXPECT_EQ(In(Rbr), 'a');
  // Bit 7 told of an error anywhere in the FIFO; the framing bit 0x08 appears only now that b is
  // the next character to read.
  EXPECT_EQ(In(Lsr), 0x80 | 0x60 | 0x08 | 0x01);
  EXPECT_EQ(In(Rbr), 'b');
  EXPECT_EQ(In(Lsr), 0x60);
}

TEST_F(Uart, FifoInterruptsAtItsTriggerLevelOrAfterFourQuietCharacterTimes) {
  Make();
  Out(Mcr, 0x08);
  Out(Ier, 0x01);
  Out(2, 0x41);  // FIFO on, trigger level 4
  At(now);       // the line has been quiet until now
  wire.incoming = {{'1', 0}, {'2', 0}, {'3', 0}};
  const uint64_t start = now;
  // The third character arrives at 3 * CharNs, and the four quiet character times count from
  // there, so the time-out falls at 7 * CharNs.
  At(start + 3 * CharNs);
  EXPECT_EQ(In(Lsr) & 0x01, 0x01);
  EXPECT_EQ(In(Iir), 0xC1) << "below the trigger level";
  At(start + 3 * CharNs + 4 * CharNs - 1);
  EXPECT_EQ(In(Iir), 0xC1);
  At(start + 7 * CharNs);
  EXPECT_EQ(In(Iir), 0xCC) << "character time-out";
  EXPECT_EQ(In(Rbr), '1');
  EXPECT_EQ(In(Iir), 0xC1) << "a read restarts the time-out";
  // With 2 and 3 still unread these make four. They arrive within two character times, before the
  // restarted time-out could end.
  wire.incoming = {{'4', 0}, {'5', 0}};
  At(now + 2 * CharNs);
  EXPECT_EQ(In(Iir), 0xC4) << "four waiting reach the trigger level";
  Out(2, 0x43);  // reset the receive FIFO
  EXPECT_EQ(In(Lsr) & 0x01, 0x00);
  EXPECT_EQ(In(Iir), 0xC1);
}

TEST_F(Uart, PacedReceiverTakesACharacterOnlyWhenItHasRoomAndItsTimeHasCome) {
  Make(UartKind::Uart16450);
  At(now);
  wire.incoming = {{'a', 0}, {'b', 0}, {'c', 0}};
  At(now + CharNs / 2);
  EXPECT_EQ(In(Lsr) & 0x01, 0x00) << "the first character is still arriving";
  At(now + 100 * CharNs);
  EXPECT_EQ(In(Lsr) & 0x03, 0x01) << "one held, none lost, no overrun";
  EXPECT_EQ(wire.incoming.size(), 2u);
  EXPECT_EQ(In(Rbr), 'a');
  // No time passes here. Of the long wait behind the full receiver one character's worth is kept,
  // enough for b at once, while c must still take its full time.
  At(now);
  EXPECT_EQ(In(Rbr), 'b') << "a receiver kept full banks one character";
  At(now + CharNs / 2);
  EXPECT_EQ(In(Lsr) & 0x01, 0x00);
  At(now + CharNs);
  EXPECT_EQ(In(Rbr), 'c');
}

TEST_F(Uart, ModemStatusReportsChangesOnce) {
  Make();
  wire.status = LineCts | LineDsr;
  At(now);
  EXPECT_EQ(In(Msr), 0x33);
  EXPECT_EQ(In(Msr), 0x30);
  wire.status = LineCts | LineDsr | LineRi;
  At(now);
  EXPECT_EQ(In(Msr), 0x70) << "a rising ring indicator is no change";
  wire.status = LineCts | LineDsr | LineDcd;
  At(now);
  // The high half holds the present levels, DCD, DSR and CTS making 0xB0; the low half holds
  // changes since the last read, 0x04 for RI falling and 0x08 for DCD.
  EXPECT_EQ(In(Msr), 0xB0 | 0x04 | 0x08) << "trailing edge of RI, DCD changed";
}

TEST_F(Uart, ModemControlPassesDtrAndRtsChanges) {
  Make();
  Out(Mcr, 0x0B);
  Out(Mcr, 0x0B);
  Out(Mcr, 0x09);
  EXPECT_EQ(wire.modem, (std::vector<std::pair<bool, bool>>{{true, true}, {true, false}}));
  EXPECT_EQ(In(Mcr), 0x09);
}

TEST_F(Uart, LoopbackReturnsOutputAndTiesModemLines) {
  Make();
  Out(Mcr, 0x13);  // loopback, DTR, RTS
  EXPECT_EQ(In(Msr) & 0xF0, 0x30) << "RTS to CTS, DTR to DSR";
  EXPECT_EQ(wire.modem, (std::vector<std::pair<bool, bool>>{})) << "the outputs to the line stay inactive";
  Out(Rbr, 0x5A);
  At(now + CharNs);
  EXPECT_EQ(In(Rbr), 0x5A);
  EXPECT_TRUE(wire.sent.empty());
}

TEST_F(Uart, BreakHoldsTheLineAndSwallowsTheCharacterUnderIt) {
  Make();
  Out(Rbr, 0x00);
  // 0x43 is the 0x03 format with the break bit 6. The character still takes its time and leaves
  // the transmitter empty, but never reaches the wire.
  Out(Lcr, 0x43);
  At(now + CharNs);
  EXPECT_EQ(In(Lsr) & 0x40, 0x40);
  Out(Lcr, 0x03);
  EXPECT_EQ(wire.breaks, (std::vector<bool>{true, false}));
  EXPECT_TRUE(wire.sent.empty());
}

TEST_F(Uart, BusyLineHoldsTheCharacterWithoutLosingIt) {
  Make(UartKind::Uart16550A, false);
  wire.room = false;
  Out(Rbr, 'x');
  Out(Rbr, 'y');
  EXPECT_EQ(In(Lsr) & 0x60, 0x00);
  wire.room = true;
  // One call without time passing sends both characters, since an unpaced line waits for room and
  // not for character times.
  At(now);
  EXPECT_EQ(wire.sent, (std::vector<uint8_t>{'x', 'y'}));
  EXPECT_EQ(In(Lsr) & 0x60, 0x60);
}

TEST_F(Uart, UnpacedFifoTimesOutAtOnceButNotInsideAHandler) {
  Make(UartKind::Uart16550A, false);
  Out(Mcr, 0x08);
  Out(Ier, 0x01);
  // The trigger level is 14, so the two characters below can be reported only as a time-out.
  Out(2, 0xC1);
  wire.incoming = {{'1', 0}, {'2', 0}};
  uart->Advance(now, false);
  EXPECT_EQ(In(Lsr) & 0x01, 0x00) << "an unpaced line waits for the handler to end";
  At(now);
  EXPECT_EQ(In(Iir), 0xCC);
  EXPECT_EQ(In(Rbr), '1');
  EXPECT_EQ(In(Rbr), '2');
  EXPECT_EQ(In(Iir), 0xC1);
}

TEST_F(Uart, IdentifyingTheFifoKeepsACharacterAlreadyReceived) {
  Make(UartKind::Uart16550A, false);
  wire.incoming = {{'Z', 0}, {'z', 0}};
  At(now);
  // The port layer's identification at open.
  Out(2, 0xC1);
  // None of these three writes has bit 1, the receive reset, set. Z therefore outlasts the FIFO
  // being switched on and off, and z waits on the wire until Z is read.
  Out(2, 0x01);
  Out(2, 0x00);
  EXPECT_EQ(In(Rbr), 'Z');
  At(now);
  EXPECT_EQ(In(Rbr), 'z');
}

}  // namespace
