#pragma once
// When an unpaced line reads again.  A line whose speed the program does
// not know reads whatever has come at once; a slower line's steady stream
// then costs both threads a wake-up every few characters.  Once a trickle
// has gone on without a pause for StreamTime, the next read waits
// ReadBatch, so the stream costs a wake-up a batch; the start of every
// stream is read at once.
//
// While the line carries an exchange (the peer answers output of the
// program: stop-and-wait blocks, acknowledged packets), the peer waits
// for the program's answer at the end of each burst, and a batch there
// would hold the peer back with it.  A burst is then read in batches that
// end a little before the time the last burst took, and may be longer
// than a stream's: nothing of a block is any use before its end, so a
// block costs a read at its start, one batch or a few and its last
// chunks, each read at once.  Bursts too short for a batch of ReadBatch
// are read at once, as are the first burst of an exchange and every
// burst of a fast line.

#include <chrono>
#include <cstddef>

class ReadBatching {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr auto StreamTime = std::chrono::milliseconds(16);
  static constexpr auto ReadBatch = std::chrono::milliseconds(4);
  // A longer pause ends a stream; a batch's wait is not a pause.
  static constexpr auto StreamGap = ReadBatch + std::chrono::milliseconds(2);
  // The longest batch of an exchange: a burst shorter than the last one
  // has its end held for at most this long.
  static constexpr auto ExchangeBatch = std::chrono::milliseconds(16);
  // How far before a burst's expected end its batches stop: the bursts of
  // an exchange vary by a little.
  static constexpr auto BurstSlack = std::chrono::milliseconds(2);
  // A shorter batch is not worth its wait, and the bursts of an unpaced
  // line, a few milliseconds long, vary too much to hold any of them.
  static constexpr auto LeastBatch = ReadBatch;
  // A read this long already carries enough to be worth its wake-up.
  static constexpr std::size_t TrickleRead = 64;

  // Count characters were read at Now: when the next read may be; the
  // zero time point when at once.
  Clock::time_point AfterRead(Clock::time_point now, std::size_t count);
  // Output went to the line.
  void Wrote() { wroteSinceRead_ = true; }

 private:
  // The last read, the start of its stream, the start of the burst that
  // answered the program's last output, and how long the burst before
  // that one went on.
  Clock::time_point lastRead_{}, streamSince_{}, answeredAt_{};
  Clock::duration lastBurst_{};
  bool wroteSinceRead_ = false;
};
