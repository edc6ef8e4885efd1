#pragma once
// Calendar arithmetic and the time stamps of the label file. A TimeStamp
// counts seconds from 1970-01-01 00:00:00 of local wall-clock time, as if it
// were universal time: no time zone, no daylight saving.

#include <cstdint>

#include "dos/dos.h"

namespace vorrand {

// A local date and time; also the unpacked form of a DOS packed date and time.
struct DateTimeRecord {
  std::uint16_t year = 0;
  std::uint16_t month = 0;
  std::uint16_t day = 0;
  std::uint16_t hour = 0;
  std::uint16_t minute = 0;
  std::uint16_t second = 0;
  bool operator==(const DateTimeRecord&) const = default;
};

using TimeStamp = std::int32_t;

// Days of a common year before the first of each month (index = month).
inline constexpr std::int16_t kDaysBeforeMonth[14] = {0,   0,   31,  59,  90,  120, 151,
                                                      181, 212, 243, 273, 304, 334, 365};

// The result of DaysBetween for a date that fails IsValidDate.
inline constexpr std::int32_t kInvalidDays = -99'999'999;

bool IsLeapYear(std::uint16_t year);
// Valid: the all-zero date, or month 1-12 with a day within that month.
bool IsValidDate(const DateTimeRecord& date);
// Day within the year, 1 to 366; 0 for the empty date.
std::int32_t DayOfYear(const DateTimeRecord& date);
// Days from `from` to `to`, positive when `to` is later; kInvalidDays when
// either date is invalid.
std::int32_t DaysBetween(const DateTimeRecord& from, const DateTimeRecord& to);
// The stamp of a local moment, formed in 32 bits (it wraps after 2038-01-19
// 03:14:07 and then reads as negative).
TimeStamp MakeStamp(const DateTimeRecord& moment);
// The stamp of the present local moment (hundredths ignored).
TimeStamp NowStamp();
// The present moment in whole seconds since 1970-01-01 00:00:00 UTC, as the
// C library's time() gives it: LinFBB's dates.
std::int64_t NowUtcSeconds();

// The present local date and time.
DateTimeRecord NowDateTime();
// A DOS packed date (high 16 bits) and time (low 16 bits), unpacked.
DateTimeRecord UnpackDosTime(std::uint32_t packed);
// Packs a moment into the DOS format, seconds halved.
std::uint32_t PackDosTime(const DateTimeRecord& moment);

}  // namespace vorrand
