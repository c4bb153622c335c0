#pragma once
// The packed DOS date and time of a file and the host's time stamps.  DOS
// keeps local time in two 16-bit words, the date in the high word
// ((year - 1980) << 9 | month << 5 | day) and the time in the low word
// (hour << 11 | minute << 5 | seconds / 2), so it reaches from 1980 to
// 2107 in steps of two seconds.

#include <cstdint>
#include <ctime>

// The packed form of a host time, in the host's local time zone; times
// before 1980 or after 2107 give the first or last moment DOS can hold,
// and an odd second the even second below it.
uint32_t PackedDosTime(time_t hostTime);

// The host time of a packed DOS date and time read as local time.  Fields
// out of range (month 13, second 60) carry over as the C library's
// calendar normalises them.
time_t HostTimeFromPacked(uint32_t packed);

// Seconds the host's local time is ahead of UTC at the moment given in
// seconds since 1970 (UTC): the wire carries UTC, a DOS date local time.
int32_t LocalTimeOffset(int64_t utcSeconds);
