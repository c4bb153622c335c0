#include "platform/screen/terminal_session.h"

#include <errno.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>
#include <thread>

#include "platform/screen/compact_view.h"

namespace {

using Clock = std::chrono::steady_clock;

// About 30 pictures a second are as many as an eye follows.
constexpr auto FrameInterval = std::chrono::milliseconds(33);
// Pictures that must be shown may queue up on a slow terminal; past this
// many the main line waits for the terminal (briefly) before adding more.
constexpr std::size_t MaxQueuedFrames = 8;
constexpr auto MaxFrameQueueWait = std::chrono::milliseconds(500);
// How long the end of a run waits for a slow terminal to take the rest.
constexpr auto MaxDrainWait = std::chrono::milliseconds(1500);

// While a window is shown the drawing thread looks this often whether
// the terminal's size changed.
constexpr auto SizeCheckInterval = std::chrono::milliseconds(100);
// A terminal that reports no size (or a pipe that stands for one) is
// taken to be as large as the PC's screen.
constexpr TerminalSize AssumedSize{ScreenRows, ScreenColumns};

// Waits until Ready, at most Limit.  The wait polls instead of sleeping on
// the session's condition, because the exit handlers may run from a
// signal that interrupted the main line inside the session's lock.
template <typename Ready>
bool WaitBriefly(Ready ready, std::chrono::milliseconds limit) {
  auto end = Clock::now() + limit;
  while (!ready()) {
    if (Clock::now() >= end) return false;
    timespec pause{0, 2'000'000};
    nanosleep(&pause, nullptr);
  }
  return true;
}

}  // namespace

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n > 0) {
      data += n;
      size -= static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      poll(&p, 1, 100);
    } else {
      return false;
    }
  }
  return true;
}

TerminalSession::TerminalSession(int fd, const TerminalCaps& caps, const GlyphSet& glyphs)
    : fd_(fd),
      caps_(caps),
      glyphs_(glyphs),
      drawing_(caps_.HasAlternateScreen()              ? Drawing::AlternateScreen
               : caps_.CanAddress() && caps_.CanMove() ? Drawing::Band
                                                       : Drawing::OneLine),
      renderer_(caps_, glyphs_) {
  emergencyLeave_ = caps_.ResetAttributes + caps_.ShowCursor;
  if (drawing_ == Drawing::AlternateScreen)
    emergencyLeave_ += caps_.LeaveAlternate;
  else
    emergencyLeave_ += "\r\n";
}

TerminalSession* TerminalSession::Start(int fd, const TerminalCaps& caps, const GlyphSet& glyphs) {
  auto* session = new TerminalSession(fd, caps, glyphs);
  // The drawing thread takes no signal: the stop signals belong to the
  // main line, and a broken terminal must not raise SIGPIPE for the run.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  bool started = true;
  try {
    std::thread([session] { session->Run(); }).detach();
  } catch (const std::system_error&) {
    started = false;
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  if (started) return session;
  delete session;
  return nullptr;
}

bool TerminalSession::Stop(TerminalSession* s) {
  if (s->lock_.try_lock()) {
    s->stop_ = true;
    s->lock_.unlock();
    s->wake_.notify_all();
  }
  if (WaitBriefly([s] { return s->done_.load(); }, MaxDrainWait)) {
    delete s;
    return true;
  }
  // The terminal takes nothing (or the thread could not be told): give
  // the user's screen back from here.
  WriteAll(s->fd_, s->emergencyLeave_.data(), s->emergencyLeave_.size());
  return false;
}

void TerminalSession::CellsChanged() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (cellsChanged_) return;
    cellsChanged_ = true;
  }
  wake_.notify_one();
}

void TerminalSession::ShowFrame(std::unique_ptr<ScreenFrame> frame) {
  {
    std::unique_lock<std::mutex> hold(lock_);
    idle_.wait_for(hold, MaxFrameQueueWait, [this] { return framesQueued_ < MaxQueuedFrames; });
  }
  Item item;
  item.Frame = std::move(frame);
  Enqueue(std::move(item));
}

void TerminalSession::AddText(std::string text, int windowsOpen) {
  Item item;
  item.Text = std::move(text);
  item.WindowsOpen = windowsOpen;
  Enqueue(std::move(item));
}

void TerminalSession::WaitCaughtUp() {
  WaitBriefly(
      [this] {
        std::unique_lock<std::mutex> hold(lock_, std::try_to_lock);
        return hold.owns_lock() && queue_.empty() && !busy_ && !cellsChanged_;
      },
      MaxDrainWait);
}

