#pragma once
// The PC's character set, code page 437, as Unicode: every one of the 256
// codes has a glyph on the PC screen, the control codes and the box-drawing
// characters included, so a terminal shows them through their Unicode forms.

#include <cstdint>
#include <string>

char32_t Cp437ToUnicode(std::uint8_t code);

// Appends the UTF-8 form of the glyph of Code to Out.
void AppendCp437AsUtf8(std::string& out, std::uint8_t code);
