#include "platform/screen/console.h"

#include "platform/screen/screen_display.h"
#include "platform/screen/text_screen.h"

// Console text is written into the cells at the cursor as the PC's
// teletype output does it (wrapping at the right edge, scrolling at the
// bottom), and handed to the display, which shows it on the user's
// terminal or writes it as plain text.

namespace {

void NextLine() {
  int row = ScreenCursorRow();
  if (row == ScreenRows)
    ScreenScrollUp(NormalAttr);
  else
    ++row;
  ScreenSetCursor(row, 1);
}

// Puts a run of printable characters at the cursor, wrapping as it goes.
void PutRun(std::string_view run) {
  while (!run.empty()) {
    int room = ScreenColumns - ScreenCursorColumn() + 1;
    std::string_view part = run.substr(0, static_cast<std::size_t>(room));
    ScreenPutText(ScreenCursorRow(), ScreenCursorColumn(), part, NormalAttr);
    run.remove_prefix(part.size());
    if (static_cast<int>(part.size()) == room)
      NextLine();
    else
      ScreenSetCursor(ScreenCursorRow(), ScreenCursorColumn() + static_cast<int>(part.size()));
  }
}

void PutInCells(std::string_view text) {
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    char c = i < text.size() ? text[i] : '\0';
    bool moves = i == text.size() || c == '\r' || c == '\n' || c == '\b' || c == '\t' || c == '\a';
    if (!moves) continue;
    PutRun(text.substr(start, i - start));
    start = i + 1;
    if (i == text.size()) break;
    int column = ScreenCursorColumn();
    switch (c) {
      case '\r':
        ScreenSetCursor(ScreenCursorRow(), 1);
        break;
      case '\n':
        NextLine();
        break;
      case '\b':
        if (column > 1) ScreenSetCursor(ScreenCursorRow(), column - 1);
        break;
      case '\t':
        PutRun(std::string_view("        ").substr(0, static_cast<std::size_t>(8 - (column - 1) % 8)));
        break;
      default:  // the bell leaves the cells alone
        break;
    }
  }
}

}  // namespace

void ConsoleClearScreen() {
  ScreenClear(NormalAttr);
  ScreenSetCursor(1, 1);
  DisplayClearScreen();
}

void ConsoleWrite(std::string_view text) {
  PutInCells(text);
  DisplayConsoleText(text);
}

void ConsoleWriteLine(std::string_view text) {
  ConsoleWrite(text);
  ConsoleWrite("\r\n");
}

void ConsoleFlush() { DisplayFlush(); }

void ConsoleReportLine(std::string_view text) { DisplayReportLine(text); }
