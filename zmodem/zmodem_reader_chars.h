#pragma once
// The character readers under the header and subpacket readers.  Each
// waits CharTimeout ticks for a character and answers true when the read
// left LastStatus 0.

#include <cstdint>

#include "zmodem/zmodem_record.h"

// The next character of a header's lead-in, XON and XOFF passed over,
// parity stripped.
bool GetHeaderChar(ZmodemRecord* Engine, uint8_t& Ch);
// The next character of a binary header or subpacket, ZDLE sequences
// decoded.  A frame end leaves its letter in Ch and StatusGotCrcE, G, Q or
// W (false); ZDLE and three more CANs cancel (false).
bool GetEscapedChar(ZmodemRecord* Engine, uint8_t& Ch);
// StatusGotCrcE, G, Q or W: a frame end that GetEscapedChar met.
bool IsFrameEndStatus(uint16_t Status);
// The value of one hex digit of a hex header; anything but 0-9 and a-f
// counts as 0.
uint8_t GetHexDigit(ZmodemRecord* Engine);
