#pragma once
// Calendar arithmetic on day numbers: days since 1900-01-01 (day 0), valid
// up to 2078-12-31 so that every day number fits in 16 bits.  Years 0 to 99
// are taken as 1900 to 1999 by every operation.

#include <cstdint>

struct DateStamp {
  uint16_t Date;  // day number
  int32_t Time;   // seconds since midnight, 0 to 86399
};

constexpr uint16_t InvalidDay = 0xFFFF;
constexpr int32_t SecondsPerDay = 86400;

bool IsLeapYear(int Year);
uint16_t DaysInMonth(int Month, int Year);  // 0 for a month outside 1 to 12
bool IsValidDate(int Day, int Month, int Year);

// InvalidDay for a date that is not valid.
uint16_t DayNumber(int Day, int Month, int Year);
// All three 0 for InvalidDay.
void SplitDayNumber(uint16_t Date, int& Day, int& Month, int& Year);

int32_t SecondsOfDay(int Hours, int Minutes, int Seconds);
// All three 0 for Time = -1.
void SplitSecondsOfDay(int32_t Time, int& Hours, int& Minutes, int& Seconds);

// DT2 := DT1 moved by Days days and Secs seconds (either may be negative).
void AddToDateStamp(const DateStamp& DT1, DateStamp& DT2, int16_t Days, int32_t Secs);
// The distance between two stamps in whichever order they come.
void DateStampDifference(const DateStamp& DT1, const DateStamp& DT2, uint16_t& Days, int32_t& Secs);
