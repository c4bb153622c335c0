#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "platform/lines/read_batching.h"

namespace {

using namespace std::chrono_literals;
using Clock = ReadBatching::Clock;

constexpr Clock::time_point Never{};

// A steady trickle: Count characters a millisecond, from At for Span.
// Whether each read was followed by a wait; true when any was.
struct Trickle {
  ReadBatching& Line;
  Clock::time_point At;
  std::size_t Count = 12;

  bool ReadFor(std::chrono::milliseconds span, bool answerEach = false) {
    bool waited = false;
    for (auto end = At + span; At < end; At += 1ms) {
      if (answerEach) Line.Wrote();
      const Clock::time_point next = Line.AfterRead(At, Count);
      if (next != Never) {
        EXPECT_EQ(next, At + ReadBatching::ReadBatch);
        waited = true;
      }
    }
    return waited;
  }
};

TEST(ReadBatching, ASteadyTrickleIsReadInBatchesOnceItHasGoneOn) {
  ReadBatching line;
  Trickle peer{line, Clock::time_point{} + 1h};
  EXPECT_FALSE(peer.ReadFor(ReadBatching::StreamTime)) << "the start of a stream is read at once";
  EXPECT_TRUE(peer.ReadFor(10ms));
  // A pause ends the stream: the next one starts at once again.
  peer.At += ReadBatching::StreamGap + 1ms;
  EXPECT_FALSE(peer.ReadFor(ReadBatching::StreamTime));
  EXPECT_TRUE(peer.ReadFor(10ms));
}

TEST(ReadBatching, LongReadsAreNeverHeldBack) {
  ReadBatching line;
  Trickle peer{line, Clock::time_point{} + 1h, ReadBatching::TrickleRead};
  EXPECT_FALSE(peer.ReadFor(100ms));
}

// Stop-and-wait: every block answers the program's acknowledgement; a
// batch would hold back the end of each block and the peer with it.
TEST(ReadBatching, AnExchangeIsReadAtOnceUntilTheAnswersStop) {
  ReadBatching line;
  Trickle peer{line, Clock::time_point{} + 1h};
  EXPECT_FALSE(peer.ReadFor(100ms, true));
  // Once the program has stopped answering for StreamTime, the stream is
  // batched again.
  EXPECT_FALSE(peer.ReadFor(ReadBatching::StreamTime - 1ms));
  EXPECT_TRUE(peer.ReadFor(10ms));
}

// Stop-and-wait: each block answers the program's acknowledgement and
// arrives in chunks a millisecond apart, the next coming a millisecond
// after the answer.  From the second block on its reads are batched into
// a few, but no batch may reach past the block's last chunk: the peer
// would wait that long for the answer.  A block shorter than the one
// before has its end held for at most an exchange's batch.
TEST(ReadBatching, StopAndWaitBlocksAreReadInAFewBatchesButNeverPastTheirEnds) {
  // clang-format off
  const struct {
    const char* Name;
    int Chunks;       // milliseconds a block takes at 115200 bps
    int MostReads;    // per block, from the second one on (one a chunk: none batched)
  } cases[] = {
      {"128-byte blocks", 12, 4},
      {"1024-byte blocks", 90, 10},
      {"4000-character packets", 348, 28},
      // An unpaced line's bursts vary too much for any of them to be held.
      {"bursts of 5 ms", 5, 5},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    ReadBatching line;
    Clock::time_point at = Clock::time_point{} + 1h;
    auto readBlock = [&](int chunks) {
      line.Wrote();
      at += 1ms;
      const Clock::time_point last = at + std::chrono::milliseconds(chunks - 1);
      int reads = 0;
      Clock::time_point read = at;
      for (; read <= last; ++reads) {
        const Clock::time_point next = line.AfterRead(read, 12);
        read = std::max(next, read + 1ms);
      }
      at = last;
      return std::pair{reads, read - 1ms - last};  // how long its end was held
    };
    readBlock(c.Chunks);
    for (int block = 1; block < 6; ++block) {
      const auto [reads, held] = readBlock(c.Chunks);
      EXPECT_LE(reads, c.MostReads) << "block " << block;
      EXPECT_EQ(held, Clock::duration{}) << "block " << block;
    }
    // A short block after long ones (the last of a file).
    const auto [reads, held] = readBlock(3);
    EXPECT_LE(held, ReadBatching::ExchangeBatch);
  }
}

}  // namespace
