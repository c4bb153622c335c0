/*
 * Checks the conversion between calendar dates and 16-bit day numbers, the seconds of a day, and
 * arithmetic on stamps made of both. Day 0 is 1 January 1900 and the last valid day is 31 December
 * 2078. Selected dates are compared with fixed numbers, and a full sweep then shows that the
 * numbering has no gaps.
 */
#include "support/dates.h"

#include <gtest/gtest.h>

namespace {

struct DayCase {
  int Day, Month, Year;
  uint16_t Number;
};

// The first days, the end of the 1900 special case, the epoch, leap days
// and the last valid day.
const DayCase DayCases[] = {
    {1, 1, 1900, 0},     {31, 1, 1900, 30},     {1, 2, 1900, 31},      {28, 2, 1900, 58},   {1, 3, 1900, 59},
    {31, 12, 1900, 364}, {1, 1, 1901, 365},     {29, 2, 1904, 1519},   {1, 1, 1970, 25567}, {29, 2, 2000, 36583},
    {1, 3, 2000, 36584}, {31, 12, 1999, 36523}, {31, 12, 2078, 65378},
};

TEST(Dates, DayNumbersBothWays) {
  // 1 March 1900 is 31 + 28 = 59, as 1900 has no leap day; 29 February 1904 is 4 * 365 + 31 + 28 =
  // 1519.
  for (const DayCase& c : DayCases) {
    EXPECT_EQ(DayNumber(c.Day, c.Month, c.Year), c.Number) << c.Day << "." << c.Month << "." << c.Year;
    int day, month, year;
    SplitDayNumber(c.Number, day, month, year);
    EXPECT_EQ(day, c.Day) << c.Number;
    EXPECT_EQ(month, c.Month) << c.Number;
    EXPECT_EQ(year, c.Year) << c.Number;
  }
}

TEST(Dates, EveryValidDaySplitsBackToItself) {
  // Counts on by one for each calendar day, so a skipped or doubled number fails at once. It ends
  // just above 65378 and does not overflow.
  uint16_t expected = 0;
  for (int year = 1900; year <= 2078; ++year)
    for (int month = 1; month <= 12; ++month)
      for (int day = 1; day <= DaysInMonth(month, year); ++day) {
        // An assertion, not an expectation: one wrong day would shift those after it and flood the
        // output.
        ASSERT_EQ(DayNumber(day, month, year), expected);
        int d, m, y;
        SplitDayNumber(expected, d, m, y);
        ASSERT_EQ(d * 10000 + m * 100 + (y - 1900), day * 10000 + month * 100 + (year - 1900)) << expected;
        ++expected;
      }
}

TEST(Dates, InvalidDates) {
  const DayCase cases[] = {
      {29, 2, 1900, InvalidDay}, {1, 1, 2079, InvalidDay},  {31, 12, 1899, InvalidDay}, {0, 1, 1970, InvalidDay},
      {31, 4, 1970, InvalidDay}, {1, 13, 1970, InvalidDay}, {1, 0, 1970, InvalidDay},   {30, 2, 2000, InvalidDay},
  };
  for (const DayCase& c : cases)
    EXPECT_EQ(DayNumber(c.Day, c.Month, c.Year), InvalidDay) << c.Day << "." << c.Month << "." << c.Year;
  // Starting from 9 shows that the split overwrites its results for InvalidDay and does not leave
  // them as they were.
  int day = 9, month = 9, year = 9;
  SplitDayNumber(InvalidDay, day, month, year);
  EXPECT_EQ(day + month + year, 0);
}

TEST(Dates, TwoDigitYearsAreThe1900s) {
  EXPECT_EQ(DayNumber(1, 1, 70), 25567);
  // Year 0 means 1900, so this is day 0, a valid number and not an error value.
  EXPECT_EQ(DayNumber(1, 1, 0), 0);
  EXPECT_TRUE(IsValidDate(31, 12, 99));
  EXPECT_FALSE(IsLeapYear(0));
  EXPECT_EQ(DaysInMonth(2, 96), 29);
}

TEST(Dates, LeapYearsAndMonthLengths) {
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_TRUE(IsLeapYear(1996));
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_FALSE(IsLeapYear(2100));
  // 4000 counts as a common year here, although the plain Gregorian rule would make it a leap
  // year.
  EXPECT_FALSE(IsLeapYear(4000));
  EXPECT_FALSE(IsLeapYear(1999));
  EXPECT_EQ(DaysInMonth(2, 1900), 28);
  EXPECT_EQ(DaysInMonth(2, 2000), 29);
  EXPECT_EQ(DaysInMonth(4, 2000), 30);
  EXPECT_EQ(DaysInMonth(12, 2000), 31);
  // A month outside 1 to 12 has 0 days, so no day can be valid in it.
  EXPECT_EQ(DaysInMonth(0, 2000), 0);
  EXPECT_EQ(DaysInMonth(13, 2000), 0);
}

TEST(Dates, SecondsOfDay) {
  EXPECT_EQ(SecondsOfDay(0, 0, 0), 0);
  EXPECT_EQ(SecondsOfDay(23, 59, 59), 86399);
  // Times past midnight wrap: 86401 seconds become 1, and 23:59:60 becomes 0.
  EXPECT_EQ(SecondsOfDay(24, 0, 1), 1);
  EXPECT_EQ(SecondsOfDay(23, 59, 60), 0);
  int h, m, s;
  SplitSecondsOfDay(86399, h, m, s);
  // Packs the parts as hhmmss, so one comparison covers the three; 3661 seconds is 1:01:01, thus
  // 10101.
  EXPECT_EQ(h * 10000 + m * 100 + s, 235959);
  SplitSecondsOfDay(3661, h, m, s);
  EXPECT_EQ(h * 10000 + m * 100 + s, 10101);
  SplitSecondsOfDay(-1, h, m, s);
  EXPECT_EQ(h + m + s, 0);
}

TEST(Dates, AddingToAStamp) {
  struct Case {
    DateStamp From;
    int16_t Days;
    int32_t Secs;
    DateStamp To;
  };
  const Case cases[] = {
      {{10, 100}, 0, -200, {9, 86300}},   {{10, 100}, 0, -100, {10, 0}},       {{10, 100}, 0, -86500, {9, 0}},
      {{10, 100}, 0, -86501, {8, 86399}}, {{10, 86399}, 0, 1, {11, 0}},        {{10, 100}, 2, 86400 * 3 + 5, {15, 105}},
      {{10, 100}, -3, 0, {7, 100}},       {{25567, 0}, 1, -1, {25567, 86399}},
  };
  // Seconds carry into days in both directions. From {10, 100}, -86501 seconds gives -86401, which
  // borrows two days: day 8, second 86399.
  for (const Case& c : cases) {
    DateStamp to{0, 0};
    AddToDateStamp(c.From, to, c.Days, c.Secs);
    EXPECT_EQ(to.Date, c.To.Date) << c.From.Date << "+" << c.Days << "d" << c.Secs << "s";
    EXPECT_EQ(to.Time, c.To.Time) << c.From.Date << "+" << c.Days << "d" << c.Secs << "s";
  }
  DateStamp same{10, 100};
  // Source and result are the same object, so the result must not be written before the source has
  // been used.
  AddToDateStamp(same, same, 1, 1);
  EXPECT_EQ(same.Date, 11);
  EXPECT_EQ(same.Time, 101);
}

TEST(Dates, DifferenceInEitherOrder) {
  struct Case {
    DateStamp A, B;
    uint16_t Days;
    int32_t Secs;
  };
  const Case cases[] = {
      {{10, 100}, {12, 50}, 1, 86350}, {{12, 50}, {10, 100}, 1, 86350},      {{10, 100}, {10, 100}, 0, 0},
      {{10, 100}, {10, 200}, 0, 100},  {{0, 0}, {25567, 3600}, 25567, 3600},
  };
  // Whole days are counted only when complete: from {10, 100} to {12, 50} is 50 seconds short of
  // two days, hence 1 day and 86350 seconds. Swapping the stamps gives the same result, without a
  // sign.
  for (const Case& c : cases) {
    uint16_t days = 0;
    int32_t secs = 0;
    DateStampDifference(c.A, c.B, days, secs);
    EXPECT_EQ(days, c.Days) << c.A.Date << "/" << c.B.Date;
    EXPECT_EQ(secs, c.Secs) << c.A.Date << "/" << c.B.Date;
  }
}

}  // namespace
