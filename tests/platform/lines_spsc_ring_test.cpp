#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "platform/lines/spsc_ring.h"

namespace {

// Takes everything queued in one batch, oldest first.
std::vector<int> TakeBatch(SpscRing<int, 8>& ring) {
  std::vector<int> taken;
  const std::size_t count = ring.Readable();
  for (std::size_t i = 0; i < count; i++) taken.push_back(ring.At(i));
  ring.Drop(count);
  return taken;
}

// Batches read in order across the end of the storage, and a push that
// would leave less room than asked for is refused until the consumer has
// dropped enough.
TEST(SpscRing, BatchesKeepTheirOrderAcrossTheWrapAndRoomIsKeptBack) {
  SpscRing<int, 8> ring;
  for (int i = 0; i < 6; i++) ASSERT_TRUE(ring.PushLeaving(i, 1));
  EXPECT_EQ(TakeBatch(ring), (std::vector<int>{0, 1, 2, 3, 4, 5}));
  // The next six straddle the end of the storage.
  for (int i = 6; i < 12; i++) ASSERT_TRUE(ring.PushLeaving(i, 1));
  EXPECT_EQ(ring.Readable(), 6u);
  EXPECT_EQ(ring.At(0), 6);
  ring.Drop(2);
  EXPECT_EQ(TakeBatch(ring), (std::vector<int>{8, 9, 10, 11}));

  // With four places wanted free, the sixth push of the eight places is
  // refused; one that needs only its own place still fits.
  for (int i = 0; i < 5; i++) ASSERT_TRUE(ring.PushLeaving(i, 4));
  EXPECT_FALSE(ring.PushLeaving(5, 4));
  EXPECT_TRUE(ring.PushLeaving(5, 1));
  ring.Drop(1);
  EXPECT_FALSE(ring.PushLeaving(6, 4));
  ring.Drop(1);
  EXPECT_TRUE(ring.PushLeaving(6, 4));
  EXPECT_EQ(TakeBatch(ring), (std::vector<int>{2, 3, 4, 5, 6}));
  EXPECT_EQ(ring.Readable(), 0u);
}

// A producer and a consumer on two threads, the consumer in batches: every
// value arrives once, in order.
TEST(SpscRing, AProducerThreadsValuesReachABatchingConsumerInOrder) {
  constexpr uint32_t Count = 1'000'000;
  static SpscRing<uint32_t, 1024> ring;
  std::thread producer([] {
    for (uint32_t i = 0; i < Count;) {
      if (ring.PushLeaving(i, 1)) i++;
    }
  });
  uint32_t expected = 0;
  bool inOrder = true;
  while (expected < Count) {
    const std::size_t count = ring.Readable();
    for (std::size_t i = 0; i < count; i++) inOrder &= ring.At(i) == expected + i;
    ring.Drop(count);
    expected += static_cast<uint32_t>(count);
  }
  producer.join();
  EXPECT_TRUE(inOrder);
  EXPECT_EQ(expected, Count);
}

}  // namespace
