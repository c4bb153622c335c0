#pragma once
// How each character of code page 437 is written to the user's terminal,
// in the character set of the user's locale: UTF-8 takes every glyph; a
// single-byte set takes those it has (the accented letters of latin-1),
// and where it has none the box lines, shades and blocks are drawn with
// ASCII stand-ins ("+", "-", "|", "#", ".") and anything else as "?".

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

struct GlyphSet {
  std::array<std::string, 256> Bytes;
  const std::string& operator[](std::uint8_t code) const { return Bytes[code]; }
};

// The character set of the locale the environment names (LC_ALL,
// LC_CTYPE, LANG), as nl_langinfo spells it: "UTF-8", "ISO-8859-1",
// "ANSI_X3.4-1968" for the C locale.
std::string LocaleCodeset();

GlyphSet GlyphsForCodeset(std::string_view codeset);
