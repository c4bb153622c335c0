#pragma once
// When an unpaced line reads again.  A line whose speed the program does
// not know reads whatever has come at once; a slower line's steady stream
// then costs both threads a wake-up every few characters.  Once a trickle
// has gone on without a pause for StreamTime, the next read waits
// ReadBatch, so the stream costs a wake-up a batch.  The start of every
// stream is read at once, and so is every read while the line carries an
// exchange (the peer answered output of the program within the last
// StreamTime): there the peer waits for the program's answer, and a batch
// would hold back the end of every block.

#include <chrono>
#include <cstddef>

class ReadBatching {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr auto StreamTime = std::chrono::milliseconds(16);
  static constexpr auto ReadBatch = std::chrono::milliseconds(4);
  // A longer pause ends a stream; a batch's wait is not a pause.
  static constexpr auto StreamGap = ReadBatch + std::chrono::milliseconds(2);
  // A read this long already carries enough to be worth its wake-up.
  static constexpr std::size_t TrickleRead = 64;

  // Count characters were read at Now: when the next read may be; the
  // zero time point when at once.
  Clock::time_point AfterRead(Clock::time_point now, std::size_t count);
  // Output went to the line.
  void Wrote() { wroteSinceRead_ = true; }

 private:
  Clock::time_point lastRead_{}, streamSince_{}, answeredAt_{};
  bool wroteSinceRead_ = false;
};
