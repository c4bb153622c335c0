#include "platform/lines/host_line.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <new>
#include <vector>

#include "platform/events/event_count.h"
#include "platform/lines/read_batching.h"

namespace {

// How often the helper asks a serial device for its modem inputs.
constexpr int ModemPollMs = 20;
// How long Close waits for queued output to reach the host.
constexpr auto CloseDrainLimit = std::chrono::seconds(2);
// The helper reads a chunk at a time into the receive ring.
constexpr std::size_t ReadChunk = 4096;
// Room kept in the output ring for settings, modem lines and breaks.
constexpr std::size_t CommandRoom = 8;
// Longest wait for the helper to carry out a purge.
constexpr auto DiscardWaitLimit = std::chrono::milliseconds(100);
// Longest wait for room in the receive ring before looking again.
constexpr int RoomWaitMs = 10;
// A bounded line's lead: the line time it keeps queued beyond the chip,
// and how soon it looks again at a full host queue.  Long enough that a
// serial driver never runs dry between two looks.
constexpr uint32_t OutputLeadMs = 10;
constexpr int LeadRecheckMs = OutputLeadMs / 2;
// The smallest bound, for slow lines.
constexpr std::size_t LeastOutputBound = 16;
// Ten bits a character, at Bps.
std::chrono::nanoseconds CharacterTime(uint32_t bps) {
  return std::chrono::nanoseconds(10'000'000'000ull / std::max<uint32_t>(bps, 1));
}

}  // namespace

HostLine::HostLine(bool paced, uint32_t clockBps, uint32_t startBps)
    : paced_(paced), clockBps_(clockBps), startBps_(startBps) {}

LineStart HostLine::HostStart() {
  LineStart start;
  start.Settings.Bps = startBps_ ? startBps_ : 115200;
  return start;
}

bool HostLine::Open() {
  if (open_) return true;
  failure_.clear();
  if (!OpenHost(readFd_, writeFd_)) {
    if (failure_.empty()) SetFailure();
    return false;
  }
  wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wakeFd_ < 0) {
    SetFailure();
    CloseHost();
    return false;
  }
  start_ = HostStart();
  charTime_ = CharacterTime(start_.Settings.Bps);
  held_.clear();
  refusedSince_ = {};
  modemStatus_ = HostModemStatus();
  stop_ = false;
  gone_ = false;
  rx_.Clear();
  tx_.Clear();
  open_ = true;
  owner_ = getpid();
  // The helper takes no signals: they belong to the main thread, and a
  // write to a vanished reader must fail with EPIPE, not end the program.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  helper_ = std::make_unique<std::thread>([this] { Run(); });
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return true;
}

