#include "program_exit.h"

namespace {

struct ProgramEnded {};
bool trapping = false;

}  // namespace

extern "C" [[noreturn]] void __real_exit(int code);

// Every call of exit in the linked program comes here: inside EndsProgram
// it unwinds back to it, anywhere else (the fuzzer's own end) it exits.
extern "C" [[noreturn]] void __wrap_exit(int code) {
  if (trapping) throw ProgramEnded{};
  __real_exit(code);
}

bool EndsProgram(void (*Body)()) {
  trapping = true;
  bool ended = false;
  try {
    Body();
  } catch (const ProgramEnded&) {
    ended = true;
  }
  trapping = false;
  return ended;
}
