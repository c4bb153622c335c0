/*
 * Reads a text once from left to right, setting the sign and radix aside while the digits build up
 * in a 64-bit magnitude. The caller's Value is written only after the whole text proved valid, so
 * a refused text leaves it unchanged.
 */
#include "frontend/command_line_number.h"

namespace {

int DigitValue(char C, int Radix) {
  int value;
  if (C >= '0' && C <= '9')
    value = C - '0';
  else if (C >= 'A' && C <= 'F')
    value = C - 'A' + 10;
  else if (C >= 'a' && C <= 'f')
    value = C - 'a' + 10;
  else
    return -1;
  return value < Radix ? value : -1;
}

}  // namespace

bool ReadNumber(std::string_view Text, int32_t& Value) {
  std::size_t i = 0;
  while (i < Text.size() && Text[i] == ' ') ++i;
  bool negative = false;
  if (i < Text.size() && (Text[i] == '+' || Text[i] == '-')) negative = Text[i++] == '-';
  int radix = 10;
  if (i < Text.size() && Text[i] == '$') {
    radix = 16;
    ++i;
  }
  if (i == Text.size()) return false;
  // The magnitude may reach 2^31 only for a negative number.
  const int64_t limit = negative ? int64_t(1) << 31 : (int64_t(1) << 31) - 1;
  int64_t magnitude = 0;
  for (; i < Text.size(); ++i) {
    const int digit = DigitValue(Text[i], radix);
    if (digit < 0) return false;
    magnitude = magnitude * radix + digit;
    // Tested after each digit, so the 64-bit magnitude cannot overflow however long the text is:
    // "2147483648" is refused here, while "-2147483648" passes.
    if (magnitude > limit) return false;
  }
  Value = static_cast<int32_t>(negative ? -magnitude : magnitude);
  return true;
}
