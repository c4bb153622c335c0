#pragma once
// Test data of the Kermit tests: contents with every byte value, so each
// prefix and control quote occurs; whole-file reads and writes are the
// shared ones.

#include <cstdint>
#include <string>

#include "common/test_files.h"

// Count bytes, every value among the first 256, differing with Seed.
std::string SampleBytes(std::size_t count, uint32_t seed);
