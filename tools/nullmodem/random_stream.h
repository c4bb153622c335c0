#pragma once
// The cable's damage comes from its own generator (xoshiro256**, seeded
// through splitmix64) rather than the standard library's distributions, so
// that a seed gives the same damage with any compiler and library.

#include <cstdint>

class RandomStream {
 public:
  // Streams with the same seed and different numbers are unrelated.
  RandomStream(std::uint64_t seed, std::uint64_t stream);

  std::uint64_t Next();
  // A uniform number in [0, 1).
  double Unit();
  // True with probability P; draws nothing when P is 0.
  bool Chance(double p);
  // Number of failures before the first success of trials with probability P
  // (P > 0): the distance to the next flipped bit.
  std::uint64_t Geometric(double p);

 private:
  std::uint64_t state_[4];
};
