// The compact view of the windows for small terminals, and the band of
// rows a terminal without an alternate screen gets.

#include <cstdlib>
#include <string>

#include "platform/screen/compact_view.h"
#include "platform/screen/terminal_caps.h"
#include "screen_fixture.h"

namespace {

using ScreenCompactViewTest = ScreenTest;

std::string ViewRow(const ScreenGrid& view, int row) {
  std::string text;
  for (int column = 1; column <= ScreenColumns; ++column)
    text += static_cast<char>(view[(row - 1) * ScreenColumns + column - 1].Char);
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

TEST_F(ScreenCompactViewTest, RowsWithoutTheFrameOrTheWindowsLineFoldedOrCut) {
  ASSERT_TRUE(OpenWindow(10, 4, 70, 18, DoubleSideFrame, 0x1E));
  ScreenPutText(4, 31, " Kestrix Upload ", 0x1F);
  ScreenPutText(5, 12, "Protocol     : Zmodem", 0x1B);
  ScreenPutText(8, 12, "Bytes sent   : 1200", 0x1B);
  SetWindowSummary("Zmodem BIG.DAT 1200/4000 30% 600 CPS 00:05 left - Ok");
  ScreenFrame frame;
  ScreenTakeFrame(frame);
  ScreenGrid view;

  const struct {
    int Rows, Columns;
    const char* Lines[4];
  } cases[] = {
      {20, 60, {"Kestrix Upload", "Protocol     : Zmodem", "Bytes sent   : 1200", ""}},
      {2, 60, {"Zmodem BIG.DAT 1200/4000 30% 600 CPS 00:05 left - Ok", "", "", ""}},
      {2, 40, {"Zmodem BIG.DAT 1200/4000 30% 600 CPS", "00:05 left - Ok", "", ""}},
      {4, 20, {"Zmodem BIG.DAT", "1200/4000 30% 600", "CPS 00:05 left - Ok", ""}},
      {1, 20, {"Zmodem BIG.DAT", "", "", ""}},
      {1, 5, {"Zmodem", "", "", ""}},  // a word longer than the line is cut
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Columns) + "x" + std::to_string(c.Rows));
    const int used = ComposeCompactView(frame, c.Rows, c.Columns, view);
    int expected = 0;
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(ViewRow(view, i + 1), std::string(c.Lines[i]).substr(0, c.Columns));
      if (*c.Lines[i]) expected = i + 1;
    }
    EXPECT_EQ(used, expected);
  }

  // An error prompt over it: with one row, the newest window's line.
  ASSERT_TRUE(OpenWindow(1, 23, 80, 25, SingleLineFrame, 0x1F));
  ScreenPutText(24, 2, "Error during processing (2923): Timeout", 0x1F);
  ScreenTakeFrame(frame);
  ComposeCompactView(frame, 1, 60, view);
  EXPECT_EQ(ViewRow(view, 1), "Error during processing (2923): Timeout");
}

// Without an alternate screen the window is drawn in rows below the
// user's text, placed by relative moves; on close those rows are cleared
// and the text written meanwhile starts at the band's top.
TEST_F(ScreenCompactViewTest, ABandOfRowsWhereThereIsNoAlternateScreen) {
  setenv("TERM", "vt100", 1);
  setenv("LC_ALL", "C", 1);
  unsetenv("STY");
  OutputPipe out;
  ScreenUseTerminal(out.WriteEnd());
  const TerminalCaps vt100 = TerminalCapsFor("vt100");
  ConsoleWrite("earlier");  // the cursor is left within its line
  ASSERT_TRUE(OpenWindow(10, 4, 70, 18, DoubleSideFrame, 0x1E));
  ScreenPutText(4, 31, " Kestrix Upload ", 0x1F);
  ConsoleReportLine("BIG.DAT: 10 bytes in 1.0 s, 10 CPS, 0 errors");
  RemoveWindow();
  ConsoleWrite("\r\nTransfer complete\r\n");
  ConsoleFlush();
  const std::string sent = out.Take();
  EXPECT_EQ(sent.find("\x1b[?1049h"), std::string::npos);
  EXPECT_EQ(sent.find("\x1b[1;1H"), std::string::npos) << "placed by address";
  for (unsigned char c : sent) ASSERT_LT(c, 0x80) << sent;
  // A new line for the band, then its 16 rows (the shadow's included).
  std::string band = "earlier\r\n" + vt100.HideCursor;
  for (int row = 2; row <= 16; ++row) band += "\r\n";
  EXPECT_EQ(sent.rfind(band, 0), 0u) << sent;
  // The drawing thread sends only what changed since its last picture, so
  // under load the frame and its title may come in separate pictures.
  EXPECT_NE(sent.find("+---------------"), std::string::npos) << sent;
  EXPECT_NE(sent.find(" Kestrix Upload "), std::string::npos) << sent;
  // Closing: each row cleared, back up to the top, then the text.
  std::size_t clears = 0;
  for (auto at = sent.find(vt100.ClearToLineEnd); at != std::string::npos; at = sent.find(vt100.ClearToLineEnd, at + 1))
    ++clears;
  EXPECT_EQ(clears, 16u);
  const std::size_t closed = sent.rfind(vt100.ClearToLineEnd);
  EXPECT_EQ(sent.substr(closed), vt100.ClearToLineEnd + vt100.Up(15) +
                                     "BIG.DAT: 10 bytes in 1.0 s, 10 CPS, 0 errors\r\n\r\nTransfer complete\r\n")
      << sent;
}

}  // namespace
