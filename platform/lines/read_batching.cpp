/*
 * Picks the time of the next read from the gaps between reads, the output sent between them and
 * the size of the latest read.
 */
#include "platform/lines/read_batching.h"

#include <algorithm>

ReadBatching::Clock::time_point ReadBatching::AfterRead(Clock::time_point now, std::size_t count) {
  if (now - lastRead_ > StreamGap) streamSince_ = now;
  if (wroteSinceRead_) {
    // lastRead_ still holds the end of the previous burst here, so it must be updated only
    // afterwards.
    lastBurst_ = answeredAt_ == Clock::time_point{} ? Clock::duration{} : lastRead_ - answeredAt_;
    answeredAt_ = now;
  }
  wroteSinceRead_ = false;
  lastRead_ = now;
  if (count >= TrickleRead) return {};
  const bool exchange = answeredAt_ != Clock::time_point{} && now - answeredAt_ < lastBurst_ + StreamTime;
  if (!exchange) return now - streamSince_ >= StreamTime ? now + ReadBatch : Clock::time_point{};
  // With a last burst of 30 ms, a read at 5 ms waits until 21, the next until 28, and from there
  // reads go at once.
  const Clock::time_point until = std::min(now + ExchangeBatch, answeredAt_ + lastBurst_ - BurstSlack);
  return until - now >= LeastBatch ? until : Clock::time_point{};
}
