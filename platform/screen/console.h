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
