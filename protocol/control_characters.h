#pragma once
// The ASCII control characters the transfer protocols put on the wire.

#include <cstdint>

namespace ControlCharacters {
constexpr uint8_t SOH = 0x01;
constexpr uint8_t STX = 0x02;
constexpr uint8_t EOT = 0x04;
constexpr uint8_t ACK = 0x06;
constexpr uint8_t NAK = 0x15;
constexpr uint8_t CAN = 0x18;
}  // namespace ControlCharacters
