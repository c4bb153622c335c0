/*
 * Keeps the one in-memory screen that the main line draws on and the display copies. Calls that
 * change cells or window outlines do so under the lock, release it, and then call
 * DisplayCellsChanged; std::mutex is not recursive, so notifying with it held would deadlock if
 * the callee took a frame on the same thread. ScreenTakeFrame is the matching reader and copies
 * cells and outlines under one lock, so a frame never mixes two states. The cursor stays outside
 * this scheme: it is set without the lock and is not part of a frame.
 */
#include "platform/screen/text_screen.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/screen/screen_display.h"

namespace {

struct TextScreen {
  std::mutex Lock;
  ScreenGrid Cells;
  int CursorRow = 1;
  int CursorColumn = 1;
  // Counts every open window, even past MaxOutlinedWindows, so it may exceed the number of
  // outlines held in Windows.
  int WindowsOpen = 0;
  WindowOutline Windows[MaxOutlinedWindows];

  TextScreen() { Cells.fill(ScreenCell{' ', NormalAttr}); }
};

// Never destroyed: the display thread may still read it while the program
// ends.
TextScreen& Screen() {
  static TextScreen* screen = new TextScreen;
  return *screen;
}

// Turns 1-based coordinates into a row-major index without checking them: row 2, column 1 gives 1
// * 80 + 0 = 80. Callers must clip first.
ScreenCell& CellAt(TextScreen& s, int row, int column) { return s.Cells[(row - 1) * ScreenColumns + (column - 1)]; }

bool OnScreen(int row, int column) { return row >= 1 && row <= ScreenRows && column >= 1 && column <= ScreenColumns; }

}  // namespace

// The pointer stays valid for the life of the program, but reads through it take no lock.
const ScreenCell* ScreenCells() { return Screen().Cells.data(); }

ScreenCell ScreenCellAt(int row, int column) {
  if (!OnScreen(row, column)) return ScreenCell{' ', NormalAttr};
  return CellAt(Screen(), row, column);
}

void ScreenPutText(int row, int column, std::string_view text, std::uint8_t attr) {
  if (row < 1 || row > ScreenRows) return;
  TextScreen& s = Screen();
  {
    std::lock_guard<std::mutex> hold(s.Lock);
    for (std::size_t i = 0; i < text.size(); ++i) {
      long c = column + static_cast<long>(i);
      if (c > ScreenColumns) break;
      // Columns left of the screen are skipped, not shifted: "abc" at column -1 puts only its 'c'
      // on the screen, at column 1.
      if (c >= 1) CellAt(s, row, static_cast<int>(c)) = ScreenCell{static_cast<std::uint8_t>(text[i]), attr};
    }
  }
  DisplayCellsChanged();
}

void ScreenFill(int row, int column, int count, std::uint8_t ch, std::uint8_t attr) {
  if (row < 1 || row > ScreenRows) return;
  int first = std::max(column, 1);
  int last = std::min(column + count - 1, ScreenColumns);
  // Also catches a count of 0 or less: column 5 with count 0 gives first 5 and last 4.
  if (first > last) return;
  TextScreen& s = Screen();
  {
    std::lock_guard<std::mutex> hold(s.Lock);
    for (int c = first; c <= last; ++c) CellAt(s, row, c) = ScreenCell{ch, attr};
  }
  DisplayCellsChanged();
}

void ScreenClear(std::uint8_t attr) {
  TextScreen& s = Screen();
  {
    std::lock_guard<std::mutex> hold(s.Lock);
    s.Cells.fill(ScreenCell{' ', attr});
  }
  DisplayCellsChanged();
}

void ScreenScrollUp(std::uint8_t attr) {
  TextScreen& s = Screen();
  {
    std::lock_guard<std::mutex> hold(s.Lock);
    // Source and destination overlap by 23 rows, which memmove allows and memcpy does not.
    std::memmove(s.Cells.data(), s.Cells.data() + ScreenColumns, sizeof(ScreenCell) * ScreenColumns * (ScreenRows - 1));
    std::fill(s.Cells.end() - ScreenColumns, s.Cells.end(), ScreenCell{' ', attr});
  }
  DisplayCellsChanged();
}

// Reads without the lock, which is enough because the main line that calls it is also the only
// writer. Into must hold width * height cells, packed with no gap between rows.
void ScreenSaveRect(int top, int left, int bottom, int right, ScreenCell* into) {
  TextScreen& s = Screen();
  int width = right - left + 1;
  for (int r = top; r <= bottom; ++r, into += width) {
    std::memcpy(into, &CellAt(s, r, left), sizeof(ScreenCell) * width);
  }
}

void ScreenRestoreRect(int top, int left, int bottom, int right, const ScreenCell* from) {
  TextScreen& s = Screen();
  int width = right - left + 1;
  {
    std::lock_guard<std::mutex> hold(s.Lock);
    for (int r = top; r <= bottom; ++r, from += width) {
      std::memcpy(&CellAt(s, r, left), from, sizeof(ScreenCell) * width);
    }
  }
  DisplayCellsChanged();
}

int ScreenCursorRow() { return Screen().CursorRow; }
int ScreenCursorColumn() { return Screen().CursorColumn; }

void ScreenSetCursor(int row, int column) {
  TextScreen& s = Screen();
  s.CursorRow = std::clamp(row, 1, ScreenRows);
  s.CursorColumn = std::clamp(column, 1, ScreenColumns);
}

int ScreenWindowsOpen() { return Screen().WindowsOpen; }

void ScreenAddWindow(int top, int left, int bottom, int right) {
  TextScreen& s = Screen();
  {
    std::lock_guard<std::mutex> hold(s.Lock);
    // A fifth window gets no outline but is still counted, so that each ScreenDropWindow matches
    // one ScreenAddWindow. The zero length keeps a reused slot from showing the summary of an
    // earlier window.
    if (s.WindowsOpen < MaxOutlinedWindows) s.Windows[s.WindowsOpen] = WindowOutline{top, left, bottom, right, 0, {}};
    ++s.WindowsOpen;
  }
  DisplayCellsChanged();
}

void ScreenDropWindow() {
  TextScreen& s = Screen();
  {
    std::lock_guard<std::mutex> hold(s.Lock);
    if (s.WindowsOpen > 0) --s.WindowsOpen;
  }
  DisplayCellsChanged();
}

void ScreenSetWindowSummary(std::string_view line) {
  TextScreen& s = Screen();
  {
    std::lock_guard<std::mutex> hold(s.Lock);
    // With five windows open the newest has no slot, and writing to Windows[4] would run past the
    // array.
    if (s.WindowsOpen == 0 || s.WindowsOpen > MaxOutlinedWindows) return;
    WindowOutline& w = s.Windows[s.WindowsOpen - 1];
    w.SummaryLength = static_cast<int>(std::min<std::size_t>(line.size(), MaxSummaryLength));
    // No terminating zero is stored; readers must go by SummaryLength.
    std::memcpy(w.Summary, line.data(), static_cast<std::size_t>(w.SummaryLength));
  }
  DisplayCellsChanged();
}

void ScreenTakeFrame(ScreenFrame& frame) {
  TextScreen& s = Screen();
  std::lock_guard<std::mutex> hold(s.Lock);
  frame.Cells = s.Cells;
  frame.WindowsOpen = s.WindowsOpen;
  // Only the outlines in use are copied; later entries of frame.Windows keep what the caller had
  // there.
  std::copy_n(s.Windows, std::min(s.WindowsOpen, MaxOutlinedWindows), frame.Windows);
}
