#pragma once
// The emulated PC as the UART tests want it: COM1 and COM2 on the two
// ends of one unpaced in-process cable, COM3 and COM4 on another, the
// port layer freshly started, and helpers that read the UART's registers
// as a test sees them.

#include <cstdint>
#include <string>

#include "port/port_record.h"

void ResetPcWithCables();

// The divisor latch of the UART at Base, read and written with interrupts
// disabled so that no handler sees the latch on.
uint16_t ReadDivisor(uint16_t Base);
void WriteDivisor(uint16_t Base, uint16_t Divisor);

// Delivers interrupts until Done() holds or a few seconds have passed;
// false on the time limit.  The lines are unpaced, so this is quick.
template <typename Done>
bool ServeUntil(Done done);
bool ServeUntilFor(bool (*done)(void*), void* context);

template <typename Done>
bool ServeUntil(Done done) {
  return ServeUntilFor([](void* c) { return (*static_cast<Done*>(c))(); }, &done);
}

// Sends Bytes from the UART at Base by polling, without the port layer.
void SendPolled(uint16_t Base, const std::string& Bytes);
