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

namespace {

struct tm FieldsOf(int year, int month, int day, int hour, int minute, int second) {
  struct tm fields {};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  fields.tm_isdst = -1;
  return fields;
}

}  // namespace

TimeStamp HostStampOf(const DateTimeRecord& moment) {
  // timegm reads the fields as universal time: the seconds of the wall-clock
  // reading, which is what a stamp counts.
  struct tm fields =
      FieldsOf(moment.year, moment.month, moment.day, moment.hour, moment.minute, moment.second);
  return static_cast<TimeStamp>(timegm(&fields));
}

std::time_t HostSecondsOf(int year, int month, int day, int hour, int minute, int second) {
  struct tm fields = FieldsOf(year, month, day, hour, minute, second);
  return std::mktime(&fields);
}

TimeStamp HostLocalStamp() { return HostStampOf(HostLocalNow()); }

}  // namespace vorrand::test
