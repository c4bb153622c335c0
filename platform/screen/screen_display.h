#pragma once
// Where the text screen is shown (the drawing itself is
// platform/screen/terminal_session.h).
//
// On a terminal, console text outside windows goes to the terminal's own
// screen as text (its scrollback keeps it, as the user's shell expects).
// While a window is open the terminal shows the 80x25 cells, redrawn at
// most about 30 times a second with only what changed: in its alternate
// screen where it has one, so that the user's screen comes back as it was
// when the last window closes, or else in a band of rows below the user's
// lines, cleared when the last window closes; a terminal too small for the
// screen shows a compact view of the windows, and one that cannot place
// its cursor a single line (platform/screen/terminal_session.h).  The
// console text written meanwhile follows once the windows are gone.
// What the terminal can do comes from its terminfo entry (TERM), its
// characters from the locale (LC_ALL, LC_CTYPE, LANG).  Drawing is done by
// a thread of the display, so a slow terminal never holds up the main
// line.
//
// Without a terminal, console text is written as plain text, with no
// escape sequences, and windows live only in the cells.
//
// The display is chosen when it is first needed: standard output when it
// is a terminal, plain text to standard output otherwise.  A choice made
// before that, or later, replaces it.

#include <string_view>

// Shows the screen on the terminal open on Fd (the caller keeps Fd open).
void ScreenUseTerminal(int fd);

// For runs whose standard input and output are the serial line: the screen
// goes to the controlling terminal, never to the line.  Answers false when
// there is none (or it is the line itself); console text then goes to
// standard error as plain text, or nowhere if that is the line too.
bool ScreenUseControllingTerminal();

// Console text as plain text to Fd (nowhere when Fd is -1); windows only
// in the cells.  Tests use it to run the screen without a terminal.
void ScreenUsePlainOutput(int fd);

// The cells as they are now reach the terminal even if they change at
// once: a window's last contents are shown before it is removed.
void ScreenShowNow();

// Waits (briefly) until everything written has been sent, then gives the
// terminal back: alternate screen left, cursor shown, colours reset.  Runs
// from the exit handlers on every way out; harmless when called again.
void ScreenReleaseTerminal();

// Called by the screen and the console.
void DisplayCellsChanged();
void DisplayConsoleText(std::string_view text);
void DisplayClearScreen();
void DisplayReportLine(std::string_view line);
void DisplayFlush();
