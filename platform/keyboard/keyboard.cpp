#include "platform/keyboard/keyboard.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/events/event_count.h"
#include "platform/keyboard/key_decoder.h"
#include "platform/keyboard/terminal_mode.h"
#include "platform/pc/idle.h"
#include "platform/runtime/exit_chain.h"
#include "platform/screen/controlling_terminal.h"

namespace {

// Enter: what a prompt for any key gets when no key can come.
constexpr std::uint8_t NoKeyAnswer = 13;
// The PC's type-ahead buffer holds 15 keys; a terminal pastes more at once.
constexpr int TypeAheadSize = 64;
// How often a waiting ReadKey looks at the interrupts and the stop signals.
constexpr auto ReadKeyPollInterval = std::chrono::milliseconds(10);

std::int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The reading thread and what it shares with the main line.  It is never
// destroyed while its thread may run.
struct KeyboardSession {
  int Fd;
  int OwnedFd = -1;  // the controlling terminal, opened here
  int WakePipe[2] = {-1, -1};
  bool Raw = false;
  termios Saved{};

  std::mutex Lock;
  std::condition_variable KeyArrived;
  std::uint8_t Keys[TypeAheadSize];
  int Head = 0;
  int Count = 0;
  std::atomic<bool> Ended{false};  // the input has gone: no key will come
  std::atomic<bool> Stop{false};
  std::atomic<bool> Done{false};

  explicit KeyboardSession(int fd) : Fd(fd) {}

  void Store(const KeyCodes& codes) {
    if (codes.Count == 0) return;
    {
      std::lock_guard<std::mutex> hold(Lock);
      // A full buffer drops the key, as the PC's does; an extended key is
      // kept whole or not at all.
      for (int i = 0; i < codes.Count;) {
        int size = codes.Code[i] == 0 && i + 1 < codes.Count ? 2 : 1;
        if (Count + size <= TypeAheadSize) {
          for (int k = 0; k < size; ++k) Keys[(Head + Count++) % TypeAheadSize] = codes.Code[i + k];
        }
        i += size;
      }
    }
    KeyArrived.notify_all();
    // A main line asleep in the idle poll wakes for the key.
    PcNotifyEvent();
  }

  void Run() {
    KeyDecoder decoder;
    while (!Stop) {
      pollfd watched[2] = {{Fd, POLLIN, 0}, {WakePipe[0], POLLIN, 0}};
      int ready = poll(watched, 2, decoder.WaitMs(NowMs()));
      if (Stop) break;
      KeyCodes codes;
      if (ready > 0 && watched[0].revents != 0) {
        std::uint8_t bytes[64];
        ssize_t n = read(Fd, bytes, sizeof bytes);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) {
          decoder.Expire(NowMs() + KeyDecoder::EscapeWaitMs, codes);
          Store(codes);
          Ended = true;
          KeyArrived.notify_all();
          PcNotifyEvent();
          break;
        }
        std::int64_t now = NowMs();
        for (ssize_t i = 0; i < n; ++i) {
          decoder.Feed(bytes[i], now, codes);
          // A byte gives at most two codes and an expiry sixteen: store
          // before the codes can run out of room.
          if (codes.Count >= 8) {
            Store(codes);
            codes.Count = 0;
          }
        }
      }
      decoder.Expire(NowMs(), codes);
      Store(codes);
    }
    Done = true;
  }

  bool TakeKey(std::uint8_t& key) {
    if (Count == 0) return false;
    key = Keys[Head];
    Head = (Head + 1) % TypeAheadSize;
    --Count;
    return true;
  }
};

struct KeyboardState {
  bool Chosen = false;
  KeyboardSession* Session = nullptr;
  bool ExitHandlerAdded = false;
};

KeyboardState& State() {
  static KeyboardState* state = new KeyboardState;
  return *state;
}

void ChooseDefault(KeyboardState& k) {
  if (k.Chosen) return;
  if (isatty(STDIN_FILENO) == 1 && InForeground(STDIN_FILENO))
    KeyboardUseInput(STDIN_FILENO);
  else
    KeyboardUseNone();
}

