#pragma once
// A shell command run on a pseudo-terminal of its own, for the tests that
// need the program's screen or its keyboard: the terminal is its standard
// input, output and error and its controlling terminal.

#include <functional>
#include <string>

struct TerminalJob {
  std::string Dir;       // runs there
  bool UtcZone = false;  // TZ=UTC, so that file dates mean the same on both sides
  // Keys are typed on the terminal once, as soon as Ready holds for what it
  // has shown so far; no Ready: nothing is typed.
  std::string Keys;
  std::function<bool(const std::string& shown)> Ready;
};

struct TerminalRun {
  std::string Shown;  // everything it wrote on the terminal
  int ExitCode = -1;  // -1 when it was killed at the limit or ended by a signal
};

// Runs Command with /bin/sh on a raw 80x25 terminal with TERM=xterm until
// it closes the terminal or Seconds have passed; it is killed then, or two
// seconds after it closed the terminal and still runs.
TerminalRun RunOnTerminal(const std::string& command, const TerminalJob& job, int seconds);
