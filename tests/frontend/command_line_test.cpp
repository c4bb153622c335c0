/*
 * Checks in one process how command line arguments become RunSettings, and how text becomes a
 * number. Parse hands a made-up argument list to the run-time and calls the parser, which leaves
 * its result in the global RunSettings. Each table case states a whole TransferSettings, built
 * from the defaults by With, and Describe turns both sides into text for the comparison. The cases
 * share that global, so they also depend on every parse starting afresh.
 */
#include "frontend/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/command_line_number.h"
#include "platform/runtime/program_args.h"

namespace {

using Dir = TransferDirection;

// Element 0 stands for the program name, so the arguments proper start at 1. The vector lives
// until ParseCommandLine has returned. Pass only arguments the parser accepts: the program exits
// on a bad one, as the cases in command_line_exit_test show.
void Parse(const std::vector<const char*>& arguments) {
  std::vector<const char*> argv{"kestrix"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  SetProgramArguments(static_cast<int>(argv.size()), argv.data());
  ParseCommandLine();
}

// One string per record lets a single EXPECT_EQ cover the fields and print both sides in full on a
// mismatch. A field left out here is not compared, so a new setting must be added. ComIndex counts
// from zero: the default 1 reads COM2.
std::string Describe(const TransferSettings& s) {
  return "COM" + std::to_string(s.ComIndex + 1) + " baud " + std::to_string(s.Baud) +
         (s.Direction == Dir::Receive ? " receive" : " transmit") + " protocol " + std::to_string(s.Protocol) +
         " file '" + std::string(s.FileName.view()) + "'" + " resume " + std::to_string(s.ZmodemResume) + " AO " +
         std::to_string(s.AlwaysOverwrite) + " ON " + std::to_string(s.OverwriteNewer) + " LOG " +
         std::to_string(s.LogActivity) + " BBS " + std::to_string(s.BbsMode) + " RTS " + std::to_string(s.RaiseRts) +
         " DTR " + std::to_string(s.RaiseDtr) + " line '" + std::string(s.LineAddress.view()) + "'";
}

// Takes a plain function pointer, so the lambdas in the table cannot capture anything.
TransferSettings With(void (*change)(TransferSettings&)) {
  TransferSettings s;
  change(s);
  return s;
}

// Expected is the complete result: a field the case does not change must still hold its default
// after parsing.
struct SettingsCase {
  std::vector<const char*> Arguments;
  TransferSettings Expected;
};

// Every keyword, the pieces of keywords that act as them, the prefix
// options, and the order in which later arguments override earlier ones.
const SettingsCase SettingsCases[] = {
    {{"-T"}, TransferSettings{}},
    {{"-R", "-K", "-P1", "-Fc:\\in\\"}, With([](TransferSettings& s) {
       // Port numbers start at 1 and the index at 0, so -P1 gives 0.
       s.ComIndex = 0;
       s.Direction = Dir::Receive;
       s.Protocol = 7;
       s.FileName = "c:\\in\\";
     })},
    // The name after -F keeps its case, whichever way the option is written:
    // "a.txt" and "A.TXT" are two host files.
    {{"-Ftest.txt"}, With([](TransferSettings& s) { s.FileName = "test.txt"; })},
    {{"-fMixed.Txt"}, With([](TransferSettings& s) { s.FileName = "Mixed.Txt"; })},
    {{"-FA.TXT", "-Fa.txt"}, With([](TransferSettings& s) { s.FileName = "a.txt"; })},
    {{"-F/tmp/In/*.txt"}, With([](TransferSettings& s) { s.FileName = "\\tmp\\In\\*.txt"; })},
    {{"/f/tmp/x"}, With([](TransferSettings& s) { s.FileName = "\\tmp\\x"; })},
    {{"-F"}, With([](TransferSettings& s) { s.FileName = ""; })},
    {{"-X"}, With([](TransferSettings& s) { s.Protocol = 0; })},
    {{"-XCRC"}, With([](TransferSettings& s) { s.Protocol = 2; })},
    {{"-XC"}, With([](TransferSettings& s) { s.Protocol = 2; })},
    {{"-XCR"}, With([](TransferSettings& s) { s.Protocol = 2; })},
    {{"-X1K"}, With([](TransferSettings& s) { s.Protocol = 3; })},
    {{"-X1"}, With([](TransferSettings& s) { s.Protocol = 3; })},
    {{"-Y"}, With([](TransferSettings& s) { s.Protocol = 4; })},
    {{"-YG"}, With([](TransferSettings& s) { s.Protocol = 5; })},
    {{"-K"}, With([](TransferSettings& s) { s.Protocol = 7; })},
    {{"-A"}, With([](TransferSettings& s) { s.Protocol = 8; })},
    {{"-X", "-A"}, With([](TransferSettings& s) { s.Protocol = 8; })},
    {{"-x", "-yg"}, With([](TransferSettings& s) { s.Protocol = 5; })},
    {{"-X", "-Z"}, With([](TransferSettings& s) { s.Protocol = 6; })},
    {{"-K", "-"}, With([](TransferSettings& s) { s.Protocol = 6; })},
    {{"-K", "/ZR"}, With([](TransferSettings& s) { s.Protocol = 6; })},
    {{"/T", "/R"}, With([](TransferSettings& s) { s.Direction = Dir::Receive; })},
    {{"-R", "-T"}, With([](TransferSettings& s) { s.Direction = Dir::Transmit; })},
    {{"AO", "ON"}, With([](TransferSettings& s) {
       // ZmodemResume stays at its default of true here. The next two cases show that order
       // matters: a later -ZR clears both overwrite flags, while AO after -ZR sets its flag again.
       s.AlwaysOverwrite = true;
       s.OverwriteNewer = true;
     })},
    {{"AO", "ON", "-ZR"}, TransferSettings{}},
    {{"-ZR", "ao"}, With([](TransferSettings& s) { s.AlwaysOverwrite = true; })},
    {{"LOG", "BBS"}, With([](TransferSettings& s) {
       s.LogActivity = true;
       s.BbsMode = true;
     })},
    {{"LO"}, With([](TransferSettings& s) { s.LogActivity = true; })},
    {{"L"}, With([](TransferSettings& s) { s.LogActivity = true; })},
    {{"BB"}, With([](TransferSettings& s) { s.BbsMode = true; })},
    {{"B"}, With([](TransferSettings& s) { s.BbsMode = true; })},
    {{"RES"}, TransferSettings{}},
    {{"RE"}, TransferSettings{}},
    {{"CTS", "DTR"}, With([](TransferSettings& s) {
       // The CTS keyword sets RaiseRts; there is no separate CTS field in the comparison.
       s.RaiseRts = true;
       s.RaiseDtr = true;
     })},
    {{"CT"}, With([](TransferSettings& s) { s.RaiseRts = true; })},
    {{"DT"}, With([](TransferSettings& s) { s.RaiseDtr = true; })},
    {{"D"}, With([](TransferSettings& s) { s.RaiseDtr = true; })},
    {{"-B2400"}, With([](TransferSettings& s) { s.Baud = 2400; })},
    {{"-B $1C200"}, With([](TransferSettings& s) { s.Baud = 115200; })},
    {{"-B-5"}, With([](TransferSettings& s) { s.Baud = -5; })},
    {{"-P4"}, With([](TransferSettings& s) { s.ComIndex = 3; })},
    {{"-P+2"}, With([](TransferSettings& s) { s.ComIndex = 1; })},
    {{"-P$3"}, With([](TransferSettings& s) { s.ComIndex = 2; })},
    {{"-P65537"}, With([](TransferSettings& s) { s.ComIndex = 0; })},
    {{"-P3", "-P1"}, With([](TransferSettings& s) { s.ComIndex = 0; })},
    {{"-D/dev/ttyUSB0@115200"}, With([](TransferSettings& s) { s.LineAddress = "/dev/ttyUSB0@115200"; })},
    {{"-dtcp:Host.Example:2323"}, With([](TransferSettings& s) { s.LineAddress = "tcp:Host.Example:2323"; })},
    {{"-D-"}, With([](TransferSettings& s) { s.LineAddress = "-"; })},
    {{"-D"}, TransferSettings{}},
    {{"-X", "-D/dev/pts/3@max", "-R"}, With([](TransferSettings& s) {
       // The line address keeps its slashes, whereas -F turns them into backslashes.
       s.Direction = Dir::Receive;
       s.Protocol = 0;
       s.LineAddress = "/dev/pts/3@max";
     })},
};

// Numbers go through conversions worth tracing: "-B $1C200" skips the blank and reads hexadecimal,
// 115200; -P65537 wraps at 65536 to port 1, index 0.
TEST(ParseCommandLine, ArgumentsToSettings) {
  for (const SettingsCase& c : SettingsCases) {
    std::string line;
    for (const char* a : c.Arguments) line += std::string(a) + " ";
    Parse(c.Arguments);
    EXPECT_EQ(Describe(RunSettings), Describe(c.Expected)) << "command line: " << line;
  }
}

TEST(ParseCommandLine, StartsFromTheDefaultsOnEveryRun) {
  Parse({"-R", "-K", "LOG", "-P3", "-Fa.b", "-Dx"});
  // -T repeats the default direction and so changes nothing, while an empty command line would
  // print the usage text instead.
  Parse({"-T"});
  EXPECT_EQ(Describe(RunSettings), Describe(TransferSettings{}));
  // Literal values pin the defaults themselves; the comparison above would still pass if a default
  // in TransferSettings changed.
  EXPECT_EQ(RunSettings.ComIndex, 1);
  EXPECT_EQ(RunSettings.Baud, 1200);
  EXPECT_EQ(RunSettings.Protocol, 6);
  EXPECT_TRUE(RunSettings.ZmodemResume);
}

// The longest -F argument the run-time hands over whole: one character
// more and it could have been cut (the refusal: command_line_exit_test).
TEST(ParseCommandLine, FileNameOf252CharactersIsKeptWhole) {
  // With the two characters of the option this makes 254; the string must outlive the Parse call,
  // which gets only its pointer.
  const std::string argument = "-F" + std::string(252, 'a');
  Parse({argument.c_str()});
  EXPECT_EQ(RunSettings.FileName.view(), std::string(252, 'a'));
}

// Blanks may lead but not trail, a sign comes before the $ of a hexadecimal number, and the whole
// text must be used up. Thus "-$10" is -16, while "12 " and "- 1" fail. $80000000 is refused as
// too large, not wrapped to a negative number.
TEST(ReadNumber, OneSyntaxForEveryNumber) {
  struct Case {
    const char* Text;
    bool Ok;
    int32_t Value;
  };
  const Case cases[] = {
      {"0", true, 0},
      {"2400", true, 2400},
      {"+7", true, 7},
      {"-7", true, -7},
      {"   42", true, 42},
      {"$ff", true, 255},
      {"-$10", true, -16},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, INT32_MIN},
      {"$7FFFFFFF", true, INT32_MAX},
      {"000000000000012", true, 12},
      {"", false, 0},
      {" ", false, 0},
      {"+", false, 0},
      {"$", false, 0},
      {"-$", false, 0},
      {"24OO", false, 0},
      {"12 ", false, 0},
      {"1.5", false, 0},
      {"0x10", false, 0},
      {"$G", false, 0},
      {"2147483648", false, 0},
      {"-2147483649", false, 0},
      {"$80000000", false, 0},
      {"99999999999999999999", false, 0},
      {"- 1", false, 0},
  };
  for (const Case& c : cases) {
    // No case expects -99, so a success that stored nothing would show up.
    int32_t value = -99;
    EXPECT_EQ(ReadNumber(c.Text, value), c.Ok) << "'" << c.Text << "'";
    // After a failure the content of value is left unchecked; the zeros in those rows are only
    // fillers.
    if (c.Ok) {
      EXPECT_EQ(value, c.Value) << "'" << c.Text << "'";
    }
  }
}

}  // namespace
