// Two emulated UARTs on the two ends of the null-modem cable
// (build/nullmodem), each driven through its registers by an interrupt
// handler, moving data both ways at once: at the fastest speed, and paced
// at 115200 bps by the cable and the models together.

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/pc/idle.h"
#include "platform/pc/machine.h"
#include "tests/platform/pc_uart_driver.h"

namespace {

using Clock = std::chrono::steady_clock;

// Runs the cable program as a child process, attaches COM1 and COM2 to the two links it creates,
// and pumps a computed byte pattern both ways at once. A byte depends only on its index and its
// direction's seed, so the receiving side can check it without a copy of what was sent. The i >> 8
// term keeps the pattern from repeating every 256 bytes: with seed 0, index 0 gives 0 and index
// 256 gives 1. The cable has to be started before the ports are attached, because the links must
// exist by then.
uint8_t PatternByte(std::size_t i, uint8_t seed) { return static_cast<uint8_t>((i * 7 + (i >> 8) + seed) & 0xFF); }

class PcNullModem : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string program = std::string(KESTRIX_BINARY_DIR) + "/nullmodem";
    if (access(program.c_str(), X_OK) != 0) GTEST_SKIP() << "no null-modem cable built";
    // mkdtemp writes the final name over the X characters, so this must be a writable array.
    char pattern[] = "/tmp/kestrix-pc-cable-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    linkA = dir + "/a";
    linkB = dir + "/b";
    PcResetMachine();
  }
  void TearDown() override {
    PcResetMachine();
    // TearDown also runs after a skipped or failed SetUp, when no child exists. Passing -1 to kill
    // would signal every process the user may signal.
    if (cable > 0) {
      kill(cable, SIGTERM);
      waitpid(cable, nullptr, 0);
    }
    if (!dir.empty()) {
      // The links go first, since rmdir removes only an empty directory.
      unlink(linkA.c_str());
      unlink(linkB.c_str());
      rmdir(dir.c_str());
    }
  }
  void StartCable(const char* bps) {
    cable = fork();
    ASSERT_GE(cable, 0);
    if (cable == 0) {
      const std::string path = std::string(KESTRIX_BINARY_DIR) + "/nullmodem";
      execl(path.c_str(), "nullmodem", "--bps", bps, linkA.c_str(), linkB.c_str(), static_cast<char*>(nullptr));
      // Reached only if execl fails. _exit ends the child without running the exit handlers it
      // inherited from the test program.
      _exit(127);
    }
    struct stat st {};
    const auto limit = Clock::now() + std::chrono::seconds(5);
    // lstat examines the link itself rather than its target; both must appear within five seconds.
    while ((lstat(linkA.c_str(), &st) != 0 || lstat(linkB.c_str(), &st) != 0) && Clock::now() < limit) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(lstat(linkB.c_str(), &st), 0) << "the cable made its links";
  }

  // Moves Count bytes each way at once; false if the transfer stalls.
  bool MoveBothWays(std::size_t count) {
    uint8_t chunk[512];
    std::size_t sent[2] = {}, got[2] = {};
    TestPort* ports[2] = {&a, &b};
    auto last = Clock::now();
    while (got[0] < count || got[1] < count) {
      bool progress = false;
      for (int d = 0; d < 2; d++) {
        TestPort& from = *ports[d];
        TestPort& to = *ports[1 - d];
        std::size_t n = 0;
        while (sent[d] + n < count && n < sizeof chunk) {
          chunk[n] = PatternByte(sent[d] + n, static_cast<uint8_t>(d * 91));
          n++;
        }
        const std::size_t queued = n ? TestPut(from, chunk, n) : 0;
        // Only bytes that fitted the ring count as sent. If 100 of 512 were queued, the next round
        // rebuilds its chunk from index 100 on.
        sent[d] += queued;
        // The chunk can be reused here because TestPut has copied what it took.
        const std::size_t taken = TestGet(to, chunk, sizeof chunk);
        for (std::size_t i = 0; i < taken; i++) {
          if (chunk[i] != PatternByte(got[d] + i, static_cast<uint8_t>(d * 91))) intact = false;
        }
        got[d] += taken;
        progress |= queued || taken;
      }
      if (progress) {
        // The 20-second limit runs from the last byte moved in either direction, so a slow
        // transfer does not count as stalled.
        last = Clock::now();
      } else if (Clock::now() - last > std::chrono::seconds(20)) {
        return false;
      } else {
        PcIdlePoll();
      }
    }
    return true;
  }

  std::string dir, linkA, linkB;
  pid_t cable = -1;
  // The interrupt handlers reach these through global pointers, so they live in the fixture, which
  // outlasts the machine reset in TearDown.
  TestPort a, b;
  bool intact = true;
};

TEST_F(PcNullModem, MovesAMegabyteEachWayAtTheFastestSpeed) {
  StartCable("max");
  ASSERT_TRUE(PcSetComLine(0, linkA + "@max"));
  ASSERT_TRUE(PcSetComLine(1, linkB + "@max"));
  OpenTestPort(a, 0, 0, 1, true);
  OpenTestPort(b, 1, 1, 1, true);
  ASSERT_TRUE(MoveBothWays(1 << 20));
  EXPECT_TRUE(intact);
  EXPECT_EQ(a.overflows + b.overflows, 0u);
  // 0x1E covers the overrun, parity, framing and break bits, which the driver accumulates over the
  // whole transfer.
  EXPECT_EQ((a.lineStatus | b.lineStatus) & 0x1E, 0);
}

TEST_F(PcNullModem, MovesDataEachWayAt115200) {
  StartCable("115200");
  ASSERT_TRUE(PcSetComLine(0, linkA));
  ASSERT_TRUE(PcSetComLine(1, linkB));
  OpenTestPort(a, 0, 0, 1, false);
  OpenTestPort(b, 1, 1, 1, false);
  const auto start = Clock::now();
  // 3456 characters of 10 bits are 34560 bits, and 34560 / 115200 gives 0.3 s. Both directions run
  // at once, so the time does not double.
  ASSERT_TRUE(MoveBothWays(3456));  // 0.3 s of line time
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  EXPECT_TRUE(intact);
  EXPECT_EQ(a.overflows + b.overflows, 0u);
  EXPECT_GE(seconds, 0.3 * 0.99);
}

}  // namespace
