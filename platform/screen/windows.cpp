/*
 * Opens and removes stacked windows by saving the covered cells in a linked list whose head is
 * Newest. OpenWindow saves first, then registers the outline and draws; RemoveWindow undoes this
 * for the head only, so windows close in the reverse order of opening. The list and the window
 * count in the text screen must move together.
 */
#include "platform/screen/windows.h"

#include <algorithm>
#include <new>

#include "platform/screen/screen_display.h"
#include "platform/screen/text_screen.h"

namespace {

struct SavedArea {
  int Top, Left, Bottom, Right;
  int CursorRow, CursorColumn;
  ScreenCell* Cells;
  SavedArea* Below;  // the window opened before this one
};

SavedArea* Newest = nullptr;

// For a frame at columns 10 to 20 and rows 5 to 8, the shadow fills column 9 on rows 6 to 9 and
// row 9 on columns 10 to 18. ScreenFill clips what falls below the screen.
void DrawShadow(int left, int top, int right, int bottom) {
  if (left == 1) return;
  for (int row = top + 1; row <= bottom + 1; ++row) ScreenFill(row, left - 1, 1, ShadowChar, ShadowAttr);
  ScreenFill(bottom + 1, left, right - left - 1, ShadowChar, ShadowAttr);
}

void DrawFrame(int left, int top, int right, int bottom, const FrameStyle& f, std::uint8_t attr) {
  // Is 0 for a frame two columns wide, and the fills of that width then draw nothing.
  int inner = right - left - 1;
  ScreenFill(top, left, 1, f.TopLeft, attr);
  ScreenFill(top, left + 1, inner, f.Horizontal, attr);
  ScreenFill(top, right, 1, f.TopRight, attr);
  for (int row = top + 1; row < bottom; ++row) {
    ScreenFill(row, left, 1, f.Vertical, attr);
    ScreenFill(row, left + 1, inner, ' ', attr);
    ScreenFill(row, right, 1, f.Vertical, attr);
  }
  ScreenFill(bottom, left, 1, f.BottomLeft, attr);
  ScreenFill(bottom, left + 1, inner, f.Horizontal, attr);
  ScreenFill(bottom, right, 1, f.BottomRight, attr);
}

}  // namespace

bool OpenWindow(int left, int top, int right, int bottom, const FrameStyle& frame, std::uint8_t attr) {
  if (left < 1 || top < 1 || right > ScreenColumns || bottom > ScreenRows || right <= left || bottom <= top) {
    return false;
  }
  auto* area = new (std::nothrow) SavedArea;
  if (area == nullptr) return false;
  area->Top = top;
  // The saved area takes in the shadow column and row but is clamped to the screen, since
  // ScreenSaveRect does no clipping.
  area->Left = left == 1 ? 1 : left - 1;
  area->Bottom = std::min(bottom + 1, ScreenRows);
  area->Right = right;
  area->Cells = new (std::nothrow) ScreenCell[(area->Bottom - area->Top + 1) * (area->Right - area->Left + 1)];
  if (area->Cells == nullptr) {
    delete area;
    return false;
  }
  // Must come before any drawing, or the window itself would be saved as its background.
  ScreenSaveRect(area->Top, area->Left, area->Bottom, area->Right, area->Cells);
  area->CursorRow = ScreenCursorRow();
  area->CursorColumn = ScreenCursorColumn();
  area->Below = Newest;
  Newest = area;
  ScreenAddWindow(top, left, bottom, right);

  DrawFrame(left, top, right, bottom, frame, attr);
  DrawShadow(left, top, right, bottom);
  return true;
}

void SetWindowSummary(std::string_view line) {
  if (Newest != nullptr) ScreenSetWindowSummary(line);
}

void RemoveWindow() {
  SavedArea* area = Newest;
  if (area == nullptr) return;
  // Shows the final contents while they are still in the cells; the next call overwrites them.
  ScreenShowNow();
  ScreenRestoreRect(area->Top, area->Left, area->Bottom, area->Right, area->Cells);
  ScreenSetCursor(area->CursorRow, area->CursorColumn);
  Newest = area->Below;
  ScreenDropWindow();
  delete[] area->Cells;
  delete area;
}
