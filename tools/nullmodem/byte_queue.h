#pragma once
// A first-in first-out queue of bytes in one growing ring: the cable keeps
// its buffers in these, since a megabyte a second through a deque of bytes
// would cost more than the rest of the cable.

#include <cstddef>
#include <cstdint>
#include <vector>

class ByteQueue {
 public:
  std::size_t Size() const { return size_; }
  bool Empty() const { return size_ == 0; }

  void Push(std::uint8_t byte) {
    if (size_ == ring_.size()) Grow();
    ring_[(head_ + size_++) & (ring_.size() - 1)] = byte;
  }
  std::uint8_t PopFront() {
    std::uint8_t byte = ring_[head_];
    head_ = (head_ + 1) & (ring_.size() - 1);
    --size_;
    return byte;
  }
  void Append(const std::uint8_t* data, std::size_t count);
  // Copies the Count oldest bytes to Out, leaving them queued.
  void Peek(std::uint8_t* out, std::size_t count) const;
  void Drop(std::size_t count) {
    head_ = (head_ + count) & (ring_.size() - 1);
    size_ -= count;
  }

 private:
  void Grow();

  std::vector<std::uint8_t> ring_;  // its size is 0 or a power of two
  std::size_t head_ = 0;
  std::size_t size_ = 0;
};
