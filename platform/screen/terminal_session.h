#pragma once
// The drawing thread of a terminal that shows the screen.  It takes, in
// the order the main line gives them, console text for the user's screen
// and pictures that must be shown, and besides them redraws the cells
// whenever they changed, at most about 30 times a second, so that a slow
// terminal holds up only this thread.  While the cells hold a window it
// draws them in the terminal's alternate screen; console text given
// meanwhile waits until the user's screen is back.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "platform/screen/terminal_renderer.h"
#include "platform/screen/text_screen.h"

// Writes all of Data to Fd; answers false when Fd can take no more (a
// terminal or pipe that has gone).
bool WriteAll(int fd, const char* data, std::size_t size);

class TerminalSession {
 public:
  // Starts a thread drawing on Fd; null when no thread can be had.
  static TerminalSession* Start(int fd);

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

  explicit TerminalSession(int fd) : fd_(fd) {}
  void Run();
  void Process(Item& item);
  void Show(const ScreenFrame& frame);
  void Leave();
  void Send(const std::string& bytes);
  void Enqueue(Item item);

  const int fd_;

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
  bool inAlternate_ = false;
  bool broken_ = false;
  std::string deferred_;  // console text written while the alternate screen showed
  std::chrono::steady_clock::time_point lastFrame_{};
};
