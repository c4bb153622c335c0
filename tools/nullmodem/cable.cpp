/*
 * One loop carries characters between two pseudo-terminal ends at the pace the line's schedule
 * sets. A pass reads the sources into their direction (Take), advances its schedule, writes what
 * has arrived to the opposite terminal (Deliver) and then sleeps in Wait. The flags source_ready_
 * and receiver_blocked_ join these steps: Take and Deliver change them when a descriptor has no
 * more to give or take, and Wait polls for just that and changes them back. With commands on the
 * ends the loop runs until both have ended; with links, until a signal sets stop_.
 */
#include "tools/nullmodem/cable.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

#include "tools/nullmodem/link_file.h"
#include "tools/nullmodem/report_line.h"

namespace {

constexpr std::int64_t Never = std::numeric_limits<std::int64_t>::max();
// The shortest sleep between two timed wake-ups.  The line's schedule is
// absolute, so waking late delays characters a little but never slows the
// line; it spares a wake-up per character (11520 a second at 115200 bps).
constexpr std::int64_t Quantum = 1'000'000;
// How long a hung-up command has to end before it is killed.
constexpr std::int64_t KillDelay = 2'000'000'000;
constexpr std::size_t ChunkSize = 64 * 1024;

// Nanoseconds on the monotonic clock, so setting the system's time cannot move a deadline.
std::int64_t Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// Waits without a limit, so the commands must have been sent SIGKILL first.
void ReapAll(PeerCommand* commands) {
  for (int e = 0; e < 2; ++e)
    while (!commands[e].Reap()) usleep(10'000);
}

}  // namespace

// Members are built in the order the class declares them, so options_ and cut_ must stay ahead of
// lines_, whose two directions are both built from them.
Cable::Cable(const CableOptions& options)
    : options_(options),
      cut_{options.CutEnabled, options.CutAfter, 0},
      lines_{LineDirection(options_, 0, cut_), LineDirection(options_, 1, cut_)} {}

int Cable::Run() {
  std::string error;
  if (!SetUp(error)) {
    std::fprintf(stderr, "nullmodem: %s\n", error.c_str());
    TearDown();
    return 1;
  }
  bool failed = false;
  for (;;) {
    std::int64_t now = Now();
    if (options_.RunCommands) {
      WatchCommands(now);
      if (commands_[0].Ended() && commands_[1].Ended()) break;
    } else if (stop_) {
      break;
    }
    bool ok = true;
    for (int i = 0; i < SourceCount() && ok; ++i) ok = Take(SourceAt(i), now, error);
    for (int d = 0; d < 2 && ok; ++d) {
      lines_[d].Advance(now);
      ok = Deliver(d, now, error);
    }
    if (!ok || !Wait(now, error)) {
      std::fprintf(stderr, "nullmodem: %s\n", error.c_str());
      failed = true;
      break;
    }
  }
  if (failed && options_.RunCommands) {
    for (auto& command : commands_) command.Signal(SIGKILL);
    ReapAll(commands_);
  }
  TearDown();
  std::fprintf(stderr, "%s\n", FormatReport(lines_[0].Counts(), lines_[1].Counts(), options_).c_str());
  if (failed) return 1;
  // A signal is the normal end of the link form, hence 0. With commands it is the first nonzero
  // status reaped: if one ends with 0 and the other later with 3, the result is 3.
  return options_.RunCommands ? first_failure_ : 0;
}

bool Cable::SetUp(std::string& error) {
  for (int i = 0; i < SourceCount(); ++i)
    if (!Source(SourceAt(i)).Open(options_.BitsPerSecond, error)) return false;

  sigset_t handled;
  sigemptyset(&handled);
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGCHLD}) sigaddset(&handled, s);
  // A signalfd only receives signals that are blocked; otherwise SIGTERM would end the process
  // before TearDown. Blocking comes before the commands start, so the SIGCHLD of one that ends at
  // once stays pending.
  sigprocmask(SIG_BLOCK, &handled, nullptr);
  signals_ = signalfd(-1, &handled, SFD_NONBLOCK | SFD_CLOEXEC);
  if (signals_ < 0) {
    error = std::string("cannot watch signals: ") + std::strerror(errno);
    return false;
  }

  if (options_.RunCommands) {
    const std::string* commands[2] = {&options_.CommandA, &options_.CommandB};
    for (int e = 0; e < 2; ++e) {
      if (!commands_[e].Start(*commands[e], terminals_[e].SlavePath(), outputs_[e].SlavePath(), error)) {
        // The first command is already running, and Run only tears down after a failed SetUp, so
        // it is killed and reaped here.
        if (e == 1) {
          commands_[0].Signal(SIGKILL);
          while (!commands_[0].Reap()) usleep(10'000);
        }
        return false;
      }
    }
    return true;
  }
  const std::string* paths[2] = {&options_.LinkA, &options_.LinkB};
  for (int e = 0; e < 2; ++e) {
    if (!PlaceLink(*paths[e], terminals_[e].SlavePath(), error)) return false;
    // Noted end by end, so that when the second link fails TearDown removes the first and leaves
    // the other path alone.
    links_placed_[e] = true;
  }
  return true;
}

