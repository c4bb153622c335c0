/*
 * Bulk copies in and out of the ring, each made in at most two pieces: up to the ring's end, then
 * on from its start.
 */
#include "tools/nullmodem/byte_queue.h"

#include <algorithm>
#include <cstring>

void ByteQueue::Peek(std::uint8_t* out, std::size_t count) const {
  if (count == 0) return;  // the ring may not even exist yet
  std::size_t first = std::min(count, ring_.size() - head_);
  std::memcpy(out, ring_.data() + head_, first);
  std::memcpy(out + first, ring_.data(), count - first);
}

void ByteQueue::Append(const std::uint8_t* data, std::size_t count) {
  if (count == 0) return;
  while (size_ + count > ring_.size()) Grow();
  std::size_t tail = (head_ + size_) & (ring_.size() - 1);
  std::size_t first = std::min(count, ring_.size() - tail);
  std::memcpy(ring_.data() + tail, data, first);
  std::memcpy(ring_.data(), data + first, count - first);
  size_ += count;
}

void ByteQueue::Grow() {
  std::vector<std::uint8_t> bigger(ring_.empty() ? 4096 : 2 * ring_.size());
  Peek(bigger.data(), size_);
  ring_.swap(bigger);
  // Peek has laid the bytes out from index 0 of the new ring, oldest first, so the head moves
  // there while size_ stays as it was.
  head_ = 0;
}
