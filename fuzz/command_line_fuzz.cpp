// The command line: any arguments (the input split at zero bytes), read
// into the run's settings, or refused with the usage text or a fatal
// message, which end the program.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "frontend/command_line.h"
#include "frontend/command_line_number.h"
#include "fuzz_line.h"
#include "platform/runtime/program_args.h"
#include "program_exit.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SilenceConsole();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::vector<std::string> words{"kestrix"};
  std::string word;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      words.push_back(word);
      word.clear();
    } else {
      word += static_cast<char>(data[i]);
    }
  }
  if (size > 0) words.push_back(word);
  std::vector<const char*> argv;
  for (const std::string& w : words) argv.push_back(w.c_str());
  SetProgramArguments(static_cast<int>(argv.size()), argv.data());
  if (!EndsProgram(ParseCommandLine)) {
    const TransferSettings& s = RunSettings;
    if (s.ComIndex > 3) __builtin_trap();
    if (s.Protocol > 8) __builtin_trap();
  }
  // The number syntax on its own, with every argument.
  for (const std::string& w : words) {
    int32_t value;
    ReadNumber(w, value);
  }
  return 0;
}
