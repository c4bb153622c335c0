#include "platform/screen/standard_error.h"

#include <unistd.h>

#include <string>

#include "platform/screen/controlling_terminal.h"
#include "platform/screen/terminal_session.h"

void WriteStandardError(std::string_view text) {
  std::string line(text);
  line += '\n';
  // Nowhere to tell when it fails: the run goes on as it would.
  WriteAll(STDERR_FILENO, line.data(), line.size());
}

bool StandardErrorIsLine() {
  return SameOpenFile(STDERR_FILENO, STDIN_FILENO) || SameOpenFile(STDERR_FILENO, STDOUT_FILENO);
}

bool StandardErrorIsControllingTerminal() { return IsControllingTerminal(STDERR_FILENO); }
