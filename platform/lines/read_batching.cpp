#include "platform/lines/read_batching.h"

ReadBatching::Clock::time_point ReadBatching::AfterRead(Clock::time_point now, std::size_t count) {
  if (now - lastRead_ > StreamGap) streamSince_ = now;
  if (wroteSinceRead_) {
    lastBurst_ = answeredAt_ == Clock::time_point{} ? Clock::duration{} : lastRead_ - answeredAt_;
    answeredAt_ = now;
  }
  wroteSinceRead_ = false;
  lastRead_ = now;
  if (count >= TrickleRead) return {};
  const bool exchange = answeredAt_ != Clock::time_point{} && now - answeredAt_ < lastBurst_ + StreamTime;
  const bool batch = exchange ? now + ReadBatch + BurstSlack <= answeredAt_ + lastBurst_
                              : now - streamSince_ >= StreamTime;
  return batch ? now + ReadBatch : Clock::time_point{};
}
