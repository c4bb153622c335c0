#include "platform/screen/terminal_caps.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

// term.h defines a macro for every capability name; it comes last, and
// nothing below uses those names.
#include <term.h>

namespace {

// tinfo keeps the loaded entry and the expanded string in globals: the
// main line loads, the drawing thread expands, one at a time.
std::mutex& TinfoLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}

// Removes the padding delays ("$<5>", "$<2*/>") that some entries carry:
// the terminals that needed them are long gone, and the bytes tputs would
// send for them only slow a fast one.
std::string WithoutPadding(const char* text) {
  std::string out;
  for (const char* p = text; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = std::strchr(p, '>');
      if (end != nullptr) {
        p = end;
        continue;
      }
    }
    out += *p;
  }
  return out;
}

std::string StringCap(const char* name) {
  char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return std::string();
  return WithoutPadding(value);
}

int NumberCap(const char* name) {
  int value = tigetnum(name);
  return value > 0 ? value : 0;
}

bool FlagCap(const char* name) { return tigetflag(name) > 0; }

// Fills in a parametrised string; empty when there is none.
std::string Expand(const std::string& pattern, int a, int b = 0) {
  if (pattern.empty()) return std::string();
  std::lock_guard<std::mutex> hold(TinfoLock());
  const char* out = tiparm(pattern.c_str(), a, b);
  return out == nullptr ? std::string() : WithoutPadding(out);
}

TerminalCaps Load(const char* term, int fd) {
  TerminalCaps caps;
  if (term == nullptr || *term == '\0') return caps;
  std::lock_guard<std::mutex> hold(TinfoLock());
  TERMINAL* before = cur_term;
  int error = 0;
  if (setupterm(const_cast<char*>(term), fd, &error) != 0) {
    set_curterm(before);
    return caps;
  }
  caps.Known = true;
  caps.EnterAlternate = StringCap("smcup");
  caps.LeaveAlternate = StringCap("rmcup");
  caps.HideCursor = StringCap("civis");
  caps.ShowCursor = StringCap("cnorm");
  caps.ResetAttributes = StringCap("sgr0");
  caps.Bright = StringCap("bold");
  caps.Clear = StringCap("clear");
  caps.ClearToLineEnd = StringCap("el");
  caps.ClearToScreenEnd = StringCap("ed");
  caps.CursorAddress = StringCap("cup");
  caps.ForegroundColour = StringCap("setaf");
  caps.BackgroundColour = StringCap("setab");
  caps.CursorUp = StringCap("cuu");
  caps.CursorDown = StringCap("cud");
  caps.CursorRight = StringCap("cuf");
  const int colours = NumberCap("colors");
  if (colours >= 8 && !caps.ForegroundColour.empty() && !caps.BackgroundColour.empty()) caps.Colours = colours;
  caps.WrapsAtLastColumn = FlagCap("am") && !FlagCap("xenl");
  caps.Lines = NumberCap("lines");
  caps.Columns = NumberCap("cols");
  // The strings are copied out: the entry itself is not needed again.
  // The padding-free copies keep the parametrised ones for Expand, which
  // tiparm reads without the entry.
  TERMINAL* loaded = cur_term;
  set_curterm(before);
  if (loaded != before) del_curterm(loaded);
  return caps;
}

}  // namespace

std::string TerminalCaps::MoveTo(int row, int column) const { return Expand(CursorAddress, row - 1, column - 1); }
std::string TerminalCaps::Foreground(int colour) const { return Expand(ForegroundColour, colour); }
std::string TerminalCaps::Background(int colour) const { return Expand(BackgroundColour, colour); }
std::string TerminalCaps::Up(int count) const { return Expand(CursorUp, count); }
std::string TerminalCaps::Down(int count) const { return Expand(CursorDown, count); }
std::string TerminalCaps::Right(int count) const { return Expand(CursorRight, count); }

TerminalCaps LoadTerminalCaps(int fd) {
  const char* term = std::getenv("TERM");
  TerminalCaps caps = Load(term, fd);
  // With tmux and GNU screen both around (either inside the other) there
  // is no telling which one draws: the band works in both.
  const bool inGnuScreen = std::getenv("STY") != nullptr && term != nullptr && std::strncmp(term, "screen", 6) == 0;
  if (inGnuScreen) {
    caps.EnterAlternate.clear();
    caps.LeaveAlternate.clear();
  }
  return caps;
}

TerminalCaps TerminalCapsFor(const char* term) { return Load(term, -1); }
