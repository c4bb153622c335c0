#pragma once
// Draws the text screen, or a view composed from it, on the user's
// terminal as its terminfo entry says: characters in the locale's
// character set (platform/screen/glyph_set.h), attributes as colours where
// the terminal has them (foreground bits 0-3, background bits 4-6; the
// blink bit 7 is ignored, so a blinking attribute shows steady).  Like a
// terminal multiplexer it remembers what it last sent and sends only the
// cells that changed.
//
// It places the cursor either by address, in a screen of its own (the
// alternate screen), or by moves relative to where it left it, in a band
// of rows among the user's lines.

#include <cstdint>
#include <string>

#include "platform/screen/glyph_set.h"
#include "platform/screen/terminal_caps.h"
#include "platform/screen/text_screen.h"

// Appends what sets Attr's colours on a terminal with Caps' colours;
// nothing when it has none.  Bright is whether the bright (bold) form is
// on now, and is updated.
void AppendColours(const TerminalCaps& caps, std::uint8_t attr, bool& bright, std::string& out);

class TerminalRenderer {
 public:
  // Both are kept by reference and must outlive the renderer.
  TerminalRenderer(const TerminalCaps& caps, const GlyphSet& glyphs) : caps_(caps), glyphs_(glyphs) {}

  // Appends to Out what turns the terminal's picture into the first Rows
  // rows and Columns columns of Next: all of them the first time and after
  // an invalidation, otherwise only the cells that changed since the last
  // call.
  void Render(const ScreenGrid& next, int rows, int columns, std::string& out);

  // The terminal's picture is unknown (freshly cleared, or drawn by
  // someone else): the next Render draws every cell.  The cursor is then
  // placed by address.
  void Invalidate();
  // The same, with the cursor known to stand at Row and Column of the
  // band: it is placed by relative moves from there on.
  void InvalidateAt(int row, int column);

  // Appends what takes the cursor to Row, Column.
  void MoveTo(int row, int column, std::string& out);
  int Row() const { return row_; }

 private:
  void PutCell(const ScreenCell& cell, int columns, std::string& out);

  const TerminalCaps& caps_;
  const GlyphSet& glyphs_;
  ScreenGrid shown_{};
  bool valid_ = false;
  bool relative_ = false;
  int attr_ = -1;  // the terminal's current colours, -1 when unknown
  bool bright_ = false;
  int row_ = 0;  // the terminal's cursor, 0 when unknown
  int column_ = 0;
};
