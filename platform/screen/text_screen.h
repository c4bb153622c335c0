#pragma once
// The PC's text screen: 25 rows of 80 cells, each a character of code page
// 437 and its colour attribute (background * 16 + foreground), and a
// cursor.  The cells are the truth; what a terminal shows is drawn from
// them (platform/screen/screen_display.h).  Rows and columns count from 1
// at the top left, as on the PC; writes outside the screen are clipped.
//
// Only the main line writes the cells.  The display reads them from its
// own thread through ScreenTakeFrame, which is why every change takes the
// screen's lock.

#include <array>
#include <cstdint>
#include <string_view>

constexpr int ScreenRows = 25;
constexpr int ScreenColumns = 80;
// Light grey on black, the attribute of a cleared screen and of console text.
constexpr std::uint8_t NormalAttr = 0x07;

struct ScreenCell {
  std::uint8_t Char;
  std::uint8_t Attr;
  friend bool operator==(const ScreenCell&, const ScreenCell&) = default;
};

using ScreenGrid = std::array<ScreenCell, ScreenRows * ScreenColumns>;

// An open window as the display sees it: where its frame lies, and the
// one line its owner gave to stand for it where the terminal has no room
// for the screen (empty when none was given).
constexpr int MaxSummaryLength = 160;
struct WindowOutline {
  int Top, Left, Bottom, Right;
  int SummaryLength;
  char Summary[MaxSummaryLength];
};
// The display knows of the oldest few windows; the window unit stacks them
// two deep (the status window and the error prompt).
constexpr int MaxOutlinedWindows = 4;

// A copy of the screen as the display shows it.
struct ScreenFrame {
  ScreenGrid Cells;
  int WindowsOpen;
  WindowOutline Windows[MaxOutlinedWindows];  // the oldest first, min(WindowsOpen, MaxOutlinedWindows)
};

// Reading the cells (the main line, and tests).
const ScreenCell* ScreenCells();  // row-major, ScreenRows * ScreenColumns
ScreenCell ScreenCellAt(int row, int column);

// Writes Text from Row, Column on, cut at the right edge of the screen.
void ScreenPutText(int row, int column, std::string_view text, std::uint8_t attr);
void ScreenFill(int row, int column, int count, std::uint8_t ch, std::uint8_t attr);
void ScreenClear(std::uint8_t attr);
// Moves rows 2 to 25 up by one and blanks the bottom row.
void ScreenScrollUp(std::uint8_t attr);

// Copies the cells of a rectangle (inclusive, already on the screen) out
// to Into, or back from From, row by row.
void ScreenSaveRect(int top, int left, int bottom, int right, ScreenCell* into);
void ScreenRestoreRect(int top, int left, int bottom, int right, const ScreenCell* from);

int ScreenCursorRow();
int ScreenCursorColumn();
void ScreenSetCursor(int row, int column);

// How many windows lie on the screen; while there is one, a terminal shows
// the cells (in its alternate screen, where it has one).
int ScreenWindowsOpen();
// A window opened with its frame on those rows and columns, and the
// newest one removed.
void ScreenAddWindow(int top, int left, int bottom, int right);
void ScreenDropWindow();
// The line that stands for the newest window (cut at MaxSummaryLength).
void ScreenSetWindowSummary(std::string_view line);

// Copies the cells for the display (any thread).
void ScreenTakeFrame(ScreenFrame& frame);
