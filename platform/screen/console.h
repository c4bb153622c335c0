#pragma once
// Console text at the cursor of the text screen: usage text, fatal
// messages and the result line.  On a terminal it is drawn on the screen;
// when standard output is a file or a pipe it is written there as plain
// text, with no escape sequences.

#include <string_view>

void ConsoleClearScreen();
void ConsoleWrite(std::string_view text);      // "\r\n" and "\n" break lines
void ConsoleWriteLine(std::string_view text);  // text, then a line break
void ConsoleFlush();

// A line that tells the user how something went (a file that ended), kept
// out of the screen's cells: on a terminal it is console text on the
// user's screen, after the windows open now have closed; when the screen
// is a file or a pipe it goes to standard error instead (unless that is
// the same file), so that standard output holds only the console text.
void ConsoleReportLine(std::string_view text);
