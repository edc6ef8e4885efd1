/*
 * Checks the calendar arithmetic against fixed tables, from the leap year rule up through day
 * counts to second stamps and packed DOS times. The layers lean on each other: a day count needs
 * valid dates and leap years, and a stamp is a day count times 86,400 plus the seconds of the day.
 * Only the clock test depends on the moment it runs, and it compares readings with each other
 * instead of with a table.
 */
#include "util/calendar.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace vorrand {
namespace {

// Names the failing case in a message. Fields are neither padded nor checked, so an invalid date
// appears as it stands: 1994-4-31 0:0:0.
std::string Show(const DateTimeRecord& d) {
  return std::to_string(d.year) + "-" + std::to_string(d.month) + "-" + std::to_string(d.day) +
         " " + std::to_string(d.hour) + ":" + std::to_string(d.minute) + ":" +
         std::to_string(d.second);
}

// Years divisible by 100 are common unless 400 divides them too, which makes 1900 and 2100 common
// but 2000 and 0 leap. 65535 is the greatest year the parameter can hold.
TEST(IsLeapYearTest, FollowsTheGregorianRule) {
  const struct {
    std::uint16_t year;
    bool leap;
  } cases[] = {
      {1900, false}, {1970, false}, {1996, true}, {1999, false}, {2000, true},
      {2004, true},  {2100, false}, {2400, true}, {0, true},     {65535, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsLeapYear(c.year), c.leap) << c.year;
  }
}

// Zero is accepted for month and day only when the year is zero as well. Year 0 is otherwise an
// ordinary year, so its 1 January is valid.
TEST(IsValidDateTest, AcceptsTheEmptyDateAndDaysWithinTheirMonth) {
  const struct {
    DateTimeRecord date;
    bool valid;
  } cases[] = {
      {{0, 0, 0}, true},  // the empty date: no date at all
      {{2000, 2, 29}, true},   {{1996, 2, 29}, true},  {{1900, 2, 29}, false},
      {{2001, 2, 29}, false},  {{2001, 2, 28}, true},  {{1994, 4, 31}, false},
      {{1994, 4, 30}, true},   {{1994, 6, 31}, false}, {{1994, 9, 31}, false},
      {{1994, 11, 31}, false}, {{1994, 12, 31}, true}, {{1994, 1, 31}, true},
      {{1994, 13, 1}, false},  {{1994, 0, 1}, false},  {{1994, 1, 0}, false},
      {{0, 1, 1}, true},       {{1994, 0, 0}, false},  {{0, 0, 5}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsValidDate(c.date), c.valid) << Show(c.date);
  }
}

// The empty date counts as day 0, and 1 January as day 1. 1 March is 31 + 28 + 1 = 60 in a common
// year and 61 in a leap year.
TEST(DayOfYearTest, CountsTheLeapDayOnlyAfterFebruaryOfALeapYear) {
  const struct {
    DateTimeRecord date;
    std::int32_t day;
  } cases[] = {
      {{0, 0, 0}, 0},        {{1994, 1, 1}, 1},     {{1994, 2, 28}, 59},
      {{1994, 3, 1}, 60},    {{2000, 2, 29}, 60},   {{2000, 3, 1}, 61},
      {{1994, 12, 31}, 365}, {{2000, 12, 31}, 366}, {{2100, 3, 1}, 60},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DayOfYear(c.date), c.day) << Show(c.date);
  }
}

// The result is signed, second date minus first. From 1970 to 1980 it is 10 * 365 days plus the
// leap days of 1972 and 1976, 3652 in all.
TEST(DaysBetweenTest, CountsLeapDaysOfTheYearsCrossed) {
  const struct {
    DateTimeRecord from, to;
    std::int32_t days;
  } cases[] = {
      {{2000, 1, 1}, {2001, 1, 1}, 366},
      {{2001, 1, 1}, {2000, 1, 1}, -366},
      {{1999, 3, 1}, {2000, 3, 1}, 366},  // crosses 29 February 2000
      {{2000, 3, 1}, {2001, 3, 1}, 365},
      {{2100, 2, 28}, {2100, 3, 1}, 1},  // 2100 is a common year
      {{2000, 2, 28}, {2000, 3, 1}, 2},
      {{1970, 1, 1}, {1970, 1, 1}, 0},
      {{1970, 1, 1}, {1980, 1, 1}, 3652},
      {{1980, 1, 1}, {1970, 1, 1}, -3652},
      {{1900, 1, 1}, {2000, 1, 1}, 36524},
      {{1600, 1, 1}, {2000, 1, 1}, 146097},  // four full Gregorian centuries
      {{1970, 1, 1}, {2038, 1, 19}, 24855},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DaysBetween(c.from, c.to), c.days) << Show(c.from) << " to " << Show(c.to);
  }
}

