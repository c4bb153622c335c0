#pragma once
// Draws the text screen on an ANSI terminal that takes UTF-8: characters
// as the Unicode forms of code page 437, attributes as the 16 colours
// (foreground bits 0-3, background bits 4-6; the blink bit 7 is ignored,
// so a blinking attribute shows steady).  Like a terminal multiplexer it
// remembers what it last sent and sends only the cells that changed.

#include <cstdint>
#include <string>

#include "platform/screen/text_screen.h"

// Appends the select-graphic-rendition sequence that sets Attr's colours.
void AppendSgr(std::string& out, std::uint8_t attr);

class TerminalRenderer {
 public:
  // Appends to Out what turns the terminal's picture into Next: the whole
  // screen the first time and after Invalidate, otherwise only the cells
  // that changed since the last call.
  void Render(const ScreenGrid& next, std::string& out);

  // The terminal's picture is unknown (freshly cleared, or drawn by
  // someone else): the next Render draws every cell.
  void Invalidate();

 private:
  void MoveTo(int row, int column, std::string& out);
  void PutCell(const ScreenCell& cell, std::string& out);

  ScreenGrid shown_{};
  bool valid_ = false;
  int attr_ = -1;    // the terminal's current colours, -1 when unknown
  int row_ = 0;      // the terminal's cursor, 0 when unknown
  int column_ = 0;
};
