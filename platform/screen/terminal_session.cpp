#include "platform/screen/terminal_session.h"

#include <errno.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <system_error>
#include <thread>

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

constexpr char EnterAlternateScreen[] = "\x1b[?1049h\x1b[?25l\x1b[0m\x1b[2J";
constexpr char LeaveAlternateScreen[] = "\x1b[0m\x1b[?25h\x1b[?1049l";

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

TerminalSession* TerminalSession::Start(int fd) {
  auto* session = new TerminalSession(fd);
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
  WriteAll(s->fd_, LeaveAlternateScreen, sizeof LeaveAlternateScreen - 1);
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

// Gives the user's screen back, with the console text written while it
// was covered.
void TerminalSession::Leave() {
  if (inAlternate_) Send(LeaveAlternateScreen);
  inAlternate_ = false;
  Send(deferred_);
  deferred_.clear();
}

void TerminalSession::Show(const ScreenFrame& frame) {
  if (frame.WindowsOpen == 0) {
    Leave();
    return;
  }
  std::string out;
  if (!inAlternate_) {
    inAlternate_ = true;
    out = EnterAlternateScreen;
    renderer_.Invalidate();
  }
  renderer_.Render(frame.Cells, out);
  Send(out);
  lastFrame_ = Clock::now();
}

void TerminalSession::Process(Item& item) {
  if (item.Frame) {
    Show(*item.Frame);
  } else if (item.WindowsOpen == 0) {
    Leave();
    Send(item.Text);
  } else {
    deferred_ += item.Text;
  }
}

void TerminalSession::Run() {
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
    idle_.notify_all();
    wake_.wait(hold);
  }
  hold.unlock();
  Leave();
  done_ = true;
}
