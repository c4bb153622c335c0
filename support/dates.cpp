/*
 * Converts calendar dates to and from 16-bit day numbers with closed integer formulas, and carries
 * or borrows days when date and time pairs are moved or compared. A year is widened to four digits
 * before it is tested, so a date is validated first and then counted: directly for January and
 * February 1900, from March for the rest. Nothing is kept between calls.
 */
#include "support/dates.h"

namespace {

// Years outside 0 to 99 pass through unchanged, so nested calls can apply this again without
// effect.
int FullYear(int Year) { return (Year >= 0 && Year <= 99) ? Year + 1900 : Year; }

}  // namespace

bool IsLeapYear(int Year) {
  Year = FullYear(Year);
  if (Year % 4 != 0) return false;
  if (Year % 4000 == 0) return false;
  if (Year % 100 != 0) return true;
  return Year % 400 == 0;
}

uint16_t DaysInMonth(int Month, int Year) {
  switch (Month) {
    // clang-format off
    case 1: case 3: case 5: case 7: case 8: case 10: case 12:
      return 31;
    case 4: case 6: case 9: case 11:
      // clang-format on
      return 30;
    case 2:
      return IsLeapYear(Year) ? 29 : 28;
    default:
      return 0;
  }
}

bool IsValidDate(int Day, int Month, int Year) {
  Year = FullYear(Year);
  return Year >= 1900 && Year <= 2078 && Month >= 1 && Month <= 12 && Day >= 1 && Day <= DaysInMonth(Month, Year);
}

uint16_t DayNumber(int Day, int Month, int Year) {
  Year = FullYear(Year);
  if (!IsValidDate(Day, Month, Year)) return InvalidDay;
  // 1900 was not a leap year, which the March-based count below assumes
  // for every fourth year: its first two months are counted on their own.
  if (Year == 1900 && Month == 1) return static_cast<uint16_t>(Day - 1);
  if (Year == 1900 && Month == 2) return static_cast<uint16_t>(Day + 30);
  int M, Y;
  if (Month > 2) {
    M = Month - 3;
    Y = Year - 1900;
  } else {
    M = Month + 9;
    Y = Year - 1901;
  }
  // Starting the year in March puts the leap day last. 29 February 1904 has M 11 and Y 3: 29 +
  // 1095 + 337 + 58 = 1519.
  return static_cast<uint16_t>(Day + (1461 * Y) / 4 + (153 * M + 2) / 5 + 58);
}

void SplitDayNumber(uint16_t Date, int& Day, int& Month, int& Year) {
  if (Date == InvalidDay) {
    Day = Month = Year = 0;
    return;
  }
  if (Date <= 58) {
    Year = 1900;
    if (Date > 30) {
      Month = 2;
      Day = Date - 30;
    } else {
      Month = 1;
      Day = Date + 1;
    }
    return;
  }
  // Inverts the March-based count in quarter days: 1519 gives 5843, hence year 3, remainder 1460,
  // then 1827, month 11 and day 29, which the shift below turns into February 1904.
  int32_t I = 4 * int32_t(Date) - 233;
  Year = I / 1461;
  I = ((I % 1461) / 4) * 5 + 2;
  Month = I / 153;
  Day = (I % 153 + 5) / 5;
  if (Month > 9) {
    Month -= 9;
    Year += 1;
  } else {
    Month += 3;
  }
  Year += 1900;
}

// Excess minutes and seconds carry, and a total reaching midnight wraps: 23:59:60 gives 0.
int32_t SecondsOfDay(int Hours, int Minutes, int Seconds) {
  return ((Hours % 24) * 3600 + Minutes * 60 + Seconds) % SecondsPerDay;
}

void SplitSecondsOfDay(int32_t Time, int& Hours, int& Minutes, int& Seconds) {
  if (Time == -1) {
    Hours = Minutes = Seconds = 0;
    return;
  }
  Hours = Time / 3600;
  const int32_t rest = Time % 3600;
  Minutes = rest / 60;
  Seconds = rest % 60;
}

void AddToDateStamp(const DateStamp& DT1, DateStamp& DT2, int16_t Days, int32_t Secs) {
  DateStamp result = DT1;  // DT1 and DT2 may be the same stamp
  result.Date = static_cast<uint16_t>(result.Date + Days);
  if (Secs >= 0) {
    const int64_t time = int64_t(result.Time) + Secs;
    result.Date = static_cast<uint16_t>(result.Date + time / SecondsPerDay);
    result.Time = static_cast<int32_t>(time % SecondsPerDay);
  } else {
    // Widened first, because the lowest 32-bit value has no positive counterpart.
    const int64_t a = -int64_t(Secs);
    result.Date = static_cast<uint16_t>(result.Date - a / SecondsPerDay);
    const int32_t r = static_cast<int32_t>(a % SecondsPerDay);
    // Borrows a day to keep Time from going negative: 10 less 20 seconds becomes 86390 on the day
    // before.
    if (result.Time < r) {
      result.Date = static_cast<uint16_t>(result.Date - 1);
      result.Time += SecondsPerDay;
    }
    result.Time -= r;
  }
  DT2 = result;
}

void DateStampDifference(const DateStamp& DT1, const DateStamp& DT2, uint16_t& Days, int32_t& Secs) {
  const bool firstEarlier = DT1.Date < DT2.Date || (DT1.Date == DT2.Date && DT1.Time <= DT2.Time);
  const DateStamp& earlier = firstEarlier ? DT1 : DT2;
  const DateStamp& later = firstEarlier ? DT2 : DT1;
  int32_t laterTime = later.Time;
  Days = static_cast<uint16_t>(later.Date - earlier.Date);
  // Happens only when the dates differ, so Days is at least 1 and cannot wrap. Day 10 at 86000 and
  // day 11 at 100 are 0 days and 500 seconds apart.
  if (laterTime < earlier.Time) {
    Days = static_cast<uint16_t>(Days - 1);
    laterTime += SecondsPerDay;
  }
  Secs = laterTime - earlier.Time;
}
