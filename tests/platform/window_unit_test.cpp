// The window unit: frames, shadows, and the cells beneath coming back.

#include <tuple>

#include "screen_fixture.h"

namespace {

constexpr std::uint8_t Frame = 0x1E;

// A screen where every cell differs from its neighbours, so that a cell
// put back in the wrong place shows.
void FillPattern() {
  for (int row = 1; row <= ScreenRows; ++row) {
    for (int column = 1; column <= ScreenColumns; ++column) {
      ScreenFill(row, column, 1, static_cast<std::uint8_t>('!' + (row * 7 + column) % 90),
                 static_cast<std::uint8_t>(row + column));
    }
  }
}

using WindowUnitTest = ScreenTest;

TEST_F(WindowUnitTest, FrameInteriorAndShadowAndEverythingBackOnRemove) {
  FillPattern();
  // The cursor is placed before the window opens, because opening is what records the position
  // that RemoveWindow has to bring back.
  ScreenSetCursor(3, 7);
  const ScreenGrid before = Copy();

  // OpenWindow takes column before row: left 10, top 4, right 70, bottom 18. ScreenCellAt takes
  // row before column, so the top left corner is read as (4, 10).
  ASSERT_TRUE(OpenWindow(10, 4, 70, 18, DoubleSideFrame, Frame));
  EXPECT_EQ(ScreenWindowsOpen(), 1);
  EXPECT_EQ(ScreenCellAt(4, 10), (ScreenCell{214, Frame}));
  EXPECT_EQ(ScreenCellAt(4, 70), (ScreenCell{183, Frame}));
  EXPECT_EQ(ScreenCellAt(18, 10), (ScreenCell{211, Frame}));
  EXPECT_EQ(ScreenCellAt(18, 70), (ScreenCell{189, Frame}));
  for (int column = 11; column < 70; ++column) {
    EXPECT_EQ(ScreenCellAt(4, column), (ScreenCell{196, Frame}));
    EXPECT_EQ(ScreenCellAt(18, column), (ScreenCell{196, Frame}));
  }
  for (int row = 5; row < 18; ++row) {
    EXPECT_EQ(ScreenCellAt(row, 10), (ScreenCell{186, Frame}));
    EXPECT_EQ(ScreenCellAt(row, 70), (ScreenCell{186, Frame}));
    for (int column = 11; column < 70; ++column) ASSERT_EQ(ScreenCellAt(row, column), (ScreenCell{' ', Frame}));
  }

  // The shadow: column 9 from row 5 to row 19, row 19 from column 10 for
  // 59 cells; nothing else around the frame changes.
  const ScreenCell shadow{ShadowChar, ShadowAttr};
  for (int row = 1; row <= ScreenRows; ++row) {
    for (int column = 1; column <= ScreenColumns; ++column) {
      bool inFrame = row >= 4 && row <= 18 && column >= 10 && column <= 70;
      if (inFrame) continue;
      // The shadow lies one column left of the frame and one row below it. It starts one row under
      // the top edge and ends at column 68, two short of the right edge.
      bool inShadow = (column == 9 && row >= 5 && row <= 19) || (row == 19 && column >= 10 && column <= 68);
      // The copy is row by row and counts from zero, while the screen calls count from 1. With 80
      // columns, row 5, column 9 is index 4 * 80 + 8 = 328.
      const ScreenCell& was = before[(row - 1) * ScreenColumns + column - 1];
      EXPECT_EQ(ScreenCellAt(row, column), inShadow ? shadow : was) << "row " << row << " column " << column;
    }
  }

  // Writing inside the window and moving the cursor gives RemoveWindow something to undo. The
  // comparison with the copy then covers the text as well as the frame and shadow.
  ScreenPutText(10, 20, "inside the window", 0x1F);
  ScreenSetCursor(12, 30);
  RemoveWindow();
  EXPECT_EQ(ScreenWindowsOpen(), 0);
  EXPECT_EQ(Copy(), before);
  EXPECT_EQ(ScreenCursorRow(), 3);
  EXPECT_EQ(ScreenCursorColumn(), 7);
}

TEST_F(WindowUnitTest, ShadowIsClippedAtTheEdges) {
  // A window at column 1 has no shadow at all; one on the bottom row keeps
  // only its column.
  FillPattern();
  const ScreenGrid before = Copy();
  // The shadow column would be column 0 and the shadow row would be row 26, both off the screen.
  // The window spans the full width, so rows 1 to 22 are the whole uncovered part.
  ASSERT_TRUE(OpenWindow(1, 23, 80, 25, DoubleSideFrame, Frame));
  for (int row = 1; row <= 22; ++row) {
    for (int column = 1; column <= ScreenColumns; ++column) {
      ASSERT_EQ(ScreenCellAt(row, column), before[(row - 1) * ScreenColumns + column - 1]);
    }
  }
  RemoveWindow();
  EXPECT_EQ(Copy(), before);

  ASSERT_TRUE(OpenWindow(5, 20, 30, 25, SingleLineFrame, Frame));
  for (int row = 21; row <= 25; ++row) EXPECT_EQ(ScreenCellAt(row, 4), (ScreenCell{ShadowChar, ShadowAttr}));
  // Index 19 * 80 + 3 is row 20, column 4: beside the top edge, where the shadow has not begun
  // yet.
  EXPECT_EQ(ScreenCellAt(20, 4), before[19 * ScreenColumns + 3]);
  RemoveWindow();
  EXPECT_EQ(Copy(), before);
}

TEST_F(WindowUnitTest, FrameStylesDrawTheirCorners) {
  const std::tuple<FrameStyle, std::uint8_t, std::uint8_t, std::uint8_t> cases[] = {
      {SingleLineFrame, 218, 196, 179},
      {DoubleLineFrame, 201, 205, 186},
      {DoubleSideFrame, 214, 196, 186},
  };
  // The probes are the top left corner, a cell inside the top edge, and a cell on the right side.
  // The bottom right corner is compared with the style's own field, since the table has no column
  // for it.
  for (const auto& [style, topLeft, horizontal, vertical] : cases) {
    ASSERT_TRUE(OpenWindow(20, 5, 30, 8, style, 0x70));
    EXPECT_EQ(ScreenCellAt(5, 20).Char, topLeft);
    EXPECT_EQ(ScreenCellAt(5, 25).Char, horizontal);
    EXPECT_EQ(ScreenCellAt(6, 30).Char, vertical);
    EXPECT_EQ(ScreenCellAt(8, 30).Char, style.BottomRight);
    RemoveWindow();
  }
}

TEST_F(WindowUnitTest, NestedWindowsComeOffInTurn) {
  FillPattern();
  const ScreenGrid screen = Copy();
  ASSERT_TRUE(OpenWindow(10, 4, 70, 18, DoubleSideFrame, Frame));
  ScreenPutText(10, 12, "outer window text", 0x1F);
  const ScreenGrid outer = Copy();

  // This window covers columns 1 to 40 of rows 8 to 20, including the outer window's left side and
  // its text. What it saves is therefore part of another window, and must come back as such.
  ASSERT_TRUE(OpenWindow(1, 8, 40, 20, DoubleLineFrame, 0x4F));
  ScreenPutText(12, 3, "inner", 0x4F);
  EXPECT_EQ(ScreenWindowsOpen(), 2);
  RemoveWindow();
  EXPECT_EQ(Copy(), outer);
  RemoveWindow();
  EXPECT_EQ(Copy(), screen);
  RemoveWindow();  // none left: nothing happens
  EXPECT_EQ(Copy(), screen);
  EXPECT_EQ(ScreenWindowsOpen(), 0);
}

TEST_F(WindowUnitTest, AFrameOffTheScreenIsRefused) {
  FillPattern();
  const ScreenGrid before = Copy();
  // Each entry is left, top, right, bottom. The first four pass an edge of the 80 by 25 screen,
  // the next two have no width or no height, and the last has its corners reversed.
  const int frames[][4] = {
      {0, 1, 10, 5}, {1, 0, 10, 5}, {1, 1, 81, 5}, {1, 1, 10, 26}, {5, 5, 5, 10}, {5, 5, 10, 5}, {10, 10, 5, 5},
  };
  for (const auto& f : frames) {
    EXPECT_FALSE(OpenWindow(f[0], f[1], f[2], f[3], SingleLineFrame, Frame)) << f[0] << "," << f[1];
  }
  EXPECT_EQ(ScreenWindowsOpen(), 0);
  EXPECT_EQ(Copy(), before);
}

}  // namespace
