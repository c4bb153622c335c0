/*
 * Registers the arguments before the run, since ParseCommandLine fetches them through
 * ProgramArgument.
 */
#include "frontend/transfer_driver.h"
#include "platform/runtime/program_args.h"

int main(int argc, char** argv) {
  SetProgramArguments(argc, argv);
  RunProgram();
}
