#include "platform/screen/screen_display.h"

#include <unistd.h>

#include <memory>
#include <string>

#include "platform/runtime/exit_chain.h"
#include "platform/screen/controlling_terminal.h"
#include "platform/screen/glyph_set.h"
#include "platform/screen/terminal_caps.h"
#include "platform/screen/terminal_session.h"
#include "platform/screen/terminal_size.h"
#include "platform/screen/text_screen.h"

namespace {

enum class DisplayMode { Unchosen, Plain, Terminal };

struct DisplayState {
  DisplayMode Mode = DisplayMode::Unchosen;
  int Fd = -1;
  int OwnedFd = -1;  // the controlling terminal, opened here
  TerminalSession* Session = nullptr;
  TerminalCaps Caps;
  GlyphSet Glyphs;
  bool HeldCarriageReturn = false;
  bool ExitHandlerAdded = false;
};

DisplayState& State() {
  static DisplayState* state = new DisplayState;
  return *state;
}

// Ends the drawing on the terminal, if any.
void StopSession(DisplayState& d) {
  TerminalSession* s = d.Session;
  if (s == nullptr) return;
  d.Session = nullptr;
  // A thread that did not end may still write to its terminal: it is
  // never closed under it.
  if (!TerminalSession::Stop(s)) d.OwnedFd = -1;
}

void ChooseDefault(DisplayState& d) {
  if (d.Mode != DisplayMode::Unchosen) return;
  if (isatty(STDOUT_FILENO) == 1)
    ScreenUseTerminal(STDOUT_FILENO);
  else
    ScreenUsePlainOutput(STDOUT_FILENO);
}

void CloseOwned(DisplayState& d) {
  if (d.OwnedFd >= 0) close(d.OwnedFd);
  d.OwnedFd = -1;
}

// Console text as the terminal or the plain output takes it.  A line
// break ("\r\n" or "\n") goes to a terminal as CR LF, which returns the
// carriage whatever the terminal's modes, and to plain output as LF.  On
// a terminal the control codes other than the carriage moves show as their
// PC glyphs (in the locale's character set), so console text can never
// send an escape sequence.
std::string ConvertConsoleText(DisplayState& d, std::string_view text) {
  const bool terminal = d.Mode == DisplayMode::Terminal;
  const char* lineBreak = terminal ? "\r\n" : "\n";
  std::string out;
  out.reserve(text.size() + 8);
  for (char c : text) {
    if (d.HeldCarriageReturn) {
      d.HeldCarriageReturn = false;
      if (c == '\n') {
        out += lineBreak;
        continue;
      }
      out += '\r';
    }
    auto code = static_cast<std::uint8_t>(c);
    if (c == '\r') {
      // Held: it may be the start of a CR LF that the next write finishes.
      d.HeldCarriageReturn = true;
    } else if (c == '\n') {
      out += lineBreak;
    } else if (!terminal || (code >= 0x20 && code < 0x7F) || c == '\a' || c == '\b' || c == '\t') {
      out += c;
    } else {
      out += d.Glyphs[code];
    }
  }
  return out;
}

void Emit(DisplayState& d, std::string out) {
  if (out.empty()) return;
  if (d.Session != nullptr) {
    d.Session->AddText(std::move(out), ScreenWindowsOpen());
  } else if (d.Fd >= 0) {
    WriteAll(d.Fd, out.data(), out.size());
  }
}

}  // namespace

void ScreenUseTerminal(int fd) {
  DisplayState& d = State();
  StopSession(d);
  CloseOwned(d);
  d.Mode = DisplayMode::Terminal;
  d.Fd = fd;
  d.HeldCarriageReturn = false;
  d.Caps = LoadTerminalCaps(fd);
  d.Glyphs = GlyphsForCodeset(LocaleCodeset());
  WatchTerminalSize();
  d.Session = TerminalSession::Start(fd, d.Caps, d.Glyphs);
  if (d.Session == nullptr) {
    // No thread to draw with: the screen is not shown.
    d.Mode = DisplayMode::Plain;
    d.Fd = -1;
    return;
  }
  if (!d.ExitHandlerAdded) {
    d.ExitHandlerAdded = true;
    AddExitHandler(ScreenReleaseTerminal);
  }
  // Whatever the cells hold while windows are open is shown at once.
  DisplayCellsChanged();
}

bool ScreenUseControllingTerminal() {
  int fd = OpenControllingTerminal();
  if (fd >= 0) {
    ScreenUseTerminal(fd);
    State().OwnedFd = fd;
    return true;
  }
  // Standard error can be the line as well, when the three were handed
  // the same socket, pipe or terminal.
  bool stderrIsLine = SameOpenFile(STDERR_FILENO, STDIN_FILENO) || SameOpenFile(STDERR_FILENO, STDOUT_FILENO);
  ScreenUsePlainOutput(stderrIsLine ? -1 : STDERR_FILENO);
  return false;
}

void ScreenUsePlainOutput(int fd) {
  DisplayState& d = State();
  StopSession(d);
  CloseOwned(d);
  d.Mode = DisplayMode::Plain;
  d.Fd = fd;
  d.HeldCarriageReturn = false;
}

void ScreenShowNow() {
  DisplayState& d = State();
  ChooseDefault(d);
  if (d.Session == nullptr) return;
  auto frame = std::make_unique<ScreenFrame>();
  ScreenTakeFrame(*frame);
  if (frame->WindowsOpen > 0) d.Session->ShowFrame(std::move(frame));
}

void ScreenReleaseTerminal() {
  DisplayState& d = State();
  DisplayFlush();
  StopSession(d);
  CloseOwned(d);
  // Later output (a test, or a handler after this one) still has a place
  // to go, but no longer draws on a terminal.
  if (d.Mode == DisplayMode::Terminal) {
    d.Mode = DisplayMode::Plain;
    d.Fd = -1;
  }
}

void DisplayCellsChanged() {
  DisplayState& d = State();
  ChooseDefault(d);
  if (d.Session != nullptr) d.Session->CellsChanged();
}

void DisplayConsoleText(std::string_view text) {
  DisplayState& d = State();
  ChooseDefault(d);
  Emit(d, ConvertConsoleText(d, text));
}

void DisplayClearScreen() {
  DisplayState& d = State();
  ChooseDefault(d);
  if (d.Mode == DisplayMode::Terminal) Emit(d, d.Caps.Clear);
}

void DisplayReportLine(std::string_view line) {
  DisplayState& d = State();
  ChooseDefault(d);
  if (d.Mode == DisplayMode::Terminal) {
    std::string text(line);
    text += "\r\n";
    Emit(d, ConvertConsoleText(d, text));
  } else if (d.Fd >= 0 && !SameOpenFile(STDERR_FILENO, d.Fd)) {
    // Standard error that is the screen's own file would mix the report
    // into the console text that a script reads there.
    std::string text(line);
    text += '\n';
    WriteAll(STDERR_FILENO, text.data(), text.size());
  }
}

void DisplayFlush() {
  DisplayState& d = State();
  if (d.HeldCarriageReturn) {
    d.HeldCarriageReturn = false;
    Emit(d, "\r");
  }
  if (d.Session != nullptr) d.Session->WaitCaughtUp();
}
