/*
 * Prints the program's usage, help and version texts, then ends the process. Two fixed tables hold
 * the lines: the usage text shows the first alone on a cleared screen, while help shows both and
 * leaves the screen as it is. Each of the three functions flushes the console and exits with code
 * 0, so none returns to its caller.
 */
#include <array>
#include <cstdlib>

#include "frontend/command_line.h"
#include "frontend/program_version.h"
#include "platform/screen/console.h"

namespace {

// The blank that ends the fourth and the fifth line belongs to the text.
constexpr std::array<const char*, 22> UsageLines = {
    "",
    "Usage: Kestrix [options] Filename(s)",
    "",
    "  -B   {Baud}              -P   {ComPort} ",
    "  -T   {Transmit}          -R   {Receive} ",
    "  CTS  {CTS/RTS On}        DTR  {DTR On}",
    "  LOG  {Activity Log}      BBS  {Sysop/BBS Mode}",
    "  AO   {Always Overwrite}  ON   {OverWrite NewFiles}",
    "",
    "Protocol Options:",
    "  -A  {Ascii}",
    "  -K  {Kermit}",
    "",
    "  -X  {Xmodem} -XCRC  {Xmodem1K}  -X1K  {Xmodem1KG}",
    "",
    "  -Y  {Ymodem}  -YG  {Ymodem-G}",
    "",
    "  -Z  {Zmodem}  -ZR  {Zmodem Resume}",
    "",
    "Example: KESTRIX -P2 -B2400 DTR -T ZR -FTest.Txt",
    "  This means; Set Port to #2, BaudRate to 2400 and DTR on:",
    "  Transmit via Zmodem Resume, filename \"Test.Txt\".",
};

// What --help adds: the switches and the lines of this system.
constexpr std::array<const char*, 12> LinuxLines = {
    "",
    "Lines and scripts:",
    "  -D<line>[@bps|@max]  the line behind the port: a device (/dev/ttyUSB0),",
    "                       tcp:HOST:PORT (raw TCP), or - for standard input",
    "                       and output; @bps sets the speed, @max runs unpaced",
    "  -E                   the exit code tells how the transfer went: 0 complete,",
    "                       10 failed, 11 cancelled here, 12 cancelled by the",
    "                       peer, 13 no matching file, 14 the line went away",
    "  COM1 to COM4 (-P1 to -P4) are /dev/ttyS0 to /dev/ttyS3 unless -D names",
    "  another line.",
    "",
    "More in the manual: man kestrix",
};

}  // namespace

// A line added to UsageLines appears both here and in ShowUsage; one added to LinuxLines appears
// only here.
void ShowHelp() {
  for (const char* line : UsageLines) ConsoleWriteLine(line);
  for (const char* line : LinuxLines) ConsoleWriteLine(line);
  ConsoleFlush();
  std::exit(0);
}

void ShowVersion() {
  ConsoleWriteLine(ProgramVersionLine);
  // Flushed before the exit, so that the text does not depend on an exit handler to write it out.
  ConsoleFlush();
  std::exit(0);
}

void ShowUsage() {
  // Clearing must come before the loop, or it would wipe the lines just written.
  ConsoleClearScreen();
  for (const char* line : UsageLines) ConsoleWriteLine(line);
  ConsoleFlush();
  std::exit(0);
}
