#include "platform/screen/terminal_renderer.h"

namespace {

// The PC numbers its colours blue = 1, green = 2, red = 4; terminfo (as
// ANSI) numbers them red = 1, green = 2, blue = 4.
constexpr int AnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr int BrightBit = 0x08;
constexpr int BrightColours = 16;  // terminals with fewer show bright as bold

// Bridging a short run of unchanged cells is cheaper than moving the
// cursor over it.
constexpr int MaxBridgedCells = 3;

}  // namespace

void AppendColours(const TerminalCaps& caps, std::uint8_t attr, bool& bright, std::string& out) {
  if (caps.Colours == 0) return;
  const int fg = attr & 0x0F;
  const int bg = (attr >> 4) & 0x07;
  int foreground = AnsiColour[fg & 0x07];
  if (caps.Colours >= BrightColours) {
    if (fg & BrightBit) foreground += 8;
  } else {
    const bool wanted = (fg & BrightBit) != 0 && !caps.Bright.empty();
    // Bold is only undone by resetting every attribute.
    if (bright && !wanted) out += caps.ResetAttributes;
    if (wanted && !bright) out += caps.Bright;
    bright = wanted;
  }
  out += caps.Foreground(foreground);
  out += caps.Background(AnsiColour[bg]);
}

void TerminalRenderer::Invalidate() {
  valid_ = false;
  relative_ = false;
  attr_ = -1;
  row_ = 0;
  column_ = 0;
}

void TerminalRenderer::InvalidateAt(int row, int column) {
  Invalidate();
  relative_ = true;
  row_ = row;
  column_ = column;
}

void TerminalRenderer::MoveTo(int row, int column, std::string& out) {
  if (row == row_ && column == column_) return;
  if (!relative_) {
    out += caps_.MoveTo(row, column);
    row_ = row;
    column_ = column;
    return;
  }
  if (row < row_) out += caps_.Up(row_ - row);
  if (row > row_) out += caps_.Down(row - row_);
  row_ = row;
  if (column_ == 0 || column < column_) {
    out += '\r';
    column_ = 1;
  }
  if (column > column_) out += caps_.Right(column - column_);
  column_ = column;
}

void TerminalRenderer::PutCell(const ScreenCell& cell, int columns, std::string& out) {
  if (cell.Attr != attr_) {
    AppendColours(caps_, cell.Attr, bright_, out);
    attr_ = cell.Attr;
  }
  out += glyphs_[cell.Char];
  // After the last column the terminal's cursor waits to wrap; where it
  // stands then differs between terminals, so it is placed explicitly next.
  if (++column_ > columns) column_ = 0;
}

void TerminalRenderer::Render(const ScreenGrid& next, int rows, int columns, std::string& out) {
  for (int row = 1; row <= rows; ++row) {
    const ScreenCell* now = &next[(row - 1) * ScreenColumns];
    const ScreenCell* was = &shown_[(row - 1) * ScreenColumns];
    int column = 1;
    while (column <= columns) {
      if (valid_ && now[column - 1] == was[column - 1]) {
        ++column;
        continue;
      }
      // A run of changed cells, taking in short stretches of unchanged ones.
      int end = column;
      for (int c = column + 1; c <= columns; ++c) {
        if (!valid_ || !(now[c - 1] == was[c - 1])) {
          end = c;
        } else if (c - end > MaxBridgedCells) {
          break;
        }
      }
      MoveTo(row, column, out);
      for (int c = column; c <= end; ++c) PutCell(now[c - 1], columns, out);
      column = end + 1;
    }
  }
  shown_ = next;
  valid_ = true;
}
