// The one part of the calendar that reads the clock; the arithmetic in
// calendar.cpp stays a pure function of its arguments.

#include <ctime>

#include "util/calendar.h"

namespace vorrand {

DateTimeRecord NowDateTime() {
  const DosClock clock = Dos::Now();
  return DateTimeRecord{clock.year, clock.month, clock.day, clock.hour, clock.minute, clock.second};
}

TimeStamp NowStamp() { return MakeStamp(NowDateTime()); }

// time() itself: the C library may read a coarser clock for it than the
// nanosecond one, which can be a second ahead of it just after a change of
// second.
std::int64_t NowUtcSeconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

}  // namespace vorrand
