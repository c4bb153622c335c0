#pragma once
// One direction of the cable.  Characters taken from the sending end wait in
// a transmit buffer, as in a serial driver; the transmitter puts one on the
// line at the start of each character time, where the line may damage it;
// it then travels to the receiving end, which it reaches at a known time.
// Times are nanoseconds of the monotonic clock, passed in by the caller.

#include <cstddef>
#include <cstdint>
#include <deque>

#include "tools/nullmodem/byte_queue.h"
#include "tools/nullmodem/cable_options.h"
#include "tools/nullmodem/random_stream.h"

// A cut is one event of the whole cable: the count runs over both directions.
struct LineCut {
  bool Enabled = false;
  std::uint64_t After = 0;
  std::uint64_t Taken = 0;
};

struct DirectionCounts {
  std::uint64_t Chars = 0;  // put on the line by the sender
  std::uint64_t BitsFlipped = 0;
  std::uint64_t Dropped = 0;
  std::uint64_t Bursts = 0;
  std::uint64_t BurstChars = 0;
  std::uint64_t LostAfterCut = 0;
};

class LineDirection {
 public:
  LineDirection(const CableOptions& options, std::uint64_t stream, LineCut& cut);

  // Room left in the transmit buffer.
  std::size_t Room() const;
  // Takes characters from the sender into the transmit buffer at Now.
  void Accept(const std::uint8_t* data, std::size_t count, std::int64_t now);
  // Puts on the line every buffered character whose character time has
  // begun by Now, while the receiving side has room for it.
  void Advance(std::int64_t now);
  // True when Advance has a character to send at NextSlot.
  bool Sending() const { return !transmit_.Empty() && !Full(); }
  // When the next character time begins.
  std::int64_t NextSlot() const;

  // Copies to Out the characters that have reached the far end by Now, up
  // to Max, oldest first; Delivered then removes the ones passed on.
  std::size_t Arrived(std::int64_t now, std::uint8_t* out, std::size_t max) const;
  void Delivered(std::size_t count);
  bool Empty() const { return in_flight_.Empty(); }
  // Arrival time of the oldest character in flight; the line must not be empty.
  std::int64_t NextArrival() const { return arrivals_.front().Time; }

  const DirectionCounts& Counts() const { return counts_; }

 private:
  // Characters in flight that arrive at the same time, oldest first.
  struct Arrival {
    std::int64_t Time;
    std::size_t Count;
  };

  bool Paced() const { return bits_per_second_ != 0; }
  // True when the characters on their way leave no room for more: the
  // receiving end has stopped reading.
  bool Full() const { return in_flight_.Size() >= in_flight_room_; }
  // Start of character time Index since the line last went busy.
  std::int64_t SlotTime(std::uint64_t index) const;
  void Transmit(std::uint8_t byte, std::int64_t arrival);
  void Damage(std::uint8_t byte, std::int64_t arrival);
  void Land(std::uint8_t byte, std::int64_t arrival);
  // Counts the last Count characters put in flight as arriving at Time.
  void Arrive(std::int64_t time, std::size_t count);

  std::uint64_t bits_per_second_;
  std::int64_t latency_ns_;
  double bit_error_rate_, drop_rate_, garbage_rate_;
  bool undamaged_;
  std::size_t in_flight_room_;
  LineCut& cut_;
  RandomStream random_;
  std::uint64_t bits_to_next_flip_;

  ByteQueue transmit_;
  std::int64_t epoch_ = 0;  // when the line last went busy
  std::uint64_t slots_used_ = 0;
  bool stalled_ = false;  // the transmitter waited for the receiving side

  ByteQueue in_flight_;
  std::deque<Arrival> arrivals_;
  DirectionCounts counts_;
};
