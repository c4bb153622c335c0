/*
 * Produces repeatable random draws from four words of state, expanded from a seed and a stream
 * number. Unit, Chance and Geometric all draw through Next, so the order of calls decides every
 * later result.
 */
#include "tools/nullmodem/random_stream.h"

#include <cmath>

namespace {

std::uint64_t SplitMix(std::uint64_t& x) {
  std::uint64_t z = (x += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

std::uint64_t RotateLeft(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

}  // namespace

RandomStream::RandomStream(std::uint64_t seed, std::uint64_t stream) {
  // The seed is mixed before the stream number goes in; otherwise seed 0 with stream 1 would equal
  // seed 1 with stream 0.
  std::uint64_t x = SplitMix(seed) ^ stream;
  for (auto& word : state_) word = SplitMix(x);
}

std::uint64_t RandomStream::Next() {
  std::uint64_t result = RotateLeft(state_[1] * 5, 7) * 9;
  std::uint64_t t = state_[1] << 17;
  state_[2] ^= state_[0];
  state_[3] ^= state_[1];
  state_[1] ^= state_[2];
  state_[0] ^= state_[3];
  state_[2] ^= t;
  state_[3] = RotateLeft(state_[3], 45);
  return result;
}

double RandomStream::Unit() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }

bool RandomStream::Chance(double p) { return p > 0 && Unit() < p; }

// Inverts the distribution with a single draw: for p = 0.5 and Unit() = 0.8, log(0.2) / log(0.5)
// is about 2.32, giving 2.
std::uint64_t RandomStream::Geometric(double p) {
  if (p >= 1) return 0;
  // 1 - Unit() lies in (0, 1], so the logarithm is finite.
  double gap = std::floor(std::log(1.0 - Unit()) / std::log1p(-p));
  // Past 2^62 bits no run of the cable will ever reach the flip.
  return gap < 0x1.0p62 ? static_cast<std::uint64_t>(gap) : (1ULL << 62);
}
