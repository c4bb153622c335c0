#pragma once
// A port record over plain memory, for the ring and waiting operations:
// the transmitter counts as busy (TxIdle false), so nothing queued leaves
// the output ring, and Arrive stores characters as the interrupt handler
// does.  The UART layer is registered, so the operations run the real
// character code; no UART is behind the record.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "port/port_record.h"

class RingPort {
 public:
  RingPort(uint16_t inSize, uint16_t outSize);
  RingPort(const RingPort&) = delete;
  RingPort& operator=(const RingPort&) = delete;

  PortRecord* operator->() { return &port_; }
  PortRecord* get() { return &port_; }

  // Characters arriving from the line, stored at InHead.
  void Arrive(std::string_view bytes);
  // Moves both rings' positions to Offset, empty, as after that many
  // characters went through.
  void StartRingsAt(uint16_t offset);
  // What the output ring holds, oldest first.
  std::string Queued() const;

 private:
  std::vector<uint8_t> in_, out_;
  PortRecord port_{};
};

// Records every error-hook call.
struct ErrorLog {
  static std::vector<uint16_t> Codes;
  static void* LastData;
  static void Hook(void* data, uint16_t& code);
};

// An abort hook that counts its calls and answers true from call number
// AbortFromCall on (0: never); OnCall, when set, runs at every call.
struct AbortProbe {
  static int Calls;
  static int AbortFromCall;
  static void (*OnCall)(int call);
  static void Reset();
  static bool Hook();
};

// Puts the port layer in its start-up state with the UART layer
// registered, and the tick clock under the test's control.
void ResetPortLayer();
