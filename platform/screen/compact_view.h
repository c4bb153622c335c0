#pragma once
// The open windows for a terminal too small for the 80x25 screen: the
// text of each window's rows without its frame (its title first), or,
// where even that has no room, the one line that stands for each window.
// No line is longer than the columns there are, so none wraps.

#include "platform/screen/text_screen.h"

// Writes the view into the top rows of Into (blanks elsewhere), in at most
// Rows rows (1 to ScreenRows) and Columns columns (1 to ScreenColumns), and
// answers how many rows it used.
int ComposeCompactView(const ScreenFrame& frame, int rows, int columns, ScreenGrid& into);
