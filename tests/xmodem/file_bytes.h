#pragma once
// Test files: pseudo-random contents and whole-file reads that tell a
// missing file.

#include <cstdint>
#include <string>

#include "common/test_files.h"

// Count bytes of a fixed pseudo-random stream; every byte value occurs, so
// control characters of the protocols appear inside the data.
std::string RandomBytes(std::size_t count, uint32_t seed = 1);
// The file's contents; "<missing>" when it cannot be read.
inline std::string ReadBytes(const std::string& path) { return ReadFile(path, MissingFile); }
