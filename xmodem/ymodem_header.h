#pragma once
// The Ymodem header block (block 0): the file's name, its size in decimal
// and, when it has one, its modification time as 12 octal digits of
// seconds since 1970, each field ended by NUL or a space.  A header
// without a name ends a batch.

#include <cstdint>
#include <string_view>

#include "support/short_string.h"

struct YmodemHeaderFields {
  String255 Name;    // as the sender wrote it: outside input
  int32_t Size = 0;  // 0: no size, or none that reads as a number
  bool HasDate = false;
  bool BadDate = false;  // a date field that does not read as a time
  int32_t Date = 0;      // seconds since 1970, when HasDate
};

// Fills Block (at least 1024 bytes) with the header of the file Name
// (a name without directory, sent in lower case), Size and, unless
// FileDate is 0, the packed DOS date and time.  Returns the block length:
// 128, or 1024 when the fields and their ending NUL do not fit in 128.
uint16_t BuildYmodemHeader(uint8_t* Block, std::string_view Name, int32_t Size, uint32_t FileDate);

// The fields of a received header of Length bytes.
YmodemHeaderFields ReadYmodemHeader(const uint8_t* Block, uint16_t Length);

// True when the header names no file: the end of a batch.  Senders send
// NUL bytes for it, though not always in every byte of the block (lrzsz's
// sb leaves the last two as they were), so only the name is looked at.
bool IsEmptyHeader(const uint8_t* Block, uint16_t Length);
