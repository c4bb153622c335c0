#pragma once
// Whole files and test data for the tests: a file written or read at once,
// and a fixed pseudo-random stream of bytes.

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

// What ReadFile answers, when asked to, for a file it cannot open: a test
// that compares contents then tells a missing file from an empty one.
inline const std::string MissingFile = "<missing>";

// Writes Bytes as the whole file at Path.
inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The whole file at Path; Missing when it cannot be opened.
inline std::string ReadFile(const std::string& path, const std::string& missing = "") {
  std::ifstream in(path, std::ios::binary);
  if (!in) return missing;
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// Count bytes of a fixed xorshift stream, differing with Seed; every byte
// value occurs, so the control characters of the protocols and the cable
// appear inside the data.
std::string XorshiftBytes(std::size_t count, uint32_t seed);
