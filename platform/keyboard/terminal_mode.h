#pragma once
// The terminal's modes while the keyboard reads it: raw, so that every key
// arrives at once and unechoed, and given back exactly as they were on the
// way out.

#include <termios.h>

// Answers whether this process may use the terminal on Fd: it is not the
// controlling terminal, or this process is in its foreground.  From the
// background, reading it or changing its modes would stop the process.
bool InForeground(int fd);

// Saves the modes of the terminal on Fd into Saved and makes it raw.
// Answers false, changing nothing, when Fd is no terminal or this process
// is not in its foreground.
bool EnterRawMode(int fd, termios& saved);

// Puts the saved modes back and drops keys typed but not read, so that
// they do not spill into the shell.  Safe in a signal handler.
void RestoreTerminalMode(int fd, const termios& saved);
