#include "platform/screen/console.h"

#include <unistd.h>

#include <cstdio>

// On a terminal the text goes out at the terminal's own cursor, each line
// break as CR LF so that it returns the carriage in raw mode too.  A pipe
// or a file gets plain text: no escape sequences, each break as LF.

namespace {

bool OnTerminal() {
  static const bool terminal = isatty(STDOUT_FILENO) == 1;
  return terminal;
}

// A CR at the end of one write may start the CR LF of a break that the
// next write finishes.
bool HeldCarriageReturn = false;

void Put(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

void PutBreak() { Put(OnTerminal() ? "\r\n" : "\n"); }

}  // namespace

void ConsoleClearScreen() {
  if (OnTerminal()) Put("\x1b[H\x1b[2J");
}

void ConsoleWrite(std::string_view text) {
  for (char c : text) {
    if (HeldCarriageReturn) {
      HeldCarriageReturn = false;
      if (c == '\n') {
        PutBreak();
        continue;
      }
      Put("\r");
    }
    if (c == '\r')
      HeldCarriageReturn = true;
    else if (c == '\n')
      PutBreak();
    else
      std::fputc(c, stdout);
  }
}

void ConsoleWriteLine(std::string_view text) {
  ConsoleWrite(text);
  ConsoleWrite("\r\n");
}

void ConsoleFlush() {
  if (HeldCarriageReturn) {
    HeldCarriageReturn = false;
    Put("\r");
  }
  std::fflush(stdout);
}
