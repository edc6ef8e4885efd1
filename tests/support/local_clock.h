#pragma once
// The local wall-clock read from the host's C library, apart from the DOS
// layer: tests compare the program's "now" against it. The tests run in a zone
// with daylight saving (CTest sets TZ=Europe/Oslo), so that a DOS layer that
// gives universal time for local time is an hour or two off and fails them.
// Read it before and after the step under test and accept anything between:
// a change of minute or hour meanwhile then cannot fail a test.

#include <ctime>

#include "util/calendar.h"

namespace vorrand::test {

// The present local date and time, to the second.
DateTimeRecord HostLocalNow();
// The present local moment as a label-file stamp: local wall-clock seconds
// from 1970-01-01 00:00:00, as if that were universal time.
TimeStamp HostLocalStamp();
// The stamp of a local moment, computed by the C library.
TimeStamp HostStampOf(const DateTimeRecord& moment);
// The host time (seconds since the epoch) of a local moment, daylight saving
// as the zone's rules give it for that day.
std::time_t HostSecondsOf(int year, int month, int day, int hour, int minute, int second);

}  // namespace vorrand::test
