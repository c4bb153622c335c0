/*
 * Upper-casing edits a String255 copy by character arithmetic, without the locale; Between is
 * false when Lo exceeds Hi.
 */
#include "support/string_helpers.h"

String255 UpperCase(std::string_view S) {
  String255 result(S);
  for (std::size_t i = 0; i < result.size(); ++i)
    if (result[i] >= 'a' && result[i] <= 'z') result[i] = static_cast<char>(result[i] - 'a' + 'A');
  return result;
}

bool Between(uint16_t V, uint16_t Lo, uint16_t Hi) { return Lo <= V && V <= Hi; }
