/*
 * Copies the argument strings into one vector, so the caller's array need not outlive the call.
 */
#include "platform/runtime/program_args.h"

#include <string>
#include <vector>

namespace {

// Index 0 is the program's name.
std::vector<std::string> Arguments;

}  // namespace

void SetProgramArguments(int Count, const char* const* Values) {
  Arguments.assign(Values, Values + (Count > 0 ? Count : 0));
}

// An empty store gives 0, not -1.
int ProgramArgumentCount() { return Arguments.empty() ? 0 : static_cast<int>(Arguments.size()) - 1; }

String255 ProgramArgument(int Index) {
  if (Index < 0 || static_cast<std::size_t>(Index) >= Arguments.size()) return String255();
  return String255(Arguments[Index]);
}
