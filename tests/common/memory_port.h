#pragma once
// A port over plain memory with a scripted peer, for engine tests whose
// wire sequence must be exact.  The port's transmitter never runs by
// itself: whenever the engine polls its abort hook (every pass of every
// waiting loop, and between its steps) the line "sends" what is queued,
// appending it to Sent, and the peer may answer by making characters
// arrive.  The tick clock moves one tick per read, so every time-out ends
// after a known number of polls and no test waits in real time.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "port/port_record.h"

class MemoryPort {
 public:
  // Called at every poll; it may look at Sent() and call Arrive.  Returning
  // true stands for the user's abort key.
  using Peer = std::function<bool(MemoryPort&)>;

  MemoryPort();
  ~MemoryPort();
  MemoryPort(const MemoryPort&) = delete;
  MemoryPort& operator=(const MemoryPort&) = delete;

  PortRecord* Port() { return &port_; }

  void SetPeer(Peer peer) { peer_ = std::move(peer); }
  // Characters from the peer, stored as the interrupt handler stores them.
  void Arrive(std::string_view bytes);
  // Everything the engine has put on the line so far.
  const std::string& Sent();
  // Moves what the engine queued into Sent.
  void Transmit();
  int Polls() const { return polls_; }

  // Every code the port's error hook was called with.
  const std::vector<uint16_t>& Reported() const { return reported_; }

 private:
  static bool AbortHook();
  static void ErrorHook(void* data, uint16_t& code);
  static MemoryPort* current_;

  std::vector<uint8_t> in_, out_;
  PortRecord port_{};
  std::string sent_;
  Peer peer_;
  int polls_ = 0;
  std::vector<uint16_t> reported_;
};
