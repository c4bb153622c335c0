#include "frontend/command_line.h"
#include "platform/runtime/exit_chain.h"
#include "platform/runtime/program_args.h"
#include "support/timers.h"

int main(int argc, char** argv) {
  // The layers come up in order of dependence: the run-time (arguments and
  // exit chain), then support and the tick timers.
  SetProgramArguments(argc, argv);
  InstallExitChain();
  CalibrateDelay();

  ParseCommandLine();
  return 0;
}