void HostLine::Close() {
  if (!open_) return;
  if (getpid() != owner_) {
    // A child of fork() has the line but not its helper, which stayed
    // with the parent, nor the right to put the host side back: it only
    // forgets the line, whose descriptors go when the child ends.
    helper_.release();
    open_ = false;
    return;
  }
  const auto limit = std::chrono::steady_clock::now() + CloseDrainLimit;
  while ((!held_.empty() || tx_.Room() < TxCapacity || !outputIdle_.load()) &&
         std::chrono::steady_clock::now() < limit) {
    MoveHeld();
    WakeHelper();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  stop_ = true;
  const uint64_t one = 1;
  if (write(wakeFd_, &one, sizeof one) < 0) {
    // The counter cannot overflow here; the helper also sees stop_ on its
    // next pass.
  }
  helper_->join();
  helper_.reset();
  close(wakeFd_);
  wakeFd_ = -1;
  CloseHost();
  readFd_ = writeFd_ = -1;
  open_ = false;
}

// The helper looks at the rings again after every wake-up, and takes the
// flag down before it looks: a change made after that look finds the flag
// down and wakes it once more; one made before is seen by the look.
void HostLine::WakeHelper() {
  if (wakeFd_ >= 0 && !wakePending_.load(std::memory_order_relaxed) && !wakePending_.exchange(true)) {
    const uint64_t one = 1;
    if (write(wakeFd_, &one, sizeof one) < 0) {
      // Only a full counter fails, and then the helper is awake anyway.
    }
  }
}

bool HostLine::Receive(uint8_t& ch, uint8_t& conditions) {
  uint16_t entry;
  if (!rx_.Pop(entry)) return false;
  ch = static_cast<uint8_t>(entry);
  conditions = static_cast<uint8_t>(entry >> 8);
  NoteReceiveRoom();
  return true;
}

int HostLine::ReceiveMany(uint16_t* entries, int max) {
  const int count = static_cast<int>(std::min<std::size_t>(rx_.Readable(), static_cast<std::size_t>(max)));
  for (int i = 0; i < count; i++) entries[i] = rx_.At(i);
  rx_.Drop(count);
  if (count) NoteReceiveRoom();
  return count;
}

// The helper reads only into a whole chunk of room: wake it when there is
// one again.
void HostLine::NoteReceiveRoom() {
  if (wantsRoom_.load(std::memory_order_relaxed) && rx_.FreeNow() >= ReadChunk && wantsRoom_.exchange(false)) {
    WakeHelper();
  }
}

void HostLine::BoundOutput(uint32_t bps) {
  const std::size_t bound = bps == 0 ? 0
                                     : std::clamp<std::size_t>(bps / 10 * OutputLeadMs / 1000, LeastOutputBound,
                                                               TxCapacity - CommandRoom - 1);
  outputBound_.store(bound, std::memory_order_relaxed);
}

bool HostLine::CanSend() {
  if (!open_) return true;
  const std::size_t least = LeastRoom();
  if (held_.empty() && tx_.HasRoom(least)) {
    refusedSince_ = {};
    return true;
  }
  MoveHeld();
  // The helper tells the main thread when it has made room.
  sendStalled_.store(true);
  if (held_.empty() && tx_.Room() >= least) {
    refusedSince_ = {};
    return true;
  }
  // A chip empties its holding register within a character time whatever
  // the far end does, so that a handler waiting for it never waits for
  // ever: a line that has taken nothing for that long is given the next
  // character anyway, and keeps it until it can write it.
  const auto now = std::chrono::steady_clock::now();
  if (refusedSince_ == std::chrono::steady_clock::time_point{}) {
    refusedSince_ = now;
    return false;
  }
  if (now - refusedSince_ < charTime_) return false;
  refusedSince_ = now;
  return true;
}

// A paced line's characters leave the chip a FIFO at a time, and the
// waiting loop's Flush hands them over together; a fast unpaced sender
// wakes the writer once a batch.
void HostLine::Send(uint8_t ch) {
  if (!open_) return;
  if (!held_.empty() || !tx_.Push(ch)) return Hold(ch);
  WakeForBatch();
}

void HostLine::WakeForBatch() {
  if (wantsOutput_.load(std::memory_order_relaxed) && tx_.QueuedAtMost() >= WakeBatch) WakeHelper();
}

// The room a character needs: that kept for commands, or on a bounded
// line all but the bound.
std::size_t HostLine::LeastRoom() const {
  const std::size_t bound = outputBound_.load(std::memory_order_relaxed);
  return bound ? TxCapacity - bound : CommandRoom + 1;
}

// The common case first: nothing held back and room in the ring.
bool HostLine::TrySend(uint8_t ch) {
  if (open_ && held_.empty()) [[likely]] {
    if (tx_.PushLeaving(ch, LeastRoom())) {
      refusedSince_ = {};
      WakeForBatch();
      return true;
    }
  }
  return UartWire::TrySend(ch);
}

// Commands are few and room for them is kept back from the characters;
// should a burst of them still fill the ring, they wait in order with the
// characters held back.
void HostLine::PushCommand(Command command, uint8_t value) {
  if (!open_) return;
  const auto entry = static_cast<uint16_t>(command << 8 | value);
  if (!held_.empty() || !tx_.Push(entry)) Hold(entry);
  WakeHelper();
}

void HostLine::Hold(uint16_t entry) {
  try {
    held_.push_back(entry);
  } catch (const std::bad_alloc&) {
    // No memory for it: lost, as a character a chip overruns.
  }
}

void HostLine::MoveHeld() {
  while (!held_.empty() && tx_.Push(held_.front())) held_.pop_front();
}

// The helper drops the ring's characters up to the position marked here;
// those held back come after the ring's, so they go now.
// The purge is done when this returns, so that nothing stale follows
// what is sent next: the helper says so at once unless a blocking write
// holds it, and then it is not waited for long.
void HostLine::DiscardOutput() {
  if (!open_) return;
  std::erase_if(held_, [](uint16_t entry) { return (entry >> 8) == Data; });
  const std::size_t to = tx_.Pushed();
  discardTo_.store(to, std::memory_order_release);
  WakeHelper();
  const auto limit = std::chrono::steady_clock::now() + DiscardWaitLimit;
  while (discardDone_.load(std::memory_order_acquire) < to && std::chrono::steady_clock::now() < limit) {
    std::this_thread::yield();
  }
}

namespace {

uint32_t PackSettings(const LineSettings& s) {
  return (s.Bps & 0x7FFFFF) | static_cast<uint32_t>((s.DataBits - 5) & 3) << 23 |
         static_cast<uint32_t>(s.Parity & 7) << 25 | static_cast<uint32_t>(s.StopBits == 2) << 28;
}

LineSettings UnpackSettings(uint32_t packed) {
  LineSettings s;
  s.Bps = packed & 0x7FFFFF;
  s.DataBits = static_cast<uint8_t>(5 + ((packed >> 23) & 3));
  s.Parity = static_cast<uint8_t>((packed >> 25) & 7);
  s.StopBits = (packed >> 28) & 1 ? 2 : 1;
  return s;
}

}  // namespace

void HostLine::ApplySettings(const LineSettings& settings) {
  charTime_ = CharacterTime(settings.Bps);
  const uint32_t packed = PackSettings(settings);
  for (int i = 0; i < 4; i++) {
    PushCommand(static_cast<Command>(Settings0 + i), static_cast<uint8_t>(packed >> (8 * i)));
  }
}

void HostLine::SetModemControl(bool dtr, bool rts) { PushCommand(Modem, (dtr ? 1 : 0) | (rts ? 2 : 0)); }

void HostLine::SetBreak(bool on) { PushCommand(on ? BreakOn : BreakOff, 0); }

void HostLine::SetFailure(std::string why) { failure_ = why.empty() ? std::strerror(errno) : std::move(why); }

// Told to the main thread like any other news, so a waiting loop looks
// at once.
void HostLine::MarkGone() {
  if (gone_.exchange(true, std::memory_order_release)) return;
  MarkChanged();
  PcNotifyEvent();
}

void HostLine::PushReceived(uint8_t ch, uint8_t conditions) { rx_.Push(static_cast<uint16_t>(ch | conditions << 8)); }

void HostLine::PublishModemStatus(uint8_t status) {
  if (modemStatus_.exchange(status) != status) {
    MarkChanged();
    PcNotifyEvent();
  }
}

void HostLine::Decode(const uint8_t* data, std::size_t count) {
  for (std::size_t i = 0; i < count; i++) PushReceived(data[i], 0);
}

std::size_t HostLine::EncodeByte(uint8_t ch, uint8_t* out) {
  out[0] = ch;
  return 1;
}

// What the helper thread keeps from one pass to the next.
struct HostLine::Helper {
  std::vector<uint8_t> out;
  std::size_t outLength = 0, outSent = 0;
  bool outIsData = false;  // what waits in Out are characters, not a command's bytes
  std::size_t discarded = 0;
  uint8_t in[ReadChunk];
  bool readDead = false, writeDead = false;
  uint32_t settingsWord = 0;
  bool pollsModem = false;
  // An unpaced line's reads, and when the next may be (zero: at once).
  ReadBatching batching;
  std::chrono::steady_clock::time_point readResume{};
};

// One pass's descriptors and what it asked of them.
struct HostLine::PollSet {
  pollfd fds[3];
  nfds_t count = 0;
  int readSlot = -1, writeSlot = -1, wakeSlot = -1;
  short readEvents = 0, writeEvents = 0;
  std::size_t writable = 0;
  bool leadFull = false;
  int batchWaitMs = -1;  // the wait before the next read of a stream; -1: none
  bool wantsOutput = false;
};

// A purge: what was gathered goes, and so does what the host holds.
// Looked for at every pass and again just before writing.
bool HostLine::TakeDiscard(Helper& h) {
  const std::size_t discardTo = discardTo_.load(std::memory_order_acquire);
  if (discardTo == h.discarded) return false;
  h.discarded = discardTo;
  if (h.outIsData) h.outLength = h.outSent = 0;
  if (!h.writeDead) HostDiscardOutput();
  discardDone_.store(h.discarded, std::memory_order_release);
  return true;
}

void HostLine::GatherOutput(Helper& h) {
  TakeDiscard(h);
  // Gather output up to the next command; a command runs once the
  // characters before it have been written.
  if (h.outSent == h.outLength) {
    h.outLength = h.outSent = 0;
    h.outIsData = true;
    const std::size_t queued = tx_.Readable();
    const std::size_t first = tx_.Taken();
    std::size_t taken = 0;
    while (taken < queued && h.outLength < writeChunk_) {
      const uint16_t entry = tx_.At(taken);
      const auto command = static_cast<Command>(entry >> 8);
      const auto value = static_cast<uint8_t>(entry);
      if (command == Data) {
        if (first + taken >= h.discarded) h.outLength += EncodeByte(value, h.out.data() + h.outLength);
        taken++;
        continue;
      }
      if (h.outLength > 0) break;
      taken++;
      if (command >= Settings0 && command <= Settings3) {
        const int shift = 8 * (command - Settings0);
        h.settingsWord = (h.settingsWord & ~(0xFFu << shift)) | static_cast<uint32_t>(value) << shift;
        if (command == Settings3 && !h.writeDead) HostSettings(UnpackSettings(h.settingsWord));
      } else if (command == Modem) {
        HostModemControl(value & 1, value & 2, h.out.data(), h.outLength);
      } else {
        HostBreak(command == BreakOn, h.out.data(), h.outLength);
      }
      if (h.outLength > 0) {
        h.outIsData = false;
        break;
      }
    }
    tx_.Drop(taken);
    if (h.writeDead) h.outLength = 0;
    if (taken > 0 && sendStalled_.exchange(false)) {
      MarkChanged();
      PcNotifyEvent();
    }
  }
}

void HostLine::BuildPollSet(Helper& h, bool noOutput, PollSet& ps) {
  // Waiting for room or for output, say so first and look again after,
  // so that the main thread's next step sees the wish or this look sees
  // the step.
  bool roomy = rx_.Room() >= ReadChunk;
  if (!roomy && !h.readDead) {
    wantsRoom_.store(true);
    roomy = rx_.Room() >= ReadChunk;
  }
  ps.wantsOutput = noOutput && !h.writeDead;
  if (ps.wantsOutput) wantsOutput_.store(true);
  // A bounded line writes only up to its lead, and looks again soon.
  ps.writable = h.outLength - h.outSent;
  if (const std::size_t bound = outputBound_.load(std::memory_order_relaxed); ps.writable > 0 && bound > 0) {
    const std::size_t queued = HostOutputQueued();
    ps.writable = queued < bound ? std::min(ps.writable, bound - queued) : 0;
    ps.leadFull = ps.writable == 0;
  }
  ps.readEvents = (!h.readDead && roomy) ? POLLIN : 0;
  ps.writeEvents = (!h.writeDead && ps.writable > 0) ? POLLOUT : 0;
  if (ps.readEvents && h.readResume != std::chrono::steady_clock::time_point{}) {
    const auto now = std::chrono::steady_clock::now();
    if (now < h.readResume) {
      ps.readEvents = 0;
      ps.batchWaitMs = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(h.readResume - now).count());
    } else {
      h.readResume = {};
    }
  }
  if (readFd_ == writeFd_) {
    if (ps.readEvents | ps.writeEvents) {
      ps.fds[ps.count] = {readFd_, static_cast<short>(ps.readEvents | ps.writeEvents), 0};
      ps.readSlot = ps.writeSlot = static_cast<int>(ps.count++);
    }
  } else {
    if (ps.readEvents) {
      ps.fds[ps.count] = {readFd_, ps.readEvents, 0};
      ps.readSlot = static_cast<int>(ps.count++);
    }
    if (ps.writeEvents) {
      ps.fds[ps.count] = {writeFd_, ps.writeEvents, 0};
      ps.writeSlot = static_cast<int>(ps.count++);
    }
  }
  ps.fds[ps.count] = {wakeFd_, POLLIN, 0};
  ps.wakeSlot = static_cast<int>(ps.count++);
}

