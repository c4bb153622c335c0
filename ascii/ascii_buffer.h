#pragma once
// What sending and receiving share inside the ASCII engine.

#include <cstdint>

// The heap buffer a transfer holds: more than a block, and the room
// sending waits for in the transmit buffer before each block.
constexpr uint16_t AsciiBufferSize = 1024;
