/*
 * Generates repeatable test bytes from a seeded 32-bit xorshift.
 */
#include "common/test_files.h"

std::string XorshiftBytes(std::size_t count, uint32_t seed) {
  std::string bytes(count, '\0');
  // Seed 0 gives 1; xorshift never leaves zero.
  uint32_t x = seed * 2654435761u + 1;
  for (char& b : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<char>(x >> 24);
  }
  return bytes;
}
