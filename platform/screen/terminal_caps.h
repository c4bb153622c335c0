#pragma once
// What the user's terminal can do, from its terminfo entry (through
// ncurses' tinfo library): the alternate screen, cursor addressing and
// moves, colours, clearing.  A capability the entry lacks is empty (or 0),
// and the display does without it.

#include <string>

struct TerminalCaps {
  // Set when the entry was found; without one the terminal is taken to be
  // able to do nothing but print text and return the carriage.
  bool Known = false;
  std::string EnterAlternate, LeaveAlternate;  // smcup, rmcup
  std::string HideCursor, ShowCursor;          // civis, cnorm
  std::string ResetAttributes;                 // sgr0
  std::string Bright;                          // bold: the bright colours where only 8 are known
  std::string Clear;                           // clear
  std::string ClearToLineEnd;                  // el
  std::string ClearToScreenEnd;                // ed
  int Colours = 0;                             // 8 or more when colours can be set, else 0
  // Writing the last column moves the cursor on at once (auto margins
  // without the deferred wrap): that column is never written.
  bool WrapsAtLastColumn = false;
  int Lines = 0, Columns = 0;  // as the entry gives them, 0 when it does not

  // The parametrised strings, as the entry has them.
  std::string CursorAddress, ForegroundColour, BackgroundColour;  // cup, setaf, setab
  std::string CursorUp, CursorDown, CursorRight;                  // cuu, cud, cuf

  bool CanAddress() const { return !CursorAddress.empty(); }
  // Relative moves, for a window drawn among the user's lines.
  bool CanMove() const {
    return !CursorUp.empty() && !CursorDown.empty() && !CursorRight.empty() && !ClearToLineEnd.empty();
  }
  bool HasAlternateScreen() const { return !EnterAlternate.empty() && CanAddress(); }

  // The parametrised strings filled in (rows and columns count from 1).
  std::string MoveTo(int row, int column) const;
  std::string Foreground(int colour) const;
  std::string Background(int colour) const;
  std::string Up(int count) const;
  std::string Down(int count) const;
  std::string Right(int count) const;
};

// The capabilities of the terminal TERM names, as shown on Fd.  Inside GNU
// screen (STY set, TERM screen*) the alternate screen is taken to be
// missing: screen passes it on only when its "altscreen" setting is on,
// which is off by default, and it cannot be asked.
TerminalCaps LoadTerminalCaps(int fd);

// The capabilities of the terminal type Term, as they are in its entry.
TerminalCaps TerminalCapsFor(const char* term);
