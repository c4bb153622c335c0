#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "kestrix_run.h"

namespace {

// The usage text as a pipe gets it; the blanks at the ends of the fourth
// and fifth lines belong to it.
std::string UsageOnPipe() {
  return "\n"
         "Usage: Kestrix [options] Filename(s)\n"
         "\n"
         "  -B   {Baud}              -P   {ComPort} \n"
         "  -T   {Transmit}          -R   {Receive} \n"
         "  CTS  {CTS/RTS On}        DTR  {DTR On}\n"
         "  LOG  {Activity Log}      BBS  {Sysop/BBS Mode}\n"
         "  AO   {Always Overwrite}  ON   {OverWrite NewFiles}\n"
         "\n"
         "Protocol Options:\n"
         "  -A  {Ascii}\n"
         "  -K  {Kermit}\n"
         "\n"
         "  -X  {Xmodem} -XCRC  {Xmodem1K}  -X1K  {Xmodem1KG}\n"
         "\n"
         "  -Y  {Ymodem}  -YG  {Ymodem-G}\n"
         "\n"
         "  -Z  {Zmodem}  -ZR  {Zmodem Resume}\n"
         "\n"
         "Example: KESTRIX -P2 -B2400 DTR -T ZR -FTest.Txt\n"
         "  This means; Set Port to #2, BaudRate to 2400 and DTR on:\n"
         "  Transmit via Zmodem Resume, filename \"Test.Txt\".\n";
}

TEST(CommandLineExit, UsageTextByteForByte) {
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{}, {"?"}, {"-T", "?", "ZR"}}) {
    const KestrixRun run = RunKestrix(arguments);
    EXPECT_EQ(run.Output, UsageOnPipe()) << arguments.size() << " arguments";
    EXPECT_EQ(run.ExitCode, 0);
  }
}

struct ExitCase {
  std::vector<std::string> Arguments;
  std::string Line;
  int ExitCode;
};

// Each fatal line with its code, and that the first bad argument stops the
// reading: what follows it is never looked at.
const ExitCase ExitCases[] = {
    {{"ZR"}, "Invalid Paramater: ZR 1", 1},
    {{"-P2", "-B2400", "DTR", "-T", "ZR", "-FTest.Txt"}, "Invalid Paramater: ZR 1", 1},
    {{"test.txt"}, "Invalid Paramater: TEST.TXT 1", 1},
    {{"A"}, "Invalid Paramater: A 1", 1},
    {{"X"}, "Invalid Paramater: X 1", 1},
    {{"-Q"}, "Invalid Paramater: -Q 1", 1},
    {{""}, "Invalid Paramater:  1", 1},
    // A good command line goes on to open the port, here a line that
    // does not exist (8906, no UART at the port's address).
    {{"/zr", "-t", "-D/nonexistent/line"}, "Failed to open port: 202", 202},
    {{"-ZRX"}, "Invalid Paramater: -ZRX 1", 1},
    {{"/?"}, "Invalid Paramater: -? 1", 1},
    {{"/dev/ttyUSB0"}, "Invalid Paramater: -DEV/TTYUSB0 1", 1},
    {{"-P5"}, "Com port number out of range [1-4]: 5 5", 5},
    {{"-P0"}, "Com port number out of range [1-4]: 0 ", 0},
    {{"-P-1"}, "Com port number out of range [1-4]: -1 255", 255},
    {{"-P300"}, "Com port number out of range [1-4]: 300 44", 44},
    {{"-P65536"}, "Com port number out of range [1-4]: 65536 ", 0},
    {{"-P"}, "Invalid com Port:  ", 0},
    {{"-Pone"}, "Invalid com Port: ONE ", 0},
    {{"-B24OO"}, "Invalid Baud Rate: 24OO ", 0},
    {{"-Baud19200"}, "Invalid Baud Rate: AUD19200 ", 0},
    {{"-B"}, "Invalid Baud Rate:  ", 0},
    {{"-B9600", "-P9", "ZR"}, "Com port number out of range [1-4]: 9 9", 9},
    {{"ZR", "-P9"}, "Invalid Paramater: ZR 1", 1},
    {{"-P2", "-Z", "-T", "-FC:\\OUT\\*.TXT", "-D/nonexistent/line"}, "Failed to open port: 202", 202},
    // A name the run-time may have cut is refused, before the port opens:
    // cut, it would name a parent directory or another file.
    {{"-R", "-F/tmp/" + std::string(300, 'd') + "/", "-D/nonexistent/line"}, "Path too long: 3", 3},
    {{"-T", "-F" + std::string(253, 'a'), "-D/nonexistent/line"}, "Path too long: 3", 3},
    {{"-T", "-F" + std::string(252, 'a'), "-D/nonexistent/line"}, "Failed to open port: 202", 202},
};

