/*
 * Makes repeatable test bytes: 256 counting up from the seed, then generator output.
 */
#include "kermit_files.h"

std::string SampleBytes(std::size_t count, uint32_t seed) {
  std::string bytes;
  uint32_t x = seed;
  for (std::size_t i = 0; i < count; ++i) {
    x = x * 1103515245 + 12345;
    bytes += static_cast<char>(i < 256 ? (i + seed) & 0xFF : x >> 16);
  }
  return bytes;
}
