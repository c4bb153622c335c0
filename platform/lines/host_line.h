#pragma once
// A host line behind an emulated UART.  The chip's side (UartWire) runs on
// the main thread and never blocks: received characters and characters to
// send pass through two lock-free rings, and one helper thread per line
// moves them between the rings and the host's file descriptors, waking the
// main thread when something arrives.  Settings, modem-control changes and
// breaks travel in order with the output, so a speed change or a break
// comes after the characters written before it.
//
// Each kind of line (serial tty, TCP, standard input/output, in-process
// pair) supplies the host side.

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <thread>

#include "platform/lines/spsc_ring.h"
#include "platform/pc/uart_wire.h"

// What a line starts with: its own settings where it has them (a tty's
// termios), otherwise 115200 bps 8N1 with DTR and RTS off.
struct LineStart {
  LineSettings Settings;
  bool Dtr = false;
  bool Rts = false;
};

class HostLine : public UartWire {
 public:
  // Paced: characters move at the programmed rate (a virtual line).
  // ClockBps: the rate of divisor 1.  StartBps: the rate the line starts
  // at (0: the line's own, or 115200).
  HostLine(bool paced, uint32_t clockBps, uint32_t startBps);
  // Each kind closes itself in its destructor, while its host side exists.
  ~HostLine() override = default;
  HostLine(const HostLine&) = delete;
  HostLine& operator=(const HostLine&) = delete;

  // Opens the host side and starts the helper thread; false if the host
  // side cannot be opened.
  bool Open();
  // Gives queued output a short time to leave, stops the thread and puts
  // the host side back as it was found.
  void Close();
  bool IsOpen() const { return open_; }
  // Why Open failed, in the host's words ("No such file or directory").
  const std::string& FailureReason() const { return failure_; }
  // The line is gone for good (end of file, a broken pipe, a hang-up) and
  // every character that came before has been taken: nothing more can
  // come or go.
  bool Gone() { return gone_.load(std::memory_order_acquire) && rx_.Empty(); }
  LineStart Start() const { return start_; }
  // Hands output kept back for a larger batch to the writer, when the
  // writer waits for it.  Cheap enough for every pass of a waiting loop,
  // so that a short tail never waits for the line to go quiet while the
  // program is busy reading; the ring is looked at only while the writer
  // waits, and then exactly, so that an empty ring never wakes it.
  void Flush() {
    if (!held_.empty()) MoveHeld();
    if (open_ && wantsOutput_.load(std::memory_order_relaxed) && tx_.Room() < TxCapacity) WakeHelper();
  }
  void Nudge() override { Flush(); }
  // Drops the characters taken from the chip and not yet written, and
  // what the host still holds of them where it can be told to (a tty's
  // output queue).  The port layer purges its output when the peer has
  // asked for data again from an earlier place: stale characters queued
  // beyond the chip would otherwise reach the peer long after the program
  // gave them up.  Settings, modem lines and breaks among them still take
  // effect, in order.
  void DiscardOutput();

  bool Paced() const override { return paced_; }
  uint32_t ClockBps() const override { return clockBps_; }
  bool HasReceived() override { return !rx_.Empty(); }
  bool Receive(uint8_t& ch, uint8_t& conditions) override;
  int ReceiveMany(uint16_t* entries, int max) override;
  bool CanSend() override;
  void Send(uint8_t ch) override;
  bool TrySend(uint8_t ch) override;
  void ApplySettings(const LineSettings& settings) override;
  void SetModemControl(bool dtr, bool rts) override;
  void SetBreak(bool on) override;
  uint8_t ModemStatus() const override { return modemStatus_.load(std::memory_order_relaxed); }

 protected:
  // Main thread, before the helper starts: open the descriptors (the same
  // one twice for a bidirectional device) and say how the line starts.
  virtual bool OpenHost(int& readFd, int& writeFd) = 0;
  // Main thread, after the helper stopped.
  virtual void CloseHost() = 0;
  virtual LineStart HostStart();

