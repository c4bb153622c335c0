#include "platform/screen/terminal_renderer.h"

#include "platform/screen/cp437.h"

namespace {

// The PC numbers its colours blue = 1, green = 2, red = 4; ANSI numbers
// them red = 1, green = 2, blue = 4.
constexpr int AnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Bridging a short run of unchanged cells is cheaper than moving the
// cursor over it.
constexpr int MaxBridgedCells = 3;

}  // namespace

void AppendSgr(std::string& out, std::uint8_t attr) {
  int fg = attr & 0x0F;
  int bg = (attr >> 4) & 0x07;
  int fgCode = (fg & 0x08 ? 90 : 30) + AnsiColour[fg & 0x07];
  out += "\x1b[";
  out += std::to_string(fgCode);
  out += ';';
  out += std::to_string(40 + AnsiColour[bg]);
  out += 'm';
}

void TerminalRenderer::Invalidate() {
  valid_ = false;
  attr_ = -1;
  row_ = 0;
  column_ = 0;
}

void TerminalRenderer::MoveTo(int row, int column, std::string& out) {
  if (row == row_ && column == column_) return;
  out += "\x1b[";
  out += std::to_string(row);
  out += ';';
  out += std::to_string(column);
  out += 'H';
  row_ = row;
  column_ = column;
}

void TerminalRenderer::PutCell(const ScreenCell& cell, std::string& out) {
  if (cell.Attr != attr_) {
    AppendSgr(out, cell.Attr);
    attr_ = cell.Attr;
  }
  AppendCp437AsUtf8(out, cell.Char);
  // After the last column the terminal's cursor waits to wrap; where it
  // stands then differs between terminals, so it is moved explicitly next.
  if (++column_ > ScreenColumns) column_ = 0;
}

void TerminalRenderer::Render(const ScreenGrid& next, std::string& out) {
  for (int row = 1; row <= ScreenRows; ++row) {
    const ScreenCell* now = &next[(row - 1) * ScreenColumns];
    const ScreenCell* was = &shown_[(row - 1) * ScreenColumns];
    int column = 1;
    while (column <= ScreenColumns) {
      if (valid_ && now[column - 1] == was[column - 1]) {
        ++column;
        continue;
      }
      // A run of changed cells, taking in short stretches of unchanged ones.
      int end = column;
      for (int c = column + 1; c <= ScreenColumns; ++c) {
        if (!valid_ || !(now[c - 1] == was[c - 1])) {
          end = c;
        } else if (c - end > MaxBridgedCells) {
          break;
        }
      }
      MoveTo(row, column, out);
      for (int c = column; c <= end; ++c) PutCell(now[c - 1], out);
      column = end + 1;
    }
  }
  shown_ = next;
  valid_ = true;
}
