#include "platform/lines/read_batching.h"

ReadBatching::Clock::time_point ReadBatching::AfterRead(Clock::time_point now, std::size_t count) {
  if (now - lastRead_ > StreamGap) streamSince_ = now;
  if (wroteSinceRead_) answeredAt_ = now;
  wroteSinceRead_ = false;
  lastRead_ = now;
  const bool trickle = count < TrickleRead && now - streamSince_ >= StreamTime;
  if (!trickle || now - answeredAt_ < StreamTime) return {};
  return now + ReadBatch;
}