void Cable::TearDown() {
  const std::string* paths[2] = {&options_.LinkA, &options_.LinkB};
  for (int e = 0; e < 2; ++e)
    if (links_placed_[e]) RemoveLink(*paths[e], terminals_[e].SlavePath());
  if (signals_ >= 0) close(signals_);
  signals_ = -1;
}

bool Cable::Take(int source, std::int64_t now, std::string& error) {
  LineDirection& line = lines_[source / 2];
  std::uint8_t buffer[ChunkSize];
  while (source_ready_[source]) {
    std::size_t room = std::min(line.Room(), sizeof buffer);
    // The source stays marked ready, since unread characters may remain in the terminal; Wait
    // leaves it alone until the line has room again.
    if (room == 0) break;
    ssize_t got = read(Source(source).Master(), buffer, room);
    if (got > 0) {
      line.Accept(buffer, static_cast<std::size_t>(got), now);
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else if (got < 0 && errno == EIO) {
      return Reopen(Source(source), error);
    } else {
      source_ready_[source] = false;  // EAGAIN: nothing more to read for now
    }
  }
  return true;
}

bool Cable::Deliver(int direction, std::int64_t now, std::string& error) {
  LineDirection& line = lines_[direction];
  int receiver = 1 - direction;
  std::uint8_t buffer[ChunkSize];
  while (!receiver_blocked_[direction]) {
    std::size_t count = line.Arrived(now, buffer, sizeof buffer);
    if (count == 0) break;
    ssize_t written = write(terminals_[receiver].Master(), buffer, count);
    if (written > 0) {
      // Only what the terminal took is reported to the line. A short write means the terminal is
      // full, so the loop stops without trying again.
      line.Delivered(static_cast<std::size_t>(written));
      last_delivery_[receiver] = now;
      if (static_cast<std::size_t>(written) < count) receiver_blocked_[direction] = true;
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else if (written < 0 && errno == EIO) {
      return Reopen(terminals_[receiver], error);
    } else {
      // EAGAIN: the receiving terminal is full; wait until it drains.
      receiver_blocked_[direction] = true;
    }
  }
  return true;
}

bool Cable::Reopen(CablePty& pty, std::string& error) {
  // Only a hang-up of the slave (ours included) brings EIO or POLLHUP to
  // the master; opening the slave again gives the end back to its programs.
  return pty.ReopenSlave(error);
}

// Sleeps until a descriptor is ready or the earliest deadline comes, then updates the flags for
// the next pass. With no deadline it sleeps until an event.
bool Cable::Wait(std::int64_t now, std::string& error) {
  short events[Sources] = {};
  std::int64_t deadline = Never;
  for (int d = 0; d < 2; ++d) {
    const LineDirection& line = lines_[d];
    int receiver = 1 - d;
    // While the receiver is blocked its arrival times are left out: one already past would make
    // the timeout zero and the loop would spin until the terminal drained.
    if (receiver_blocked_[d])
      events[2 * receiver] |= POLLOUT;
    else if (!line.Empty())
      deadline = std::min(deadline, line.NextArrival());
    if (line.Sending()) deadline = std::min(deadline, line.NextSlot());
    // Polling for input that cannot be taken would return at once each time, as the characters
    // stay readable.
    if (line.Room() == 0) continue;  // the sender waits for the transmitter
    for (int s = 2 * d; s < 2 * d + 2; ++s) {
      if (s % 2 == 1 && !options_.RunCommands) continue;
      if (!source_ready_[s])
        events[s] |= POLLIN;
      else
        deadline = now;  // the transmitter made room since the last read
    }
  }
  if (options_.RunCommands) deadline = std::min(deadline, CommandDeadline());

  pollfd fds[Sources + 1];
  int index_of[Sources];
  int count = 0;
  for (int s = 0; s < Sources; ++s) {
    index_of[s] = -1;
    if (events[s] == 0) continue;
    index_of[s] = count;
    fds[count++] = {Source(s).Master(), events[s], 0};
  }
  int signal_index = count;
  fds[count++] = {signals_, POLLIN, 0};

  timespec timeout{};
  timespec* wait_for = nullptr;
  if (deadline != Never) {
    // A deadline already reached polls without sleeping, and a near one is stretched to the
    // quantum: 200,000 ns away becomes 1,000,000.
    std::int64_t ns = deadline <= now ? 0 : std::max(deadline - now, Quantum);
    timeout.tv_sec = ns / 1'000'000'000;
    timeout.tv_nsec = ns % 1'000'000'000;
    wait_for = &timeout;
  }
  if (ppoll(fds, static_cast<nfds_t>(count), wait_for, nullptr) < 0) {
    if (errno == EINTR) return true;
    error = std::string("poll failed: ") + std::strerror(errno);
    return false;
  }
  for (int s = 0; s < Sources; ++s) {
    if (index_of[s] < 0) continue;
    short got = fds[index_of[s]].revents;
    if (got & (POLLHUP | POLLERR)) {
      if (!Reopen(Source(s), error)) return false;
      continue;
    }
    if (got & POLLIN) source_ready_[s] = true;
    // Source s is on end s / 2, and the direction that writes to that end has the other number:
    // room on source 2 (end B) unblocks direction 0.
    if (got & POLLOUT) receiver_blocked_[1 - s / 2] = false;
  }
  // The time is read afresh because the sleep may have been long, and a stale hang-up time would
  // cut short the delay before the kill.
  if (fds[signal_index].revents & POLLIN) HandleSignals(Now());
  return true;
}

void Cable::HandleSignals(std::int64_t now) {
  signalfd_siginfo info{};
  while (read(signals_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
    if (info.ssi_signo == SIGCHLD) continue;  // the commands are reaped in the loop
    stop_ = true;
    if (options_.RunCommands)
      for (int e = 0; e < 2; ++e) HangUpCommand(e, now);
  }
}

void Cable::HangUpCommand(int end, std::int64_t now) {
  // The first hang-up time is kept, so repeated signals do not put off the kill.
  if (hang_up_time_[end] >= 0 || commands_[end].Ended()) return;
  commands_[end].Signal(SIGHUP);
  commands_[end].Signal(SIGCONT);  // a stopped command must see it too
  hang_up_time_[end] = now;
}

// The first loop reaps both ends before the second looks at first_end_time_, so an end noticed in
// this pass already counts for the other command.
void Cable::WatchCommands(std::int64_t now) {
  for (int e = 0; e < 2; ++e) {
    if (commands_[e].Ended() || !commands_[e].Reap()) continue;
    if (first_failure_ == 0) first_failure_ = commands_[e].ExitStatus();
    if (first_end_time_ < 0) first_end_time_ = now;
  }
  for (int e = 0; e < 2; ++e) {
    if (commands_[e].Ended()) continue;
    // The grace period runs from the later of the first end and the last delivery to this end, so
    // a command still receiving is left alone. With the first end at 10 s, a delivery at 12 s and
    // a grace of 1 s, the hang-up comes at 13 s.
    if (first_end_time_ >= 0 && now >= std::max(first_end_time_, last_delivery_[e]) + options_.GraceNs)
      HangUpCommand(e, now);
    if (hang_up_time_[e] >= 0 && !killed_[e] && now >= hang_up_time_[e] + KillDelay) {
      commands_[e].Signal(SIGKILL);
      killed_[e] = true;
    }
  }
}

// Gives the next moment at which WatchCommands would act, so the two must use the same sums: a
// later time here delays the action, an earlier one wakes the loop for nothing. A killed command
// adds no deadline, as its SIGCHLD wakes the loop.
std::int64_t Cable::CommandDeadline() const {
  std::int64_t deadline = Never;
  for (int e = 0; e < 2; ++e) {
    if (commands_[e].Ended()) continue;
    if (hang_up_time_[e] >= 0) {
      if (!killed_[e]) deadline = std::min(deadline, hang_up_time_[e] + KillDelay);
    } else if (first_end_time_ >= 0) {
      deadline = std::min(deadline, std::max(first_end_time_, last_delivery_[e]) + options_.GraceNs);
    }
  }
  return deadline;
}
