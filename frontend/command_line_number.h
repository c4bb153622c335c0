#pragma once
// The one number syntax of the command line: optional leading blanks, an
// optional '+' or '-', then decimal digits or '$' and hexadecimal digits,
// with a value that fits in a signed 32-bit integer.  Any other text, the
// empty text included, is not a number.

#include <cstdint>
#include <string_view>

bool ReadNumber(std::string_view Text, int32_t& Value);
