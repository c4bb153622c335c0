#include "tools/nullmodem/line_direction.h"

#include <algorithm>

namespace {

// 8N1: a start bit, eight data bits and a stop bit.
constexpr std::int64_t BitsPerChar = 10;
constexpr std::int64_t NsPerSecond = 1'000'000'000;
// As much as a serial driver buffers for its transmitter: a sender's write
// is taken at once while it fits there, as on a serial port, and the
// sender is held back only when the line falls that far behind.
constexpr std::size_t TransmitBuffer = 4096;
// What may wait on the line for a receiving end that is not reading,
// beyond the characters that latency keeps in flight anyway.
constexpr std::size_t WaitingRoom = 64 * 1024;
constexpr std::size_t UnpacedRoom = 1024 * 1024;
constexpr int LongestBurst = 16;

}  // namespace

LineDirection::LineDirection(const CableOptions& options, std::uint64_t stream, LineCut& cut)
    : bits_per_second_(options.BitsPerSecond),
      latency_ns_(options.LatencyNs),
      bit_error_rate_(options.BitErrorRate),
      drop_rate_(options.DropRate),
      garbage_rate_(options.GarbageRate),
      undamaged_(options.BitErrorRate == 0 && options.DropRate == 0 && options.GarbageRate == 0),
      cut_(cut),
      random_(options.Seed, stream),
      bits_to_next_flip_(options.BitErrorRate > 0 ? random_.Geometric(options.BitErrorRate) : UINT64_MAX) {
  if (Paced()) {
    auto chars_per_second = static_cast<double>(bits_per_second_) / BitsPerChar;
    in_flight_room_ =
        WaitingRoom + static_cast<std::size_t>(chars_per_second * static_cast<double>(latency_ns_) / NsPerSecond);
  } else {
    in_flight_room_ = UnpacedRoom;
  }
}

std::size_t LineDirection::Room() const {
  std::size_t limit = Paced() ? TransmitBuffer : UnpacedRoom;
  return transmit_.Size() < limit ? limit - transmit_.Size() : 0;
}

std::int64_t LineDirection::SlotTime(std::uint64_t index) const {
  // Rounded up, so that a character time has surely begun at its slot time;
  // the product needs more than 64 bits on long runs.
  unsigned __int128 scaled = static_cast<unsigned __int128>(index) * (BitsPerChar * NsPerSecond);
  return epoch_ + static_cast<std::int64_t>((scaled + bits_per_second_ - 1) / bits_per_second_);
}

std::int64_t LineDirection::NextSlot() const { return Paced() ? SlotTime(slots_used_) : epoch_; }

void LineDirection::Accept(const std::uint8_t* data, std::size_t count, std::int64_t now) {
  if (count == 0) return;
  // Characters that find the line idle start it afresh; the time it stood
  // idle is not owed to them.
  if (transmit_.Empty() && NextSlot() < now) {
    epoch_ = now;
    slots_used_ = 0;
  }
  transmit_.Append(data, count);
}

void LineDirection::Advance(std::int64_t now) {
  if (!Paced() && undamaged_ && !cut_.Enabled) {
    // Everything goes at once, as it is: moved in blocks rather than
    // character by character, which is what lets the line run at memory speed.
    std::uint8_t block[4096];
    while (!transmit_.Empty() && !Full()) {
      std::size_t count = std::min({transmit_.Size(), sizeof block, in_flight_room_ - in_flight_.Size()});
      transmit_.Peek(block, count);
      transmit_.Drop(count);
      in_flight_.Append(block, count);
      Arrive(now + latency_ns_, count);
      counts_.Chars += count;
    }
    return;
  }
  while (!transmit_.Empty()) {
    if (Full()) {
      stalled_ = true;
      return;
    }
    if (stalled_ && NextSlot() < now) {
      epoch_ = now;
      slots_used_ = 0;
    }
    stalled_ = false;
    std::int64_t arrival = now + latency_ns_;
    if (Paced()) {
      // The schedule is absolute: a late call sends every character whose
      // time has come, so waking late never slows the line down.
      if (SlotTime(slots_used_) > now) return;
      arrival = SlotTime(slots_used_ + 1) + latency_ns_;
      ++slots_used_;
    }
    Transmit(transmit_.PopFront(), arrival);
  }
}

void LineDirection::Transmit(std::uint8_t byte, std::int64_t arrival) {
  ++counts_.Chars;
  if (cut_.Enabled && cut_.Taken >= cut_.After) {
    ++counts_.LostAfterCut;
    return;
  }
  ++cut_.Taken;
  Damage(byte, arrival);
}

void LineDirection::Damage(std::uint8_t byte, std::int64_t arrival) {
  // The draws come in a fixed order for every character, so that the same
  // seed damages the same characters however the sender's writes are cut up.
  if (random_.Chance(drop_rate_)) {
    ++counts_.Dropped;
  } else {
    while (bits_to_next_flip_ < 8) {
      byte ^= static_cast<std::uint8_t>(1u << bits_to_next_flip_);
      ++counts_.BitsFlipped;
      bits_to_next_flip_ += 1 + random_.Geometric(bit_error_rate_);
    }
    if (bits_to_next_flip_ != UINT64_MAX) bits_to_next_flip_ -= 8;
    Land(byte, arrival);
  }
  if (random_.Chance(garbage_rate_)) {
    auto length = static_cast<int>(1 + random_.Next() % LongestBurst);
    ++counts_.Bursts;
    counts_.BurstChars += length;
    for (int i = 0; i < length; ++i) Land(static_cast<std::uint8_t>(random_.Next() >> 56), arrival);
  }
}

void LineDirection::Land(std::uint8_t byte, std::int64_t arrival) {
  in_flight_.Push(byte);
  Arrive(arrival, 1);
}

void LineDirection::Arrive(std::int64_t time, std::size_t count) {
  if (!arrivals_.empty() && arrivals_.back().Time == time)
    arrivals_.back().Count += count;
  else
    arrivals_.push_back({time, count});
}

std::size_t LineDirection::Arrived(std::int64_t now, std::uint8_t* out, std::size_t max) const {
  std::size_t n = 0;
  for (auto it = arrivals_.begin(); it != arrivals_.end() && n < max && it->Time <= now; ++it) n += it->Count;
  n = std::min(n, max);
  in_flight_.Peek(out, n);
  return n;
}

void LineDirection::Delivered(std::size_t count) {
  in_flight_.Drop(count);
  while (count > 0) {
    Arrival& oldest = arrivals_.front();
    std::size_t part = std::min(count, oldest.Count);
    oldest.Count -= part;
    count -= part;
    if (oldest.Count == 0) arrivals_.pop_front();
  }
}
