/*
 * Converts dates to day counts, 32-bit stamps and DOS packed words, and unpacks the last.
 * MakeStamp rests on DaysBetween, which checks both dates and then adds whole years, the
 * difference of DayOfYear and the leap days between. The leap year rule is applied from year 0 on,
 * both in IsLeapYear and in the closed formula of LeapYearsThrough, and the two must agree or day
 * counts shift.
 */
#include "util/calendar.h"

#include <algorithm>

namespace vorrand {

namespace {

// Leap years y with 0 <= y <= last; none when last is negative.
std::int32_t LeapYearsThrough(std::int32_t last) {
  // DaysBetween passes year - 1, which is -1 for a date in year 0.
  if (last < 0) return 0;
  return last / 4 - last / 100 + last / 400 + 1;  // + 1: the year 0 is divisible by 400
}

bool IsEmptyDate(const DateTimeRecord& date) {
  return date.year == 0 && date.month == 0 && date.day == 0;
}

std::uint16_t DaysInMonth(std::uint16_t year, std::uint16_t month) {
  if (month == 2) return IsLeapYear(year) ? 29 : 28;
  if (month == 4 || month == 6 || month == 9 || month == 11) return 30;
  return 31;
}

}  // namespace

bool IsLeapYear(std::uint16_t year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

bool IsValidDate(const DateTimeRecord& date) {
  // The empty date has to be let through first, since the month check would refuse its month 0.
  if (IsEmptyDate(date)) return true;
  if (date.month < 1 || date.month > 12) return false;
  return date.day >= 1 && date.day <= DaysInMonth(date.year, date.month);
}

std::int32_t DayOfYear(const DateTimeRecord& date) {
  if (IsEmptyDate(date)) return 0;
  // The table has entries up to 13; a month beyond that cannot index it.
  const std::uint16_t month = std::min<std::uint16_t>(date.month, 13);
  std::int32_t day = kDaysBeforeMonth[month] + date.day;
  // 29 February is already day 31 + 29 = 60, so the extra day starts with March: 2024-03-01 is 59
  // + 1 + 1 = 61.
  if (IsLeapYear(date.year) && month > 2) ++day;
  return day;
}

std::int32_t DaysBetween(const DateTimeRecord& from, const DateTimeRecord& to) {
  if (!IsValidDate(from) || !IsValidDate(to)) return kInvalidDays;
  const std::int32_t from_year = from.year;
  const std::int32_t to_year = to.year;
  std::int32_t days = 365 * (to_year - from_year) + (DayOfYear(to) - DayOfYear(from));
  if (to_year > from_year) {
    // Counting stops at the year before each date, because DayOfYear already holds the leap day of
    // the date's own year. From 1970-01-01 to 2024-03-01: 365 * 54 = 19710, plus 61 - 1 = 60, plus
    // 491 - 478 = 13, gives 19783.
    days += LeapYearsThrough(to_year - 1) - LeapYearsThrough(from_year - 1);
  } else if (from_year > to_year) {
    days -= LeapYearsThrough(from_year - 1) - LeapYearsThrough(to_year - 1);
  }
  return days;
}

TimeStamp MakeStamp(const DateTimeRecord& moment) {
  constexpr DateTimeRecord kEpoch{1970, 1, 1, 0, 0, 0};
  // Unsigned arithmetic: past 2038-01-19 03:14:07 only the low 32 bits remain,
  // which the cast reads as a negative stamp.
  const std::uint32_t days = static_cast<std::uint32_t>(DaysBetween(kEpoch, moment));
  // Days before 1970 wrap in the unsigned product and come back negative in the cast: 1969-12-31
  // 00:00:00 gives -86400.
  const std::uint32_t seconds = days * 86'400u + std::uint32_t{moment.hour} * 3'600u +
                                std::uint32_t{moment.minute} * 60u + moment.second;
  return static_cast<TimeStamp>(seconds);
}

// The bit fields are taken as they are, without a range check. A packed 0 gives year 1980 with
// month and day 0, which is not the empty date, so IsValidDate refuses it.
DateTimeRecord UnpackDosTime(std::uint32_t packed) {
  const std::uint32_t date = packed >> 16;
  const std::uint32_t time = packed & 0xFFFFu;
  DateTimeRecord moment;
  moment.year = static_cast<std::uint16_t>(1980 + (date >> 9));
  moment.month = static_cast<std::uint16_t>((date >> 5) & 0x0Fu);
  moment.day = static_cast<std::uint16_t>(date & 0x1Fu);
  moment.hour = static_cast<std::uint16_t>(time >> 11);
  moment.minute = static_cast<std::uint16_t>((time >> 5) & 0x3Fu);
  moment.second = static_cast<std::uint16_t>((time & 0x1Fu) * 2);
  return moment;
}

std::uint32_t PackDosTime(const DateTimeRecord& moment) {
  // The packed form holds the years 1980 to 2107; moments outside go to its ends.
  if (moment.year < 1980) return PackDosTime({1980, 1, 1, 0, 0, 0});
  // The last second is 58 because seconds are stored halved. Both year checks come before the
  // subtraction of 1980, which would wrap below it and overflow the seven year bits above 2107.
  if (moment.year > 2107) return PackDosTime({2107, 12, 31, 23, 59, 58});
  const std::uint32_t date = (std::uint32_t{moment.year} - 1980u) << 9 |
                             (std::uint32_t{moment.month} & 0x0Fu) << 5 |
                             (std::uint32_t{moment.day} & 0x1Fu);
  const std::uint32_t time = (std::uint32_t{moment.hour} & 0x1Fu) << 11 |
                             (std::uint32_t{moment.minute} & 0x3Fu) << 5 |
                             ((std::uint32_t{moment.second} / 2) & 0x1Fu);
  // 2024-03-01 12:30:10 packs to date 0x5861 and time 0x63C5. With the year in the highest bits,
  // packed values of valid moments sort by time.
  return date << 16 | time;
}

}  // namespace vorrand