  // Helper thread.  Decode turns bytes read into characters (PushReceived);
  // EncodeByte appends the bytes that carry one character; the rest act on
  // the host.  The defaults carry raw bytes and ignore the controls.
  virtual void Decode(const uint8_t* data, std::size_t count);
  virtual std::size_t EncodeByte(uint8_t ch, uint8_t* out);
  virtual void HostSettings(const LineSettings&) {}
  // clang-format off
  virtual void HostModemControl(bool, bool, uint8_t* out, std::size_t& length) { (void)out; (void)length; }
  virtual void HostBreak(bool, uint8_t* out, std::size_t& length) { (void)out; (void)length; }
  // clang-format on
  // Helper thread: writes what it can of Count bytes without stalling
  // the helper for long; as write(2).
  virtual ssize_t HostWrite(const uint8_t* data, std::size_t count);
  // Helper thread: drop what the host has taken to write and not yet
  // sent, where it can.
  virtual void HostDiscardOutput() {}
  // Helper thread: how many characters the host holds written and not
  // yet sent (a serial driver's queue).
  virtual std::size_t HostOutputQueued() { return 0; }
  // Either thread: a line whose speed is the wire's (a serial device at
  // Bps) keeps at most OutputLeadMs of line time queued beyond the chip,
  // in its ring and again in the host's queue, so that output given up
  // never waits there long; the chip's own pace does the rest.  0: no
  // bound, for a line whose speed is not known.
  void BoundOutput(uint32_t bps);
  // A line that must be asked for its modem inputs is asked this often.
  virtual bool PollsModemStatus() const { return false; }
  // The modem inputs now; a line without them looks connected.
  virtual uint8_t HostModemStatus() { return LineCts | LineDsr | LineDcd; }
  // The line went dead (end of file, hang-up).
  virtual void HostHungUp() { PublishModemStatus(0); }

  // OpenHost says why it failed: the text of errno when Why is empty.
  void SetFailure(std::string why = {});
  void PushReceived(uint8_t ch, uint8_t conditions);
  void PublishModemStatus(uint8_t status);
  void SetPaced(bool paced) { paced_ = paced; }
  uint32_t StartBps() const { return startBps_; }
  int ReadFd() const { return readFd_; }
  int WriteFd() const { return writeFd_; }
  // Largest write at one time; a blocking descriptor (standard output)
  // keeps it small so the helper never stalls for long.
  std::size_t writeChunk_ = 16384;

 private:
  // Settings travel as four bytes of a packed word, the last one applying
  // them, so that each change takes effect exactly where it was made.
  enum Command : uint8_t { Data, Settings0, Settings1, Settings2, Settings3, Modem, BreakOn, BreakOff };
  // The helper thread: gathers output, waits on the descriptors, reads
  // and writes, until stopped.
  struct Helper;
  struct PollSet;
  void Run();
  bool TakeDiscard(Helper& h);
  void GatherOutput(Helper& h);
  void BuildPollSet(Helper& h, bool noOutput, PollSet& ps);
  void ReadInput(Helper& h, const PollSet& ps);
  void WriteOutput(Helper& h, const PollSet& ps);
  void WakeHelper();
  void WakeForBatch();
  std::size_t LeastRoom() const;
  void NoteReceiveRoom();
  void PushCommand(Command command, uint8_t value);
  void MarkGone();
  // Main thread: output that found no room, kept in order until it fits.
  void Hold(uint16_t entry);
  void MoveHeld();

  bool paced_;
  uint32_t clockBps_;
  uint32_t startBps_;
  LineStart start_;
  bool open_ = false;
  pid_t owner_ = 0;  // the process whose helper thread serves the line
  int readFd_ = -1, writeFd_ = -1, wakeFd_ = -1;
  std::string failure_;
  std::unique_ptr<std::thread> helper_;
  std::deque<uint16_t> held_;
  // Since when the line has refused a finished character (0: it has not),
  // and how long a character takes at the rate last applied.
  std::chrono::steady_clock::time_point refusedSince_{};
  std::chrono::nanoseconds charTime_{86'806};
  std::atomic<uint8_t> modemStatus_{0};
  // The flags the two threads hand each other, apart from what the main
  // thread reads on every character.
  alignas(64) std::atomic<bool> stop_{false};
  std::atomic<bool> wakePending_{false};
  std::atomic<bool> sendStalled_{false};
  std::atomic<bool> wantsRoom_{false};    // the helper waits for room to read into
  std::atomic<bool> wantsOutput_{false};  // the helper has nothing to write
  std::atomic<bool> outputIdle_{true};
  std::atomic<bool> gone_{false};
  std::atomic<std::size_t> outputBound_{0};  // characters; 0: none
  // The output ring's position up to which characters are to be dropped.
  std::atomic<std::size_t> discardTo_{0};
  std::atomic<std::size_t> discardDone_{0};  // the helper has carried it out up to here
  static constexpr std::size_t RxCapacity = 16384, TxCapacity = 16384;
  // Output of an unpaced line waits for this much before the helper is
  // woken, so that a fast sender does not pay a wake-up per character:
  // half the ring, so that the other half takes the sender's characters
  // while the helper wakes.
  static constexpr std::size_t WakeBatch = TxCapacity / 2;
  SpscRing<uint16_t, RxCapacity> rx_;  // character, conditions above it
  SpscRing<uint16_t, TxCapacity> tx_;  // command above, character or value below
};
