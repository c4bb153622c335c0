// Console text: into the cells at the cursor as the PC's teletype puts it,
// and out to a terminal or to plain output.

#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/screen/terminal_caps.h"
#include "screen_fixture.h"

namespace {

using ScreenConsoleTest = ScreenTest;

// The screen on a pipe that stands for an xterm in a UTF-8 locale.
const TerminalCaps& UseXterm(int fd) {
  setenv("TERM", "xterm", 1);
  setenv("LC_ALL", "C.UTF-8", 1);
  unsetenv("STY");
  ScreenUseTerminal(fd);
  static const TerminalCaps caps = TerminalCapsFor("xterm");
  return caps;
}

std::string Padded(std::string_view text) {
  std::string row(text);
  row.resize(ScreenColumns, ' ');
  return row;
}

TEST_F(ScreenConsoleTest, TextLandsAtTheCursorWithItsCarriageMoves) {
  ConsoleWrite("first\r\n");
  ConsoleWrite("second\n");
  ConsoleWrite("xxxxx\rab");  // CR returns over the same line
  EXPECT_EQ(RowText(3), Padded("abxxx"));
  ConsoleWrite("\b\bA\tT");  // back two, then blanks up to the tab stop at column 9
  EXPECT_EQ(RowText(1), Padded("first"));
  EXPECT_EQ(RowText(2), Padded("second"));
  EXPECT_EQ(RowText(3), Padded("A       T"));
  EXPECT_EQ(ScreenCursorRow(), 3);
  EXPECT_EQ(ScreenCursorColumn(), 10);
  EXPECT_EQ(ScreenCellAt(1, 1).Attr, NormalAttr);
}

TEST_F(ScreenConsoleTest, LongLinesWrapAndTheBottomScrolls) {
  ConsoleWrite(std::string(85, 'x'));
  EXPECT_EQ(RowText(1), std::string(80, 'x'));
  EXPECT_EQ(RowText(2), Padded("xxxxx"));
  EXPECT_EQ(ScreenCursorColumn(), 6);

  ConsoleClearScreen();
  EXPECT_EQ(ScreenCursorRow(), 1);
  EXPECT_EQ(RowText(1), Padded(""));
  for (int line = 1; line <= 26; ++line) ConsoleWriteLine("line " + std::to_string(line));
  EXPECT_EQ(RowText(1), Padded("line 3"));
  EXPECT_EQ(RowText(24), Padded("line 26"));
  EXPECT_EQ(RowText(25), Padded(""));
  EXPECT_EQ(ScreenCursorRow(), 25);
  EXPECT_EQ(ScreenCursorColumn(), 1);

  // A line that ends exactly at the right edge wraps once, not twice.
  ConsoleClearScreen();
  ConsoleWrite(std::string(80, 'y') + "\r\nz");
  EXPECT_EQ(RowText(2), Padded(""));
  EXPECT_EQ(RowText(3), Padded("z"));
}

TEST_F(ScreenConsoleTest, PlainOutputCarriesNoEscapeSequences) {
  OutputPipe out;
  ScreenUsePlainOutput(out.WriteEnd());
  ConsoleClearScreen();
  ConsoleWrite("\r\nTransfer complete\r\n");
  ASSERT_TRUE(OpenWindow(10, 4, 70, 18, DoubleSideFrame, 0x1E));
  ScreenPutText(5, 12, "a window", 0x1B);
  RemoveWindow();
  ConsoleWrite("Transfer failed ");
  ConsoleWrite("9906\r");  // the CR is held in case an LF follows...
  ConsoleWrite("\n");
  ConsoleWrite("end\r");
  ConsoleFlush();  // ...and sent alone when none does
  EXPECT_EQ(out.Take(), "\nTransfer complete\nTransfer failed 9906\nend\r");
  // The window was drawn in the cells all the same.
  EXPECT_EQ(ScreenWindowsOpen(), 0);
}

TEST_F(ScreenConsoleTest, ATerminalGetsUtf8AndCarriageReturnsButNoControlCodes) {
  OutputPipe out;
  const TerminalCaps& xterm = UseXterm(out.WriteEnd());
  ConsoleWrite("a\nb\r\n\xC4\xB0\x1b[2J\x01");
  ConsoleFlush();
  EXPECT_EQ(out.Take(), "a\r\nb\r\n\u2500\u2591\u2190[2J\u263A");
  ConsoleClearScreen();
  ConsoleFlush();
  EXPECT_EQ(out.Take(), xterm.Clear);
}

TEST_F(ScreenConsoleTest, AWindowShowsInTheAlternateScreenAndTheUsersScreenComesBack) {
  OutputPipe out;
  const TerminalCaps& xterm = UseXterm(out.WriteEnd());
  ConsoleWriteLine("before");
  ASSERT_TRUE(OpenWindow(10, 4, 70, 18, DoubleSideFrame, 0x1E));
  ScreenPutText(4, 31, " Kestrix Upload ", 0x1F);
  ConsoleWriteLine("while");
  // Written and removed at once: the last contents must still be shown.
  ScreenPutText(16, 22, "last words", 0x1E);
  RemoveWindow();
  ConsoleWriteLine("after");
  ConsoleFlush();
  const std::string sent = out.Take();

  const auto before = sent.find("before\r\n");
  const auto enter = sent.find(xterm.EnterAlternate);
  const auto title = sent.find(" Kestrix Upload ");
  const auto frame = sent.find("\u2553");  // the top left corner
  const auto last = sent.find("last words");
  const auto leave = sent.find(xterm.LeaveAlternate);
  const auto whileOpen = sent.find("while\r\n");
  const auto after = sent.find("after\r\n");
  ASSERT_NE(last, std::string::npos) << sent;
  ASSERT_NE(frame, std::string::npos);
  EXPECT_LT(before, enter);
  EXPECT_LT(enter, title);
  EXPECT_LT(title, last);
  EXPECT_LT(last, leave);
  // Console text written under the window reaches the user's screen once
  // it is back.
  EXPECT_LT(leave, whileOpen);
  EXPECT_LT(whileOpen, after);
  const std::string reset = xterm.ResetAttributes + xterm.ShowCursor;  // colours reset, cursor shown
  EXPECT_EQ(sent.substr(leave - reset.size(), reset.size()), reset);
  EXPECT_EQ(sent.find(xterm.EnterAlternate, enter + 1), std::string::npos);
}

TEST_F(ScreenConsoleTest, RapidChangesAreCoalescedButTheLastIsShown) {
  OutputPipe out;
  const TerminalCaps& xterm = UseXterm(out.WriteEnd());
  ASSERT_TRUE(OpenWindow(10, 4, 70, 18, DoubleSideFrame, 0x1E));
  for (int i = 0; i < 3000; ++i) ScreenPutText(8, 27, std::to_string(i), 0x1F);
  ScreenPutText(8, 27, "done", 0x1F);
  RemoveWindow();
  ConsoleFlush();
  const std::string sent = out.Take();
  std::size_t pictures = 0;
  for (auto at = sent.find("\x1b[8;"); at != std::string::npos; at = sent.find("\x1b[8;", at + 1)) ++pictures;
  EXPECT_LT(pictures, 100u);
  ASSERT_NE(sent.find("done"), std::string::npos);
  EXPECT_LT(sent.find("done"), sent.find(xterm.LeaveAlternate));
}

TEST_F(ScreenConsoleTest, ReleasingTheTerminalLeavesTheAlternateScreen) {
  // The way out while a window is still open (a stop signal, a fatal stop).
  OutputPipe out;
  const TerminalCaps& xterm = UseXterm(out.WriteEnd());
  ASSERT_TRUE(OpenWindow(10, 4, 70, 18, DoubleSideFrame, 0x1E));
  ConsoleWrite("Insufficient memory 1\r\n");
  ScreenReleaseTerminal();
  const std::string sent = out.Take();
  const std::string leaving = xterm.ResetAttributes + xterm.ShowCursor + xterm.LeaveAlternate;
  const auto leave = sent.rfind(leaving);
  ASSERT_NE(leave, std::string::npos) << sent;
  EXPECT_EQ(sent.substr(leave + leaving.size()), "Insufficient memory 1\r\n");
  ScreenReleaseTerminal();  // again: nothing more
  EXPECT_EQ(out.Take(), "");
}

}  // namespace