void TerminalSession::Enqueue(Item item) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (!item.Frame && !queue_.empty() && !queue_.back().Frame && queue_.back().WindowsOpen == item.WindowsOpen) {
      queue_.back().Text += item.Text;
    } else {
      if (item.Frame) ++framesQueued_;
      queue_.push_back(std::move(item));
    }
  }
  wake_.notify_one();
}

void TerminalSession::Send(const std::string& bytes) {
  if (!broken_ && !bytes.empty()) broken_ = !WriteAll(fd_, bytes.data(), bytes.size());
}

void TerminalSession::SendText(const std::string& text) {
  if (text.empty()) return;
  Send(text);
  atLineStart_ = text.back() == '\n';
}

int TerminalSession::UsableColumns() const { return std::max(1, size_.Columns - (caps_.WrapsAtLastColumn ? 1 : 0)); }

// Blanks the band's rows and leaves the cursor at the start of its top row.
void TerminalSession::ClearBand(std::string& out) {
  for (int row = 1; row <= band_; ++row) {
    renderer_.MoveTo(row, 1, out);
    out += caps_.ClearToLineEnd;
  }
  renderer_.MoveTo(1, 1, out);
}

// Gives the user's screen back, with the console text written while the
// window showed.
void TerminalSession::Leave() {
  if (shown_) {
    std::string out;
    switch (drawing_) {
      case Drawing::AlternateScreen:
        out = emergencyLeave_;  // the same way out the exit handlers take
        break;
      case Drawing::Band:
        out = caps_.ResetAttributes;
        ClearBand(out);
        out += caps_.ShowCursor;
        atLineStart_ = true;
        break;
      case Drawing::OneLine:
        out = '\r' + std::string(line_.size(), ' ') + '\r';
        atLineStart_ = true;
        break;
    }
    Send(out);
    shown_ = false;
  }
  SendText(deferred_);
  deferred_.clear();
}

void TerminalSession::ShowInAlternateScreen(const ScreenFrame& frame, std::string& out) {
  const bool whole = size_.Rows >= ScreenRows && UsableColumns() >= ScreenColumns;
  const int rows = std::min(size_.Rows, ScreenRows);
  const int columns = std::min(UsableColumns(), ScreenColumns);
  if (!shown_) {
    out += caps_.EnterAlternate + caps_.HideCursor + caps_.ResetAttributes + caps_.Clear;
    renderer_.Invalidate();
  } else if (resized_ || whole != wholeScreen_ || rows != viewRows_ || columns != viewColumns_) {
    out += caps_.ResetAttributes + caps_.Clear;
    renderer_.Invalidate();
  }
  wholeScreen_ = whole;
  viewRows_ = rows;
  viewColumns_ = columns;
  if (whole) {
    renderer_.Render(frame.Cells, ScreenRows, ScreenColumns, out);
  } else {
    ComposeCompactView(frame, rows, columns, view_);
    renderer_.Render(view_, rows, columns, out);
  }
}

void TerminalSession::ShowInBand(const ScreenFrame& frame, std::string& out) {
  if (!shown_) {
    if (!atLineStart_) out += "\r\n";
    out += caps_.HideCursor;
    band_ = 1;
    renderer_.InvalidateAt(1, 1);
  } else if (resized_) {
    // The terminal may have moved the band's rows: they are cleared (from
    // the top of the band down) and the band laid out again.
    renderer_.MoveTo(1, 1, out);
    out += caps_.ResetAttributes;
    // clang-format off
    if (!caps_.ClearToScreenEnd.empty()) out += caps_.ClearToScreenEnd;
    else ClearBand(out);
    // clang-format on
    band_ = 1;
    renderer_.InvalidateAt(1, 1);
  }
  // The rows the windows cover, shadows included.
  const int count = std::min(frame.WindowsOpen, MaxOutlinedWindows);
  int top = ScreenRows, bottom = 1;
  for (int i = 0; i < count; ++i) {
    const WindowOutline& w = frame.Windows[i];
    top = std::min(top, w.Top);
    bottom = std::max(bottom, std::min(ScreenRows, w.Left > 1 ? w.Bottom + 1 : w.Bottom));
  }
  const bool whole = count > 0 && UsableColumns() >= ScreenColumns && bottom - top + 1 <= size_.Rows;
  const int columns = std::min(UsableColumns(), ScreenColumns);
  int rows;
  if (whole) {
    rows = bottom - top + 1;
    view_.fill(ScreenCell{' ', NormalAttr});
    std::copy_n(frame.Cells.begin() + (top - 1) * ScreenColumns, rows * ScreenColumns, view_.begin());
  } else {
    rows = ComposeCompactView(frame, std::min(size_.Rows, ScreenRows), columns, view_);
  }
  if (rows > band_) {
    // More rows below: the lines that make them scroll the band up with
    // the user's lines above it.
    renderer_.MoveTo(band_, 1, out);
    for (int row = band_; row < rows; ++row) out += "\r\n";
    band_ = rows;
    renderer_.InvalidateAt(band_, 1);
  } else if (whole != wholeScreen_ || columns != viewColumns_ || (whole && top != viewTop_)) {
    renderer_.InvalidateAt(renderer_.Row() == 0 ? 1 : renderer_.Row(), 0);
  }
  wholeScreen_ = whole;
  viewColumns_ = columns;
  viewTop_ = top;
  // Rows of the band below the view are drawn blank.
  renderer_.Render(view_, band_, columns, out);
}

