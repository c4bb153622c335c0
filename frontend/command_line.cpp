#include "frontend/command_line.h"

#include <charconv>
#include <cstdlib>

#include "frontend/command_line_number.h"
#include "frontend/run_line.h"
#include "frontend/run_outcome.h"
#include "platform/runtime/program_args.h"
#include "platform/screen/console.h"
#include "protocol/protocol_record.h"
#include "support/status.h"
#include "support/string_helpers.h"

TransferSettings RunSettings;
void (*CloseRunPortHook)() = nullptr;

namespace {

// Each argument is looked up as a whole inside this text; where its first
// occurrence starts decides what it does, so a leading piece of a keyword
// acts as the keyword whose place it shares ("-Z" as "-ZR", "L" as "LOG").
constexpr std::string_view KeywordList =
    "-ZR -Z -A -Y -YG -X -XCRC -X1K -K  -T  -R  AO ON LOG BBS -B -P ?  RES -F  CTS  DTR";
static_assert(KeywordList.size() == 82);

// Places of the keywords in KeywordList, counted from 1.
enum KeywordPosition : std::size_t {
  AtZmodemResume = 1,
  AtAscii = 8,
  AtYmodem = 11,
  AtYmodemG = 14,
  AtXmodem = 18,
  AtXmodemCrc = 21,
  AtXmodem1K = 27,
  AtKermit = 32,
  AtTransmit = 36,
  AtReceive = 40,
  AtAlwaysOverwrite = 44,
  AtOverwriteNewer = 47,
  AtLog = 50,
  AtBbs = 54,
  AtBaud = 58,
  AtPort = 61,
  AtHelp = 64,
  AtResume = 67,
  AtFile = 71,
  AtCts = 75,
  AtDtr = 80,
};

std::size_t KeywordPlace(std::string_view argument) {
  // An empty argument occurs nowhere, as with any other unknown text.
  if (argument.empty()) return 0;
  const std::size_t found = KeywordList.find(argument);
  return found == std::string_view::npos ? 0 : found + 1;
}

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Users type host paths with '/', which a DOS name cannot hold; the file
// services map '\' back to the host's '/'.
String255 DosSeparators(std::string_view text) {
  String255 result(text);
  for (std::size_t i = 0; i < result.size(); ++i)
    if (result[i] == '/') result[i] = '\\';
  return result;
}

String255 WithBlank(std::string_view message, std::string_view text) {
  String255 line(message);
  line += text;
  line += ' ';
  return line;
}

void ReadBaud(std::string_view text) {
  int32_t value;
  if (!ReadNumber(text, value)) {
    RunSettings.Baud = 0;
    FatalError(0, WithBlank("Invalid Baud Rate: ", text));
  }
  RunSettings.Baud = value;
}

void ReadPort(std::string_view text) {
  int32_t value;
  if (!ReadNumber(text, value)) FatalError(0, WithBlank("Invalid com Port: ", text));
  const uint16_t number = static_cast<uint16_t>(value);
  if (number < 1 || number > 4)
    FatalError(static_cast<uint8_t>(number), WithBlank("Com port number out of range [1-4]: ", text));
  RunSettings.ComIndex = static_cast<uint8_t>(number - 1);
}

// The host line behind the port keeps its case: device paths and host
// names are case-sensitive.  Only a real dash introduces it, so that a
// device path typed without -D ("/dev/ttyS0") is refused instead of being
// read as "-Dev/ttyS0".
bool IsLineArgument(std::string_view original) { return StartsWith(original, "-D") || StartsWith(original, "-d"); }

String255 SwitchForm(std::string_view original) {
  String255 argument = UpperCase(original);
  if (!argument.empty() && argument[0] == '/') argument[0] = '-';
  return argument;
}

// The exit code switch is no keyword of the list: "-E" alone, so that no
// leading piece of another word turns it on.
constexpr std::string_view ExitCodeSwitch = "-E";
bool IsExitCodeSwitch(std::string_view original) { return SwitchForm(original).view() == ExitCodeSwitch; }

// A protocol switch at Place selects its protocol.  False for any other.
bool SelectProtocol(std::size_t place, TransferSettings& s) {
  switch (place) {
    case AtZmodemResume:
      s.Protocol = Zmodem;
      s.ZmodemResume = true;
      s.AlwaysOverwrite = false;
      s.OverwriteNewer = false;
      return true;
    case AtAscii:
      s.Protocol = Ascii;
      return true;
    case AtYmodem:
      s.Protocol = Ymodem;
      return true;
    case AtYmodemG:
      s.Protocol = YmodemG;
      return true;
    case AtXmodem:
      s.Protocol = Xmodem;
      return true;
    case AtXmodemCrc:
      s.Protocol = Xmodem1K;
      return true;
    case AtXmodem1K:
      s.Protocol = Xmodem1KG;
      return true;
    case AtKermit:
      s.Protocol = Kermit;
      return true;
    default:
      return false;
  }
}

// Every other switch: its setting, or the end of the run.
void ApplySwitch(std::size_t place, std::string_view text, std::string_view original, TransferSettings& s) {
  switch (place) {
    case AtTransmit:
      s.Direction = TransferDirection::Transmit;
      break;
    case AtReceive:
      s.Direction = TransferDirection::Receive;
      break;
    case AtAlwaysOverwrite:
      s.AlwaysOverwrite = true;
      break;
    case AtOverwriteNewer:
      s.OverwriteNewer = true;
      break;
    case AtLog:
      s.LogActivity = true;
      break;
    case AtBbs:
      s.BbsMode = true;
      break;
    case AtBaud:
      ReadBaud(text.substr(2));
      break;
    case AtPort:
      ReadPort(text.substr(2));
      break;
    case AtHelp:
      ShowUsage();
    case AtResume:
      s.ZmodemResume = true;
      break;
    case AtFile:
      // The run-time hands an argument over in at most 255 characters: one
      // that fills them may have been cut, and a cut name is another file
      // or directory (a receive would land in a parent), so it is refused
      // before anything is transferred.
      if (original.size() >= String255::Capacity)
        FatalError(static_cast<uint8_t>(StatusPathNotFound), "Path too long: ");
      // Host names are case-sensitive: "a.txt" and "A.TXT" may be two
      // files, and the file services pick the one written.
      s.FileName = DosSeparators(original.substr(2));
      break;
    case AtCts:
      s.RaiseRts = true;
      break;
    case AtDtr:
      s.RaiseDtr = true;
      break;
    default:
      FatalError(1, WithBlank("Invalid Paramater: ", text));
  }
}

void ApplyArgument(std::string_view original) {
  if (IsLineArgument(original)) {
    RunSettings.LineAddress = original.substr(2);
    RunSettings.LineAddressGiven = true;
    return;
  }
  const String255 argument = SwitchForm(original);
  const std::string_view text = argument.view();
  // Read before any other argument (ScanForOutputSwitches).
  if (text == ExitCodeSwitch) return;
  // The help and version switches of every Linux command, which no
  // keyword of the list can be taken for.
  if (text == "--HELP" || text == "-H") ShowHelp();
  if (text == "--VERSION") ShowVersion();

  std::size_t place = KeywordPlace(text);
  if (StartsWith(text, "-B")) place = AtBaud;
  if (StartsWith(text, "-P")) place = AtPort;
  if (StartsWith(text, "-F")) place = AtFile;

  if (!SelectProtocol(place, RunSettings)) ApplySwitch(place, text, original, RunSettings);
}

// What must hold before the first message: with standard input and
// output as the line, no message or usage text may reach it, and the exit
// code switch applies to a bad argument before it.
void ScanForOutputSwitches(int count) {
  for (int i = 1; i <= count; ++i) {
    const String255 argument = ProgramArgument(i);
    if (IsLineArgument(argument.view()) && IsStandardStreamsLine(argument.view().substr(2))) KeepScreenOffTheLine();
    if (IsExitCodeSwitch(argument.view())) RunSettings.ExitCodeTellsResult = true;
  }
}

}  // namespace

void ParseCommandLine() {
  RunSettings = TransferSettings();
  const int count = ProgramArgumentCount();
  ScanForOutputSwitches(count);
  if (count == 0) ShowUsage();
  for (int i = 1; i <= count; ++i) ApplyArgument(ProgramArgument(i).view());
}

void FatalError(uint8_t Code, std::string_view Message) {
  if (CloseRunPortHook != nullptr) {
    // Cleared first so that a failure inside the close cannot come back here.
    void (*close)() = CloseRunPortHook;
    CloseRunPortHook = nullptr;
    close();
  }
  ConsoleWrite(Message);
  if (Code != 0) {
    char digits[4];
    const auto end = std::to_chars(digits, digits + sizeof digits, Code).ptr;
    ConsoleWrite(std::string_view(digits, static_cast<std::size_t>(end - digits)));
  }
  ConsoleWriteLine("");
  ConsoleFlush();
  std::exit(Code != 0 ? Code : FatalStopExitCode());
}
