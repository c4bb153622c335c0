#include <array>
#include <cstdlib>

#include "frontend/command_line.h"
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

}  // namespace

void ShowUsage() {
  ConsoleClearScreen();
  for (const char* line : UsageLines) ConsoleWriteLine(line);
  ConsoleFlush();
  std::exit(0);
}