void HostLine::ReadInput(Helper& h, const PollSet& ps) {
  if (ps.readSlot >= 0 && (ps.fds[ps.readSlot].revents & (POLLIN | POLLHUP | POLLERR)) && ps.readEvents) {
    const std::size_t room = rx_.Room();
    const ssize_t n = read(readFd_, h.in, room < sizeof h.in ? room : sizeof h.in);
    if (n > 0) {
      if (!paced_) h.readResume = h.batching.AfterRead(std::chrono::steady_clock::now(), static_cast<std::size_t>(n));
      Decode(h.in, static_cast<std::size_t>(n));
      MarkChanged();
      // A paced chip asks for its line's characters at their own times
      // while any wait: only the first ones need to wake the program.
      if (!paced_ || room == RxCapacity) PcNotifyEvent();
    } else if (n == 0 || (errno != EAGAIN && errno != EINTR && errno != EWOULDBLOCK)) {
      h.readDead = true;
      HostHungUp();
      MarkGone();
    }
  }
}

ssize_t HostLine::HostWrite(const uint8_t* data, std::size_t count) { return write(writeFd_, data, count); }

void HostLine::WriteOutput(Helper& h, const PollSet& ps) {
  if (ps.writeSlot >= 0 && (ps.fds[ps.writeSlot].revents & (POLLOUT | POLLHUP | POLLERR)) && ps.writeEvents &&
      !TakeDiscard(h)) {
    const ssize_t n = HostWrite(h.out.data() + h.outSent, ps.writable);
    if (n > 0) {
      h.outSent += static_cast<std::size_t>(n);
      h.batching.Wrote();
    } else if (n < 0 && errno != EAGAIN && errno != EINTR && errno != EWOULDBLOCK) {
      // A cut line swallows what is sent to it, so the chip never
      // stalls, and the transfer ends as the line is gone.
      h.writeDead = true;
      h.outSent = h.outLength = 0;
      MarkGone();
    }
  }
}

