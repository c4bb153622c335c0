/*
 * Makes repeatable bytes from the top bits of a linear congruential generator, whose low bits
 * repeat sooner.
 */
#include "file_bytes.h"

std::string RandomBytes(std::size_t count, uint32_t seed) {
  std::string bytes(count, '\0');
  uint32_t state = seed * 2654435761u + 1;
  for (char& b : bytes) {
    state = state * 1664525u + 1013904223u;
    b = static_cast<char>(state >> 24);
  }
  return bytes;
}
