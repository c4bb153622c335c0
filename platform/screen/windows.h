#pragma once
// The window unit: framed, shadowed windows on the text screen, stacked.
// Opening one saves the cells it covers (its shadow included) and the
// cursor; removing the newest puts them back.  Text is written into a
// window with ScreenPutText (platform/screen/text_screen.h) at screen rows
// and columns; the screen is cleared with ConsoleClearScreen
// (platform/screen/console.h).

#include <cstdint>
#include <string_view>

// Frame characters of code page 437.
struct FrameStyle {
  std::uint8_t TopLeft, TopRight, BottomLeft, BottomRight, Horizontal, Vertical;
};

constexpr FrameStyle SingleLineFrame{218, 191, 192, 217, 196, 179};
constexpr FrameStyle DoubleLineFrame{201, 187, 200, 188, 205, 186};
// Double lines at the sides, single lines at the top and bottom.
constexpr FrameStyle DoubleSideFrame{214, 183, 211, 189, 196, 186};

// The shadow falls to the lower left: the column left of the frame, from
// the second row of the frame to the row below it, and the row below the
// frame from its left column, two cells short of its right edge.  A window
// at column 1 has no room for it and is drawn without; a window on the
// bottom row loses the part below the screen.
constexpr std::uint8_t ShadowChar = 219;   // full block
constexpr std::uint8_t ShadowAttr = 0x08;  // dark grey on black

// Opens a window whose frame runs from column Left to Right and row Top to
// Bottom, frame and blank interior in Attr, with its shadow.  Answers
// false, and changes nothing, when the frame does not lie on the screen
// with at least two rows and two columns, or when there is no memory to
// save what it covers.
bool OpenWindow(int left, int top, int right, int bottom, const FrameStyle& frame, std::uint8_t attr);

// The line that stands for the newest window where the terminal is too
// small for the screen, or cannot place its cursor: the window's owner
// keeps it up to date with the window's figures.  A window without one is
// shown there by the text of its rows.
void SetWindowSummary(std::string_view line);

// Removes the newest window: its last contents are shown first, then the
// cells and the cursor it covered come back.  Nothing when none is open.
void RemoveWindow();
