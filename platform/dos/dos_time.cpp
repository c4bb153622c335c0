/*
 * Converts between host time stamps and packed DOS local time by way of the C library's
 * broken-down time, so the host's zone rules apply in both directions.
 */
#include "platform/dos/dos_time.h"

namespace {

constexpr uint32_t FirstDosTime = (uint32_t{(0 << 9) | (1 << 5) | 1} << 16);
// 31 December 2107, 23:59:58: the seconds field holds 29, half of 58.
constexpr uint32_t LastDosTime = (uint32_t{(127 << 9) | (12 << 5) | 31} << 16) | ((23 << 11) | (59 << 5) | 29);

}  // namespace

uint32_t PackedDosTime(time_t hostTime) {
  struct tm local;
  if (localtime_r(&hostTime, &local) == nullptr) return FirstDosTime;
  int year = local.tm_year + 1900;
  if (year < 1980) return FirstDosTime;
  if (year > 2107) return LastDosTime;
  uint32_t date = static_cast<uint32_t>(((year - 1980) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
  // A leap second (tm_sec 60) stays within the minute.
  int second = local.tm_sec > 59 ? 59 : local.tm_sec;
  uint32_t time = static_cast<uint32_t>((local.tm_hour << 11) | (local.tm_min << 5) | (second / 2));
  return (date << 16) | time;
}

time_t HostTimeFromPacked(uint32_t packed) {
  uint32_t date = packed >> 16;
  uint32_t time = packed & 0xFFFF;
  struct tm local {};
  local.tm_year = static_cast<int>(1980 + (date >> 9)) - 1900;
  // DOS counts months from 1, tm_mon from 0. A packed 0 has month 0 and day 0, which mktime
  // carries back to 30 November 1979.
  local.tm_mon = static_cast<int>((date >> 5) & 15) - 1;
  local.tm_mday = static_cast<int>(date & 31);
  local.tm_hour = static_cast<int>(time >> 11);
  local.tm_min = static_cast<int>((time >> 5) & 63);
  local.tm_sec = static_cast<int>((time & 31) * 2);
  local.tm_isdst = -1;  // let the zone's rules decide summer time
  return mktime(&local);
}

int32_t LocalTimeOffset(int64_t utcSeconds) {
  time_t moment = static_cast<time_t>(utcSeconds);
  struct tm local;
  if (localtime_r(&moment, &local) == nullptr) return 0;
  // The offset in force at that moment, summer time included: 3600 when local time is one hour
  // ahead.
  return static_cast<int32_t>(local.tm_gmtoff);
}
