#pragma once
// A fixed ring between one producing and one consuming thread, lock-free:
// the producer alone moves the tail, the consumer alone the head.  Each
// side keeps its own copy of the other's index and reads the real one only
// when its copy says the ring is full (or empty), so that passing a
// character does not move a cache line between the threads each time.

#include <atomic>
#include <cstddef>

template <typename T, std::size_t Capacity>
class SpscRing {
  static_assert((Capacity & (Capacity - 1)) == 0, "capacity is a power of two");

 public:
  // Producer side.
  // Pushes only while at least Least places are free, Value's among them.
  bool PushLeaving(T value, std::size_t least) {
    const std::size_t tail = tail_.load(std::memory_order_relaxed);
    if (Capacity - (tail - headSeen_) < least) {
      headSeen_ = head_.load(std::memory_order_acquire);
      if (Capacity - (tail - headSeen_) < least) return false;
    }
    items_[tail & (Capacity - 1)] = value;
    tail_.store(tail + 1, std::memory_order_release);
    return true;
  }
  bool Push(T value) { return PushLeaving(value, 1); }
  // How many have been pushed since the ring was made: a position that
  // the consumer's Taken reaches once it has taken all of them.
  std::size_t Pushed() const { return tail_.load(std::memory_order_relaxed); }
  // At most this many are queued; exact when the consumer has not moved.
  std::size_t QueuedAtMost() const { return tail_.load(std::memory_order_relaxed) - headSeen_; }
  // Free places now.
  std::size_t Room() {
    headSeen_ = head_.load(std::memory_order_acquire);
    return Capacity - (tail_.load(std::memory_order_relaxed) - headSeen_);
  }
  // Free places, read afresh only when the copy says fewer than Least.
  bool HasRoom(std::size_t least) {
    if (Capacity - QueuedAtMost() >= least) return true;
    return Room() >= least;
  }

  // Consumer side.
  bool Peek(T& value) {
    const std::size_t head = head_.load(std::memory_order_relaxed);
    if (head == tailSeen_) {
      tailSeen_ = tail_.load(std::memory_order_acquire);
      if (head == tailSeen_) return false;
    }
    value = items_[head & (Capacity - 1)];
    return true;
  }
  void Drop(std::size_t count = 1) {
    head_.store(head_.load(std::memory_order_relaxed) + count, std::memory_order_release);
  }
  // How many are queued now, read afresh; At then reads them, oldest
  // first, and Drop takes them, so that a batch costs one exchange with
  // the producer.
  std::size_t Readable() {
    tailSeen_ = tail_.load(std::memory_order_acquire);
    return tailSeen_ - head_.load(std::memory_order_relaxed);
  }
  const T& At(std::size_t index) const {
    return items_[(head_.load(std::memory_order_relaxed) + index) & (Capacity - 1)];
  }
  bool Pop(T& value) {
    if (!Peek(value)) return false;
    Drop();
    return true;
  }
  bool Empty() {
    if (head_.load(std::memory_order_relaxed) != tailSeen_) return false;
    tailSeen_ = tail_.load(std::memory_order_acquire);
    return head_.load(std::memory_order_relaxed) == tailSeen_;
  }
  // The consumer's free count, exact at the moment of reading.
  std::size_t FreeNow() {
    tailSeen_ = tail_.load(std::memory_order_acquire);
    return Capacity - (tailSeen_ - head_.load(std::memory_order_relaxed));
  }
  std::size_t Taken() const { return head_.load(std::memory_order_relaxed); }

  // Either side, when the other thread is stopped.
  void Clear() {
    const std::size_t tail = tail_.load(std::memory_order_acquire);
    head_.store(tail, std::memory_order_release);
    headSeen_ = tailSeen_ = tail;
  }
  bool EmptyWhenStopped() const { return head_.load() == tail_.load(); }

 private:
  // The consumer's line, then the producer's.
  alignas(64) std::atomic<std::size_t> head_{0};
  std::size_t tailSeen_ = 0;
  alignas(64) std::atomic<std::size_t> tail_{0};
  std::size_t headSeen_ = 0;
  alignas(64) T items_[Capacity];
};