void TerminalSession::ShowOneLine(const ScreenFrame& frame, std::string& out) {
  ComposeCompactView(frame, 1, std::min(UsableColumns(), ScreenColumns), view_);
  std::string line;
  int length = 0;
  for (int column = 1; column <= ScreenColumns; ++column) {
    if (view_[column - 1].Char != ' ') length = column;
  }
  for (int column = 1; column <= length; ++column) line += glyphs_[view_[column - 1].Char];
  if (shown_ && line == line_) return;
  if (!shown_ && !atLineStart_) out += "\r\n";
  out += '\r' + line;
  // What is left of a longer line before is blanked.
  if (line_.size() > line.size()) out += std::string(line_.size() - line.size(), ' ');
  line_ = line;
}

void TerminalSession::Show(const ScreenFrame& frame) {
  if (frame.WindowsOpen == 0) {
    Leave();
    return;
  }
  if (shown_ && TerminalSizeChanged()) resized_ = true;
  if (!shown_) {
    TerminalSizeChanged();
    size_ = ReadTerminalSize(fd_, AssumedSize);
    line_.clear();
  } else if (resized_) {
    size_ = ReadTerminalSize(fd_, AssumedSize);
  }
  std::string out;
  switch (drawing_) {
    case Drawing::AlternateScreen:
      ShowInAlternateScreen(frame, out);
      break;
    case Drawing::Band:
      ShowInBand(frame, out);
      break;
    case Drawing::OneLine:
      ShowOneLine(frame, out);
      break;
  }
  shown_ = true;
  resized_ = false;
  Send(out);
  lastFrame_ = Clock::now();
}

void TerminalSession::Process(Item& item) {
  if (item.Frame) {
    Show(*item.Frame);
  } else if (item.WindowsOpen == 0) {
    Leave();
    SendText(item.Text);
  } else {
    deferred_ += item.Text;
  }
}

void TerminalSession::Run() {
  TakeSizeSignals();
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    if (!queue_.empty()) {
      Item item = std::move(queue_.front());
      queue_.pop_front();
      if (item.Frame) {
        --framesQueued_;
        idle_.notify_all();
      }
      busy_ = true;
      hold.unlock();
      Process(item);
      hold.lock();
      busy_ = false;
      continue;
    }
    if (stop_) break;
    if (cellsChanged_) {
      auto due = lastFrame_ + FrameInterval;
      if (Clock::now() < due) {
        wake_.wait_until(hold, due);
        continue;
      }
      cellsChanged_ = false;
      busy_ = true;
      hold.unlock();
      auto frame = std::make_unique<ScreenFrame>();
      ScreenTakeFrame(*frame);
      hold.lock();
      if (!queue_.empty()) {
        // Given while the cells were copied: it is older than the copy
        // and goes first; the cells are copied again after it.
        cellsChanged_ = true;
        busy_ = false;
        continue;
      }
      hold.unlock();
      Show(*frame);
      hold.lock();
      busy_ = false;
      continue;
    }
    if (shown_ && TerminalSizeChanged()) {
      resized_ = true;
      cellsChanged_ = true;
      continue;
    }
    idle_.notify_all();
    if (shown_)
      wake_.wait_for(hold, SizeCheckInterval);
    else
      wake_.wait(hold);
  }
  hold.unlock();
  Leave();
  done_ = true;
}
