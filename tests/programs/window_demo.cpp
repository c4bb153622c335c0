// A window on a real terminal that shows the keys typed and closes on
// Escape, for the test that drives it in tmux.  The file named by the
// first argument, when given, receives the process id.  With a second
// argument "tty", standard input and output are taken to be the serial
// line: the screen and the keyboard are the controlling terminal.

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/keyboard/keyboard.h"
#include "platform/runtime/exit_chain.h"
#include "platform/screen/console.h"
#include "platform/screen/screen_display.h"
#include "platform/screen/text_screen.h"
#include "platform/screen/windows.h"

int main(int argc, char** argv) {
  if (argc > 1) {
    if (std::FILE* pidFile = std::fopen(argv[1], "w")) {
      std::fprintf(pidFile, "%d\n", static_cast<int>(getpid()));
      std::fclose(pidFile);
    }
  }
  if (argc > 2 && std::strcmp(argv[2], "tty") == 0) {
    ScreenUseControllingTerminal();
    KeyboardUseControllingTerminal();
  }
  ConsoleWriteLine("window demo start");
  if (!OpenWindow(10, 4, 70, 18, DoubleSideFrame, 0x1E)) return 1;
  ScreenPutText(4, 33, " Window demo ", 0x1F);
  ScreenPutText(8, 20, "Press Escape to close", 0x1F);
  InstallExitChain();
  for (;;) {
    // A hung-up terminal ends the demo through the exit chain instead of
    // leaving it reading the no-key answer for ever.
    PollExitSignal();
    std::uint8_t key = ReadKey();
    if (key == 27) break;
    std::string shown = key == 0 ? "extended " + std::to_string(ReadKey()) : "key " + std::to_string(key);
    ScreenFill(10, 20, 30, ' ', 0x1E);
    ScreenPutText(10, 20, shown, 0x1F);
  }
  RemoveWindow();
  ConsoleWriteLine("window demo end");
  return 0;
}
