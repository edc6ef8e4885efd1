#include "support/local_clock.h"

#include <ctime>

namespace vorrand::test {

DateTimeRecord HostLocalNow() {
  // The clock the program reads too: time() may lag it by a tick at a change
  // of second.
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  struct tm local {};
  localtime_r(&now.tv_sec, &local);
  DateTimeRecord moment;
  moment.year = static_cast<std::uint16_t>(local.tm_year + 1900);
  moment.month = static_cast<std::uint16_t>(local.tm_mon + 1);
  moment.day = static_cast<std::uint16_t>(local.tm_mday);
  moment.hour = static_cast<std::uint16_t>(local.tm_hour);
  moment.minute = static_cast<std::uint16_t>(local.tm_min);
  moment.second = static_cast<std::uint16_t>(local.tm_sec > 59 ? 59 : local.tm_sec);
  return moment;
}

TimeStamp HostStampOf(const DateTimeRecord& moment) {
  struct tm fields {};
  fields.tm_year = moment.year - 1900;
  fields.tm_mon = moment.month - 1;
  fields.tm_mday = moment.day;
  fields.tm_hour = moment.hour;
  fields.tm_min = moment.minute;
  fields.tm_sec = moment.second;
  // timegm reads the fields as universal time: the seconds of the wall-clock
  // reading, which is what a stamp counts.
  return static_cast<TimeStamp>(timegm(&fields));
}

TimeStamp HostLocalStamp() { return HostStampOf(HostLocalNow()); }

}  // namespace vorrand::test
