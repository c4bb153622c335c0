#pragma once
// The drawing thread of a terminal that shows the screen.  It takes, in
// the order the main line gives them, console text for the user's screen
// and pictures that must be shown, and besides them redraws the cells
// whenever they changed, at most about 30 times a second, so that a slow
// terminal holds up only this thread.  While the cells hold a window it
// draws them, and console text given meanwhile waits until the window is
// gone.  How it draws them depends on the terminal:
//
// - With an alternate screen: there, the 80x25 screen at the top left
//   when the terminal has room for it, otherwise the compact view of the
//   windows (platform/screen/compact_view.h); leaving it gives the user's
//   screen back as it was.
// - Without one, but with relative cursor moves (GNU screen, the Linux
//   console): in a band of rows below the user's lines, the rows the
//   windows cover (or the compact view); the band's rows are cleared when
//   the windows close, and what follows is written from its top row, so
//   nothing of the user's is lost.
// - Otherwise (a dumb terminal): the one line that stands for the newest
//   window, rewritten in place after a carriage return.
//
// The terminal's size is read again whenever SIGWINCH says it changed,
// and the picture then drawn again whole.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "platform/screen/glyph_set.h"
#include "platform/screen/terminal_caps.h"
#include "platform/screen/terminal_renderer.h"
#include "platform/screen/terminal_size.h"
#include "platform/screen/text_screen.h"

// Writes all of Data to Fd; answers false when Fd can take no more (a
// terminal or pipe that has gone).
bool WriteAll(int fd, const char* data, std::size_t size);

class TerminalSession {
 public:
  // Starts a thread drawing on Fd, a terminal with Caps whose locale's
  // characters are Glyphs; null when no thread can be had.
  static TerminalSession* Start(int fd, const TerminalCaps& caps, const GlyphSet& glyphs);

  // Sends what is queued, gives the user's screen back and ends the
  // thread, waiting briefly.  Answers whether the thread ended (the
  // session is then deleted).  Otherwise the session stays with its
  // thread, which may still write to Fd: Fd must then stay open, so that
  // its number never comes back as some file the thread would write into.
  static bool Stop(TerminalSession* session);

  void CellsChanged();
  // A picture that is shown even if the cells change at once.
  void ShowFrame(std::unique_ptr<ScreenFrame> frame);
  // Console text, written while WindowsOpen windows were open.
  void AddText(std::string text, int windowsOpen);
  // Waits (briefly) until everything given so far has been sent.
  void WaitCaughtUp();

 private:
  struct Item {
    std::unique_ptr<ScreenFrame> Frame;  // a picture, or else
    std::string Text;                    // console text
    int WindowsOpen = 0;
  };

  enum class Drawing { AlternateScreen, Band, OneLine };

  TerminalSession(int fd, const TerminalCaps& caps, const GlyphSet& glyphs);
  void Run();
  void Process(Item& item);
  void Show(const ScreenFrame& frame);
  void ShowInAlternateScreen(const ScreenFrame& frame, std::string& out);
  void ShowInBand(const ScreenFrame& frame, std::string& out);
  void ShowOneLine(const ScreenFrame& frame, std::string& out);
  void ClearBand(std::string& out);
  void Leave();
  void Send(const std::string& bytes);
  void SendText(const std::string& text);
  void Enqueue(Item item);
  // The columns that may be written without the terminal wrapping.
  int UsableColumns() const;

  const int fd_;
  const TerminalCaps caps_;
  const GlyphSet glyphs_;
  const Drawing drawing_;
  // What gives the user's screen back from outside the thread.
  std::string emergencyLeave_;

  // Shared with the main line, under lock_.
  std::mutex lock_;
  std::condition_variable wake_;  // work for the thread
  std::condition_variable idle_;  // the thread took a picture, or caught up
  std::deque<Item> queue_;
  std::size_t framesQueued_ = 0;
  bool cellsChanged_ = false;
  bool busy_ = false;
  bool stop_ = false;
  std::atomic<bool> done_{false};

  // The thread's own.
  TerminalRenderer renderer_;
  bool shown_ = false;    // a window is drawn
  bool resized_ = false;  // the size changed while it was
  TerminalSize size_{ScreenRows, ScreenColumns};
  // The view last drawn: whether it was the whole screen, its rows and
  // columns; another view is drawn whole.
  bool wholeScreen_ = false;
  int viewRows_ = 0, viewColumns_ = 0, viewTop_ = 0;
  ScreenGrid view_{};
  int band_ = 0;             // the band's rows, in band drawing
  std::string line_;         // the line last written, in one-line drawing
  bool atLineStart_ = true;  // the console text sent so far ended its line
  bool broken_ = false;
  std::string deferred_;  // console text written while the alternate screen showed
  std::chrono::steady_clock::time_point lastFrame_{};
};
