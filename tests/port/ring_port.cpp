/*
 * Keeps a port record whose rings lie in ordinary vectors, together with the error and abort hooks
 * the tests install. Arrive plays the receiving side by filling the input ring, and Queued reads
 * the output ring without taking anything from it. The hooks record into static members shared by
 * all tests, so ResetPortLayer has to run before a test relies on them.
 */
#include "ring_port.h"

#include <string>

#include "platform/clock/bios_ticks.h"
#include "port/device_layer.h"
#include "port/uart_device.h"
#include "support/status.h"

RingPort::RingPort(uint16_t inSize, uint16_t outSize) : in_(inSize), out_(outSize) {
  port_.InSize = inSize;
  port_.OutSize = outSize;
  port_.InBuffer = in_.data();
  port_.InEnd = in_.data() + inSize;
  port_.OutBuffer = out_.data();
  port_.OutEnd = out_.data() + outSize;
  StartRingsAt(0);
  port_.Options = DefaultOptions;
  port_.TxIdle = false;
  port_.TxIntArmed = true;
  port_.ErrorHook = IgnoreError;
  port_.AbortHook = NeverAbort;
}

void RingPort::Arrive(std::string_view bytes) {
  for (char c : bytes) {
    *port_.InHead = static_cast<uint8_t>(c);
    ++port_.InCount;
    // InEnd is one past the last byte, so the head wraps as soon as it gets there. Room is not
    // checked: the caller must not store more than the ring holds.
    if (++port_.InHead == port_.InEnd) port_.InHead = port_.InBuffer;
  }
}

void RingPort::StartRingsAt(uint16_t offset) {
  // The offset must be below the size of both rings, or the positions start outside their buffers.
  port_.InHead = port_.InTail = port_.InBuffer + offset;
  port_.OutHead = port_.OutTail = port_.OutBuffer + offset;
  port_.InCount = port_.OutCount = 0;
}

std::string RingPort::Queued() const {
  std::string s;
  const uint8_t* p = port_.OutTail;
  // The count drives the loop, because equal head and tail positions mean either an empty or a
  // full ring.
  for (uint16_t i = 0; i < port_.OutCount; ++i) {
    s += static_cast<char>(*p);
    if (++p == port_.OutEnd) p = port_.OutBuffer;
  }
  return s;
}

std::vector<uint16_t> ErrorLog::Codes;
void* ErrorLog::LastData = nullptr;

void ErrorLog::Hook(void* data, uint16_t& code) {
  Codes.push_back(code);
  LastData = data;
  code = 1;  // must not reach LastStatus
}

int AbortProbe::Calls = 0;
int AbortProbe::AbortFromCall = 0;
void (*AbortProbe::OnCall)(int) = nullptr;

void AbortProbe::Reset() {
  Calls = 0;
  AbortFromCall = 0;
  OnCall = nullptr;
}

bool AbortProbe::Hook() {
  // Counting first makes the first call number 1 for OnCall and for the comparison.
  ++Calls;
  if (OnCall) OnCall(Calls);
  return AbortFromCall != 0 && Calls >= AbortFromCall;
}

void ResetPortLayer() {
  // InitDeviceLayer empties the slots, so it has to run before the UART layer registers itself.
  InitDeviceLayer();
  InitUartLayer();
  SetTestTickCount(1000);
  ErrorLog::Codes.clear();
  ErrorLog::LastData = nullptr;
  AbortProbe::Reset();
  LastStatus = StatusOk;
}