void WaitBriefly(const std::atomic<bool>& done, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!done && std::chrono::steady_clock::now() < end) {
    timespec pause{0, 1'000'000};
    nanosleep(&pause, nullptr);
  }
}

}  // namespace

bool KeyPressed() {
  KeyboardState& k = State();
  ChooseDefault(k);
  KeyboardSession* s = k.Session;
  if (s == nullptr) return false;
  std::lock_guard<std::mutex> hold(s->Lock);
  return s->Count > 0;
}

std::uint8_t ReadKey() {
  KeyboardState& k = State();
  ChooseDefault(k);
  KeyboardSession* s = k.Session;
  if (s == nullptr) return NoKeyAnswer;
  for (;;) {
    {
      std::unique_lock<std::mutex> hold(s->Lock);
      std::uint8_t key;
      if (s->TakeKey(key)) return key;
      if (s->Ended) return NoKeyAnswer;
      s->KeyArrived.wait_for(hold, ReadKeyPollInterval);
      if (s->TakeKey(key)) return key;
    }
    // While the user thinks, the line's interrupts go on and a stop
    // signal still ends the run: at once, or, deferred to the transfer's
    // end, by no longer holding a prompt up.
    PcIdlePoll();
    PollExitSignal();
    if (StopSignalPending()) return NoKeyAnswer;
  }
}

bool KeyboardUseControllingTerminal() {
  int fd = OpenControllingTerminal();
  if (fd < 0) {
    KeyboardUseNone();
    return false;
  }
  KeyboardUseInput(fd);
  KeyboardSession* s = State().Session;
  if (s == nullptr) {
    close(fd);
    return false;
  }
  s->OwnedFd = fd;
  return true;
}

void KeyboardUseInput(int fd) {
  KeyboardState& k = State();
  KeyboardRelease();
  k.Chosen = true;
  auto* s = new KeyboardSession(fd);
  if (isatty(fd) == 1) {
    s->Raw = EnterRawMode(fd, s->Saved);
    if (!s->Raw) {
      // A terminal whose foreground is another process's: its keys are
      // not ours, and reading would stop this process.
      delete s;
      return;
    }
  }
  if (pipe2(s->WakePipe, O_CLOEXEC) != 0) {
    if (s->Raw) RestoreTerminalMode(fd, s->Saved);
    delete s;
    return;
  }
  // The stop signals belong to the main line.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  bool started = true;
  try {
    std::thread([s] { s->Run(); }).detach();
  } catch (const std::system_error&) {
    started = false;
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  if (!started) {
    // No thread to read it: no keyboard.
    if (s->Raw) RestoreTerminalMode(fd, s->Saved);
    close(s->WakePipe[0]);
    close(s->WakePipe[1]);
    delete s;
    return;
  }
  k.Session = s;
  if (!k.ExitHandlerAdded) {
    k.ExitHandlerAdded = true;
    AddExitHandler(KeyboardRelease);
  }
}

void KeyboardUseNone() {
  KeyboardRelease();
  State().Chosen = true;
}

void KeyboardRelease() {
  KeyboardState& k = State();
  KeyboardSession* s = k.Session;
  if (s == nullptr) return;
  k.Session = nullptr;
  // The modes first: this may run from a signal, and they matter most.
  if (s->Raw) RestoreTerminalMode(s->Fd, s->Saved);
  s->Stop = true;
  char wake = 0;
  (void)!write(s->WakePipe[1], &wake, 1);
  // From the signal side the session is left to the process's end: the
  // main line may be waiting in ReadKey on its lock and condition, which
  // must not be destroyed under it.
  if (EndingFromSignal()) return;
  WaitBriefly(s->Done, std::chrono::milliseconds(200));
  if (!s->Done) return;  // left to its thread
  close(s->WakePipe[0]);
  close(s->WakePipe[1]);
  if (s->OwnedFd >= 0) close(s->OwnedFd);
  delete s;
}