TEST(DaysBetweenTest, GivesTheSentinelForAnInvalidDate) {
  const DateTimeRecord good{2000, 1, 1};
  const DateTimeRecord bad[] = {{1994, 4, 31}, {1900, 2, 29}, {1994, 13, 1}, {1994, 0, 1}};
  for (const auto& date : bad) {
    EXPECT_EQ(DaysBetween(good, date), kInvalidDays) << Show(date);
    EXPECT_EQ(DaysBetween(date, good), kInvalidDays) << Show(date);
  }
  // The sentinel is itself a negative number, but no real difference comes near it: even the years
  // 0 to 65535 span fewer than 24 million days.
  EXPECT_EQ(kInvalidDays, -99'999'999);
}

// For 15 March 1994, 8839 days * 86,400 + 45,296 seconds gives 763,734,896. Since the count wraps
// in 2038, a later moment can have a smaller stamp, so plain comparison orders stamps only on one
// side of the wrap.
TEST(MakeStampTest, CountsLocalSecondsFrom1970) {
  const struct {
    DateTimeRecord moment;
    TimeStamp stamp;
  } cases[] = {
      {{1970, 1, 1, 0, 0, 0}, 0},
      {{1970, 1, 1, 20, 0, 0}, 72'000},
      {{1970, 1, 1, 23, 59, 59}, 86'399},
      {{1970, 1, 2, 0, 0, 0}, 86'400},
      {{1980, 1, 1, 0, 0, 0}, 315'532'800},
      {{1994, 3, 15, 12, 34, 56}, 763'734'896},
      {{2000, 2, 29, 23, 59, 59}, 951'868'799},
      {{2000, 3, 1, 0, 0, 0}, 951'868'800},
      {{2038, 1, 19, 3, 14, 7}, 2'147'483'647},
      // Past the greatest signed 32-bit count only the low 32 bits remain.
      {{2038, 1, 19, 3, 14, 8}, static_cast<TimeStamp>(-2'147'483'647 - 1)},
      {{2038, 1, 19, 3, 14, 9}, -2'147'483'647},
      {{2106, 2, 7, 6, 28, 15}, -1},
      {{2106, 2, 7, 6, 28, 16}, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MakeStamp(c.moment), c.stamp) << Show(c.moment);
  }
}

TEST(NowStampTest, IsTheStampOfTheClockReading) {
  // Read the clock around the stamp; at a change of second retry, so that the
  // three readings fall in one second.
  for (int attempt = 0; attempt < 5; ++attempt) {
    const DateTimeRecord before = NowDateTime();
    const TimeStamp stamp = NowStamp();
    const TimeStamp again = NowStamp();
    const DateTimeRecord after = NowDateTime();
    if (!(before == after)) continue;
    // Holding NowStamp to MakeStamp of the clock reading ties both to the same local time; a stamp
    // counted in UTC would differ wherever the zone has an offset.
    EXPECT_EQ(stamp, MakeStamp(before));
    EXPECT_EQ(again, stamp);
    EXPECT_TRUE(IsValidDate(before));
    EXPECT_GE(before.year, 1980);
    return;
  }
  FAIL() << "the clock changed its second on every attempt";
}

// The high half holds the date and the low half the time. 0x1C6F is 14 << 9 | 3 << 5 | 15, so 1980
// + 14, March, 15; 0x6AC1 is 13 << 11 | 22 << 5 | 1, with seconds stored in twos, so 13:22:02.
TEST(DosTimeTest, UnpacksAndPacksTheDosFields) {
  const struct {
    std::uint32_t packed;
    DateTimeRecord moment;
  } cases[] = {
      {0x00210000u, {1980, 1, 1, 0, 0, 0}},
      {0x1C6F6AC1u, {1994, 3, 15, 13, 22, 2}},
      {0xFF9FBF7Du, {2107, 12, 31, 23, 59, 58}},
      {0x50210000u | (9u << 11 | 5u << 5 | 1u), {2020, 1, 1, 9, 5, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Show(c.moment));
    EXPECT_EQ(UnpackDosTime(c.packed), c.moment);
    EXPECT_EQ(PackDosTime(c.moment), c.packed);
  }
}

TEST(DosTimeTest, PackingDropsTheOddSecondAndKeepsTheRangeOfTheFormat) {
  EXPECT_EQ(UnpackDosTime(PackDosTime({1994, 3, 15, 13, 22, 3})),
            (DateTimeRecord{1994, 3, 15, 13, 22, 2}));
  // A moment outside the format becomes the nearest end of its range as a whole: month, day and
  // time are replaced along with the year.
  EXPECT_EQ(UnpackDosTime(PackDosTime({1975, 6, 1, 12, 0, 0})),
            (DateTimeRecord{1980, 1, 1, 0, 0, 0}));
  EXPECT_EQ(UnpackDosTime(PackDosTime({2200, 6, 1, 12, 0, 0})),
            (DateTimeRecord{2107, 12, 31, 23, 59, 58}));
}

}  // namespace
}  // namespace vorrand
