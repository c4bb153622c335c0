/*
 * Turns the argument list into a filled CableOptions, or stops at the first argument that makes no
 * sense and returns one line of reason. Options are split into a name and a text, and ParseValue
 * checks the range, converts to the stored unit and sets the field. Whatever is left decides the
 * form: a bare "--" starts the two commands, otherwise exactly two links are needed. Fields set
 * before a failure stay set, so the result counts only when true is returned.
 */
#include "tools/nullmodem/cable_options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace {

// strtoull alone would take "-1" and wrap it to 18446744073709551615, hence the test of the first
// character.
bool ParseUnsigned(const std::string& text, std::uint64_t& value) {
  if (text.empty() || text[0] < '0' || text[0] > '9') return false;  // no sign, no space
  // Overflow returns the largest value, which is also a valid input, so only a freshly cleared
  // errno tells the two apart.
  errno = 0;
  char* end = nullptr;
  unsigned long long parsed = std::strtoull(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0') return false;
  value = parsed;
  return true;
}

bool ParseNumber(const std::string& text, double low, double high, double& value) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  double parsed = std::strtod(text.c_str(), &end);
  // strtod also reads "nan", which would pass the range test below because its comparisons are all
  // false.
  if (errno != 0 || *end != '\0' || !std::isfinite(parsed)) return false;
  if (parsed < low || parsed > high) return false;
  value = parsed;
  return true;
}

bool ParseValue(const std::string& name, const std::string& text, CableOptions& options, std::string& error) {
  double number = 0;
  std::uint64_t count = 0;
  if (name == "bps") {
    if (text == "max") {
      options.BitsPerSecond = 0;
      return true;
    }
    // A plain 0 is accepted and means the same as "max": an unpaced line.
    if (ParseUnsigned(text, count) && count <= 1'000'000'000) {
      options.BitsPerSecond = count;
      return true;
    }
    error = "--bps wants bits per second (0 to 1000000000) or 'max', not '" + text + "'";
  } else if (name == "latency-ms") {
    if (ParseNumber(text, 0, 3'600'000, number)) {
      // Fractions survive to the nanosecond: "1.5" is stored as 1500000.
      options.LatencyNs = std::llround(number * 1e6);
      return true;
    }
    error = "--latency-ms wants milliseconds (0 to 3600000), not '" + text + "'";
  } else if (name == "ber" || name == "drop" || name == "garbage") {
    if (ParseNumber(text, 0, 1, number)) {
      (name == "ber" ? options.BitErrorRate : name == "drop" ? options.DropRate : options.GarbageRate) = number;
      return true;
    }
    error = "--" + name + " wants a probability from 0 to 1, not '" + text + "'";
  } else if (name == "cut-after") {
    if (ParseUnsigned(text, count)) {
      // The flag is separate because 0 is a real count: the line is then dead from the first
      // character.
      options.CutEnabled = true;
      options.CutAfter = count;
      return true;
    }
    error = "--cut-after wants a number of characters, not '" + text + "'";
  } else if (name == "seed") {
    if (ParseUnsigned(text, count)) {
      // Lets main tell an explicit seed of 0 from no seed, which it replaces with a random one.
      options.SeedGiven = true;
      options.Seed = count;
      return true;
    }
    error = "--seed wants an unsigned number, not '" + text + "'";
  } else if (name == "grace") {
    if (ParseNumber(text, 0, 86'400, number)) {
      options.GraceNs = std::llround(number * 1e9);
      return true;
    }
    error = "--grace wants seconds (0 to 86400), not '" + text + "'";
  } else {
    error = "unknown option '--" + name + "'";
  }
  return false;
}

}  // namespace

bool ParseCableOptions(int argc, char** argv, CableOptions& options, std::string& error) {
  std::string links[2];
  int link_count = 0;
  int i = 0;
  for (; i < argc; ++i) {
    std::string arg = argv[i];
    // Leaves i on the first "--", so i < argc after the loop means the command form.
    if (arg == "--") break;
    if (arg == "--help" || arg == "-h") {
      options.ShowHelp = true;
      return true;
    }
    if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
      std::string name = arg.substr(2);
      std::string value;
      std::size_t equals = name.find('=');
      if (equals != std::string::npos) {
        value = name.substr(equals + 1);
        name.resize(equals);
      } else if (name == "bps" || name == "latency-ms" || name == "ber" || name == "drop" || name == "garbage" ||
                 name == "cut-after" || name == "seed" || name == "grace") {
        // The next argument is taken whatever it looks like. An unknown name takes none and goes
        // on to ParseValue, which reports it as unknown.
        if (i + 1 >= argc) {
          error = "option '--" + name + "' wants a value";
          return false;
        }
        value = argv[++i];
      }
      if (!ParseValue(name, value, options, error)) return false;
      continue;
    }
    if (arg.size() > 1 && arg[0] == '-') {
      error = "unknown option '" + arg + "'";
      return false;
    }
    if (link_count == 2) {
      error = "more than two links given";
      return false;
    }
    links[link_count++] = arg;
  }

  if (i < argc) {
    // The command form: -- COMMAND_A -- COMMAND_B, each one shell word.
    if (link_count != 0) {
      error = "give either two links or two commands, not both";
      return false;
    }
    // From i on there must be exactly "--", A, "--", B. The count is tested first, so that argv[i
    // + 2] exists when it is read.
    if (argc - i != 4 || std::string_view(argv[i + 2]) != "--") {
      error = "the command form is: -- COMMAND_A -- COMMAND_B (each command one argument)";
      return false;
    }
    options.RunCommands = true;
    options.CommandA = argv[i + 1];
    options.CommandB = argv[i + 3];
    if (options.CommandA.empty() || options.CommandB.empty()) {
      error = "a command is empty";
      return false;
    }
    return true;
  }

  if (link_count != 2) {
    error = "two links (LINK_A LINK_B) or two commands (-- COMMAND_A -- COMMAND_B) are needed";
    return false;
  }
  // PlaceLink replaces a symbolic link it finds, so one path could name only one of the two ends.
  if (links[0] == links[1]) {
    error = "the two links must be different paths";
    return false;
  }
  options.LinkA = links[0];
  options.LinkB = links[1];
  return true;
}
