#include <gtest/gtest.h>

#include <algorithm>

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

// Stop-and-wait at 115200 bps: a block of 128 arrives in 12 chunks a
// millisecond apart, and the next comes a millisecond after the answer.
// From the second block on its reads are batched, but no batch may reach
// past the block's last chunk: the peer would wait that long for the
// answer.
TEST(ReadBatching, StopAndWaitBlocksAreBatchedButNeverTheirEnds) {
  ReadBatching line;
  Clock::time_point at = Clock::time_point{} + 1h;
  int batchedBlocks = 0;
  for (int block = 0; block < 6; ++block) {
    line.Wrote();
    at += 1ms;
    const Clock::time_point last = at + 11ms;
    bool batched = false;
    for (Clock::time_point read = at; read <= last;) {
      const Clock::time_point next = line.AfterRead(read, 12);
      if (next != Never) {
        EXPECT_LE(next, last) << "block " << block;
        batched = true;
      }
      read = std::max(next, read + 1ms);
    }
    batchedBlocks += batched;
    at = last;
  }
  EXPECT_EQ(batchedBlocks, 5);
}

}  // namespace
