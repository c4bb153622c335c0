#pragma once
// Test files: pseudo-random contents and whole-file reads.

#include <cstdint>
#include <string>

// Count bytes of a fixed pseudo-random stream; every byte value occurs, so
// control characters of the protocols appear inside the data.
std::string RandomBytes(std::size_t count, uint32_t seed = 1);
void WriteBytes(const std::string& path, const std::string& bytes);
// The file's contents; "<missing>" when it cannot be read.
std::string ReadBytes(const std::string& path);