TEST(CommandLineExit, FatalLinesAndExitCodes) {
  for (const ExitCase& c : ExitCases) {
    std::string line;
    for (const std::string& a : c.Arguments) line += a + " ";
    const KestrixRun run = RunKestrix(c.Arguments);
    EXPECT_EQ(run.Output, c.Line.empty() ? "" : c.Line + "\n") << "command line: " << line;
    EXPECT_EQ(run.ExitCode, c.ExitCode) << "command line: " << line;
  }
}

// The help and version switches of a Linux command: the usage text as it
// is, without the clear, then what this system adds.
TEST(CommandLineExit, HelpAndVersionFollowTheLinuxConventions) {
  for (const char* help : {"--help", "-h", "/H", "--HELP"}) {
    const KestrixRun run = RunKestrix({"-Z", help, "ZR"});
    EXPECT_EQ(run.ExitCode, 0) << help;
    EXPECT_EQ(run.Output.substr(0, UsageOnPipe().size()), UsageOnPipe()) << help;
    const std::string added = run.Output.substr(UsageOnPipe().size());
    for (const char* text : {"-D<line>[@bps|@max]", "\n  -E ", "/dev/ttyS0", "man kestrix"})
      EXPECT_NE(added.find(text), std::string::npos) << help << ": " << text;
  }
  const KestrixRun version = RunKestrix({"--version"});
  EXPECT_EQ(version.ExitCode, 0);
  EXPECT_TRUE(std::regex_match(version.Output, std::regex("kestrix [0-9]+\\.[0-9]+\\.[0-9]+\n"))) << version.Output;
}

TEST(CommandLineExit, PipeGetsNoEscapeSequencesTerminalGetsTheClearAndCrLf) {
  const KestrixRun piped = RunKestrix({});
  EXPECT_EQ(piped.Output.find('\x1b'), std::string::npos);
  EXPECT_EQ(piped.Output.find('\r'), std::string::npos);

  const KestrixRun shown = RunKestrix({}, KestrixOutput::Terminal);
  EXPECT_EQ(shown.ExitCode, 0);
  // Every break returns the carriage; the terminal may add a CR of its own.
  std::string withoutCr;
  for (std::size_t i = 0; i < shown.Output.size(); ++i) {
    if (shown.Output[i] == '\n') {
      EXPECT_EQ(shown.Output[i - 1], '\r') << "break " << i;
    }
    if (shown.Output[i] != '\r') withoutCr += shown.Output[i];
  }
  EXPECT_EQ(withoutCr, "\x1b[H\x1b[2J" + UsageOnPipe());

  const KestrixRun fatal = RunKestrix({"ZR"}, KestrixOutput::Terminal);
  EXPECT_EQ(fatal.ExitCode, 1);
  EXPECT_EQ(fatal.Output.substr(0, 24), "Invalid Paramater: ZR 1\r") << fatal.Output;
  EXPECT_EQ(fatal.Output.find('\x1b'), std::string::npos);
}

}  // namespace
