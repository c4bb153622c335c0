#pragma once
// Runs the built program as a child and collects what it prints and how it
// ends, with standard output on a pipe or on a pseudo-terminal.

#include <string>
#include <vector>

struct KestrixRun {
  std::string Output;
  std::string Errors;  // standard error, with output on a pipe
  int ExitCode = -1;   // -1 when it did not exit normally
};

enum class KestrixOutput { Pipe, Terminal };

// On a pipe the program runs in a session of its own, with no controlling
// terminal to show anything on.
KestrixRun RunKestrix(const std::vector<std::string>& arguments, KestrixOutput output = KestrixOutput::Pipe);
