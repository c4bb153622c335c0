#pragma once
// The size of the user's terminal, and the signal that says it changed.

struct TerminalSize {
  int Rows, Columns;
};

// The size of the terminal on Fd; Fallback when Fd has none (a pipe that
// stands for a terminal, or a terminal that reports 0).
TerminalSize ReadTerminalSize(int fd, TerminalSize fallback);

// Catches SIGWINCH from now on, for the calling thread only to take: the
// thread that calls this blocks it, and the thread that draws unblocks it
// with TakeSizeSignals.  The handler only sets a flag.
void WatchTerminalSize();

// In the drawing thread: lets SIGWINCH in.
void TakeSizeSignals();

// Answers true, once, when the terminal's size may have changed since the
// last call.
bool TerminalSizeChanged();
