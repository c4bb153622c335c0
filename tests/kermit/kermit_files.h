#pragma once
// Test files of the Kermit tests: contents with every byte value, and
// whole-file reads and writes.

#include <cstdint>
#include <string>

// Count bytes, every value among the first 256, differing with Seed.
std::string SampleBytes(std::size_t count, uint32_t seed);
std::string ReadFile(const std::string& path);  // "<missing>" when absent
void WriteFile(const std::string& path, const std::string& bytes);
