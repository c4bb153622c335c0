#pragma once
// What the user asked of the cable: the line's speed, delay and damage, and
// which form it runs in (two links to wait on, or two commands to connect).

#include <cstdint>
#include <string>

struct CableOptions {
  // 0 carries characters as fast as the ends move them.
  std::uint64_t BitsPerSecond = 115200;
  std::int64_t LatencyNs = 0;
  double BitErrorRate = 0;
  double DropRate = 0;
  double GarbageRate = 0;
  bool CutEnabled = false;
  std::uint64_t CutAfter = 0;
  bool SeedGiven = false;
  std::uint64_t Seed = 0;
  // How long the second command may go on once the first has ended and
  // the line has stopped bringing it anything.
  std::int64_t GraceNs = 10'000'000'000;

  bool ShowHelp = false;
  bool RunCommands = false;
  std::string LinkA, LinkB;        // link form
  std::string CommandA, CommandB;  // command form
};

// Fills Options from the arguments after the program name.  Returns false
// with a one-line reason in Error when the arguments make no sense.
bool ParseCableOptions(int argc, char** argv, CableOptions& options, std::string& error);
