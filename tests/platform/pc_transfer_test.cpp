// Two emulated UARTs joined by an in-process null-modem pair, each driven
// through its registers by an interrupt handler, moving data both ways at
// once.  The proof that the chip, the interrupt controllers, the CPU flag
// and the lines work together: every byte arrives, in order, unchanged.

#include <gtest/gtest.h>

#include <chrono>

#include "platform/lines/pair_line.h"
#include "platform/pc/idle.h"
#include "platform/pc/machine.h"
#include "tests/platform/pc_uart_driver.h"

namespace {

uint8_t PatternByte(std::size_t i, uint8_t seed) { return static_cast<uint8_t>((i * 131 + (i >> 9) + seed) & 0xFF); }

struct Direction {
  std::size_t sent = 0, received = 0;
  bool intact = true;
};

// Moves Count bytes each way between A and B; false if it stalls.
bool MoveBothWays(TestPort& a, TestPort& b, std::size_t count, Direction& ab, Direction& ba) {
  uint8_t chunk[512];
  auto last = std::chrono::steady_clock::now();
  while (ab.received < count || ba.received < count) {
    bool progress = false;
    auto pump = [&](TestPort& from, TestPort& to, Direction& d, uint8_t seed) {
      std::size_t n = 0;
      while (d.sent + n < count && n < sizeof chunk) {
        chunk[n] = PatternByte(d.sent + n, seed);
        n++;
      }
      if (n) {
        const std::size_t queued = TestPut(from, chunk, n);
        d.sent += queued;
        progress |= queued > 0;
      }
      const std::size_t got = TestGet(to, chunk, sizeof chunk);
      for (std::size_t i = 0; i < got; i++) {
        if (chunk[i] != PatternByte(d.received + i, seed)) d.intact = false;
      }
      d.received += got;
      progress |= got > 0;
    };
    pump(a, b, ab, 1);
    pump(b, a, ba, 77);
    const auto now = std::chrono::steady_clock::now();
    if (progress) {
      last = now;
    } else {
      if (now - last > std::chrono::seconds(20)) return false;
      PcIdlePoll();
    }
  }
  return true;
}

struct Setup {
  UartKind kind;
  bool fifo;
};

class PcTransfer : public ::testing::TestWithParam<Setup> {
 protected:
  void SetUp() override { PcResetMachine(); }
  void TearDown() override { PcResetMachine(); }

  void Join(bool paced) {
    auto [one, two] = MakeLinePair(paced);
    ASSERT_TRUE(one && two);
    PcSetComHostLine(0, std::move(one));
    PcSetComHostLine(1, std::move(two));
    PcSetUartKind(0, GetParam().kind);
    PcSetUartKind(1, GetParam().kind);
  }

  TestPort a, b;
};

TEST_P(PcTransfer, UnpacedPairMovesAMegabyteEachWayAtOnce) {
  Join(false);
  OpenTestPort(a, 0, 0, 1, GetParam().fifo);
  OpenTestPort(b, 1, 1, 1, GetParam().fifo);
  Direction ab, ba;
  constexpr std::size_t Megabyte = 1 << 20;
  ASSERT_TRUE(MoveBothWays(a, b, Megabyte, ab, ba)) << "stalled at " << ab.received << " / " << ba.received;
  EXPECT_TRUE(ab.intact);
  EXPECT_TRUE(ba.intact);
  EXPECT_EQ(a.overflows + b.overflows, 0u);
  EXPECT_FALSE(a.reentered || b.reentered);
  EXPECT_EQ((a.lineStatus | b.lineStatus) & 0x1E, 0) << "no line errors on a clean line";
}

TEST_P(PcTransfer, PacedPairKeepsTheProgrammedRate) {
  Join(true);
  OpenTestPort(a, 0, 0, 1, GetParam().fifo);
  OpenTestPort(b, 1, 1, 1, GetParam().fifo);
  // 2880 characters of 10 bits at 115200 bps take a quarter of a second.
  constexpr std::size_t Count = 2880;
  Direction ab, ba;
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(MoveBothWays(a, b, Count, ab, ba));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_TRUE(ab.intact && ba.intact);
  // The line can never be faster than its rate; the upper bound only
  // catches a line that stalls between characters.
  EXPECT_GE(seconds, 0.25 * 0.99);
  EXPECT_LT(seconds, 2.5);
}

// A megabyte each way at 115200 bps takes about 91 s: run it on purpose
// with --gtest_also_run_disabled_tests.
TEST_P(PcTransfer, DISABLED_PacedPairMovesAMegabyteEachWayAt115200) {
  Join(true);
  OpenTestPort(a, 0, 0, 1, GetParam().fifo);
  OpenTestPort(b, 1, 1, 1, GetParam().fifo);
  Direction ab, ba;
  ASSERT_TRUE(MoveBothWays(a, b, 1 << 20, ab, ba));
  EXPECT_TRUE(ab.intact && ba.intact);
  EXPECT_EQ(a.overflows + b.overflows, 0u);
}

const Setup Setups[] = {
    {UartKind::Uart16550A, true},
    {UartKind::Uart16550A, false},
    {UartKind::Uart16450, false},
    {UartKind::Uart8250B, false},
};

std::string SetupName(const ::testing::TestParamInfo<Setup>& info) {
  static const char* Names[] = {"Uart8250B", "Uart16450", "Uart16550", "Uart16550A"};
  return std::string(Names[static_cast<int>(info.param.kind)]) + (info.param.fifo ? "Fifo" : "");
}

INSTANTIATE_TEST_SUITE_P(Kinds, PcTransfer, ::testing::ValuesIn(Setups), SetupName);

}  // namespace
