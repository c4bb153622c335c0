#pragma once
// Upper-casing and the range test.

#include <cstdint>
#include <string_view>

#include "support/short_string.h"

// S with a to z replaced by A to Z; every other character unchanged.
String255 UpperCase(std::string_view S);

// Lo <= V <= Hi.
bool Between(uint16_t V, uint16_t Lo, uint16_t Hi);
