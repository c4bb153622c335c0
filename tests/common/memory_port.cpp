/*
 * Builds a port record whose two rings are plain vectors and moves the bytes by hand in place of a
 * UART. Each call of the abort hook counts a poll, drains the output ring into sent_, and then
 * asks the peer, which may fill the input ring through Arrive.
 */
#include "memory_port.h"

#include "platform/clock/bios_ticks.h"
#include "port/device_layer.h"
#include "port/port_operations.h"
#include "port/uart_device.h"
#include "protocol/file_selection.h"

MemoryPort* MemoryPort::current_ = nullptr;

MemoryPort::MemoryPort() : in_(8192), out_(4096) {
  InitDeviceLayer();
  InitUartLayer();
  InitProtocolCore();
  SetTestTickCount(1000, 1);
  port_.InSize = static_cast<uint16_t>(in_.size());
  port_.OutSize = static_cast<uint16_t>(out_.size());
  port_.InBuffer = port_.InHead = port_.InTail = in_.data();
  port_.InEnd = in_.data() + in_.size();
  port_.OutBuffer = port_.OutHead = port_.OutTail = out_.data();
  port_.OutEnd = out_.data() + out_.size();
  port_.Options = DefaultOptions;
  port_.Baud = 115200;
  // The transmitter is busy as far as the port layer knows; Transmit
  // empties the ring instead.  Both transmitter-empty bits are up.
  port_.TxIdle = false;
  port_.TxIntArmed = true;
  port_.LineStatus = 0x60;
  port_.ErrorHook = ErrorHook;
  port_.ErrorData = this;
  port_.AbortHook = AbortHook;
  current_ = this;
}

MemoryPort::~MemoryPort() {
  // A port made later has taken over current_ and the test clock, so both are left alone.
  if (current_ != this) return;
  current_ = nullptr;
  UseRealClock();
}

void MemoryPort::Arrive(std::string_view bytes) {
  for (char c : bytes) {
    // A full ring drops the new byte and counts it. Head equals tail both when full and when
    // empty, so only InCount tells them apart.
    if (port_.InCount == port_.InSize) {
      ++port_.Overflows;
      continue;
    }
    *port_.InHead = static_cast<uint8_t>(c);
    ++port_.InCount;
    if (++port_.InHead == port_.InEnd) port_.InHead = port_.InBuffer;
  }
}

void MemoryPort::Transmit() {
  while (port_.OutCount > 0) {
    sent_ += static_cast<char>(*port_.OutTail);
    // The ring wraps: after index 4095 the tail is back at 0.
    if (++port_.OutTail == port_.OutEnd) port_.OutTail = port_.OutBuffer;
    --port_.OutCount;
  }
}

const std::string& MemoryPort::Sent() {
  Transmit();
  return sent_;
}

bool MemoryPort::AbortHook() {
  // The hook gets no argument, so the port made last is found through current_.
  MemoryPort* line = current_;
  ++line->polls_;
  line->Transmit();
  return line->peer_ ? line->peer_(*line) : false;
}

void MemoryPort::ErrorHook(void* data, uint16_t& code) { static_cast<MemoryPort*>(data)->reported_.push_back(code); }
