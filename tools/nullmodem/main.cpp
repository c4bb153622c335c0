// nullmodem: a virtual null-modem cable between two pseudo-terminals, for
// the tests, the benchmarks and the users of Kestrix.  `nullmodem --help`
// tells how to use it.

#include <cstdio>
#include <random>
#include <string>

#include "tools/nullmodem/cable.h"
#include "tools/nullmodem/cable_options.h"
#include "tools/nullmodem/usage_text.h"

int main(int argc, char** argv) {
  CableOptions options;
  std::string error;
  if (!ParseCableOptions(argc - 1, argv + 1, options, error)) {
    std::fprintf(stderr, "nullmodem: %s\nTry 'nullmodem --help'.\n", error.c_str());
    return 2;
  }
  if (options.ShowHelp) {
    std::fputs(CableUsageText, stdout);
    return 0;
  }
  if (!options.SeedGiven) {
    std::random_device entropy;
    options.Seed = (static_cast<std::uint64_t>(entropy()) << 32) | entropy();
  }
  Cable cable(options);
  return cable.Run();
}
