// The one part of the calendar that reads the clock; the arithmetic in
// calendar.cpp stays a pure function of its arguments.

#include "util/calendar.h"

namespace vorrand {

DateTimeRecord NowDateTime() {
  const DosClock clock = Dos::Now();
  return DateTimeRecord{clock.year, clock.month, clock.day, clock.hour, clock.minute, clock.second};
}

TimeStamp NowStamp() { return MakeStamp(NowDateTime()); }

std::int64_t NowUtcSeconds() {
  const std::int64_t ns = Dos::HostNowNs();
  // Whole seconds toward the past, as time() counts them.
  return ns >= 0 ? ns / 1'000'000'000 : (ns + 1) / 1'000'000'000 - 1;
}

}  // namespace vorrand