void HostLine::Run() {
  Helper h;
  h.out.resize(writeChunk_ + 64);
  h.discarded = discardTo_.load();
  discardDone_.store(h.discarded);
  h.pollsModem = PollsModemStatus();

  while (!stop_.load()) {
    GatherOutput(h);
    const bool noOutput = h.outLength == h.outSent && tx_.Empty();
    if (outputIdle_.load(std::memory_order_relaxed) != noOutput) outputIdle_.store(noOutput);

    PollSet ps;
    BuildPollSet(h, noOutput, ps);

    // Output that came after the gathering goes out before any sleep.
    const bool moreOutput = h.outSent == h.outLength && !tx_.Empty() && !h.writeDead;
    if (!moreOutput && !stop_.load()) {
      // A wish the main thread saw too late costs at most a short wait.
      int timeout = h.pollsModem ? ModemPollMs : (ps.readEvents || h.readDead ? -1 : RoomWaitMs);
      if (ps.leadFull && (timeout < 0 || timeout > LeadRecheckMs)) timeout = LeadRecheckMs;
      if (ps.batchWaitMs >= 0 && (timeout < 0 || timeout > ps.batchWaitMs)) timeout = ps.batchWaitMs;
      poll(ps.fds, ps.count, timeout);
    } else {
      for (nfds_t i = 0; i < ps.count; i++) ps.fds[i].revents = 0;
    }
    if (ps.wantsOutput) wantsOutput_.store(false);

    if (ps.fds[ps.wakeSlot].revents & POLLIN) {
      uint64_t value;
      if (read(wakeFd_, &value, sizeof value) < 0) {
        // Another pass finds whatever woke us.
      }
      wakePending_.store(false);
    }
    ReadInput(h, ps);
    WriteOutput(h, ps);
    if (h.pollsModem && !h.readDead) PublishModemStatus(HostModemStatus());
  }
}
