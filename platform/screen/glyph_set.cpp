/*
 * Builds a 256-entry table of output bytes, so that writing a character is later one lookup.
 * LocaleCodeset reads the name of the character set from the environment's locale, and
 * GlyphsForCodeset turns such a name into the table. UTF-8 is filled directly; for any other set
 * the codes beyond ASCII go one by one through iconv, with StandIn for what it refuses.
 */
#include "platform/screen/glyph_set.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include "platform/screen/cp437.h"

namespace {

constexpr std::uint8_t LightShade = 0xB0, MediumShade = 0xB1, DarkShade = 0xB2;
constexpr std::uint8_t FirstBoxChar = 0xB3, LastBoxChar = 0xDA;
constexpr std::uint8_t FirstBlock = 0xDB, LastBlock = 0xDF;
constexpr std::uint8_t BlackSquare = 0xFE;

bool IsHorizontalLine(std::uint8_t code) { return code == 0xC4 || code == 0xCD; }
bool IsVerticalLine(std::uint8_t code) { return code == 0xB3 || code == 0xBA; }

// The ASCII stand-in of a glyph the character set lacks.
char StandIn(std::uint8_t code) {
  if (code == LightShade || code == MediumShade) return '.';
  if (code == DarkShade || (code >= FirstBlock && code <= LastBlock) || code == BlackSquare) return '#';
  // The line codes lie inside the box range (0xC4 is between 0xB3 and 0xDA), so they are tested
  // before it; otherwise they would come out as '+'.
  if (IsHorizontalLine(code)) return '-';
  if (IsVerticalLine(code)) return '|';
  if (code >= FirstBoxChar && code <= LastBoxChar) return '+';  // corners, tees and crossings
  return '?';
}

bool IsUtf8(std::string_view codeset) { return codeset == "UTF-8" || codeset == "utf-8" || codeset == "utf8"; }

}  // namespace

std::string LocaleCodeset() {
  // A locale object of its own: the process's locale, which the C library
  // uses for the case of letters, stays "C".
  locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) return "ANSI_X3.4-1968";
  // Copied before freelocale, since the returned text may belong to the locale.
  std::string codeset = nl_langinfo_l(CODESET, locale);
  freelocale(locale);
  return codeset;
}

GlyphSet GlyphsForCodeset(std::string_view codeset) {
  GlyphSet set;
  if (IsUtf8(codeset)) {
    for (int code = 0; code < 256; ++code) AppendCp437AsUtf8(set.Bytes[code], static_cast<std::uint8_t>(code));
    return set;
  }
  const std::string target(codeset);
  iconv_t convert = iconv_open(target.c_str(), "UTF-8");
  for (int code = 0; code < 256; ++code) {
    const auto c = static_cast<std::uint8_t>(code);
    std::string& out = set.Bytes[code];
    if (Cp437ToUnicode(c) < 0x80) {
      out = static_cast<char>(Cp437ToUnicode(c));
      continue;
    }
    if (convert != reinterpret_cast<iconv_t>(-1)) {
      std::string utf8;
      AppendCp437AsUtf8(utf8, c);
      char converted[8];
      char* in = utf8.data();
      std::size_t inLeft = utf8.size();
      char* to = converted;
      std::size_t toLeft = sizeof converted;
      // Returns the converter to its initial state, so that a failed character cannot affect the
      // next.
      iconv(convert, nullptr, nullptr, nullptr, nullptr);
      // For ISO-8859-1, 0x82 (é) goes in as C3 A9 and comes out as the single byte E9.
      if (iconv(convert, &in, &inLeft, &to, &toLeft) != static_cast<std::size_t>(-1) && inLeft == 0 &&
          to != converted) {
        out.assign(converted, static_cast<std::size_t>(to - converted));
        continue;
      }
    }
    out = StandIn(c);
  }
  if (convert != reinterpret_cast<iconv_t>(-1)) iconv_close(convert);
  return set;
}
