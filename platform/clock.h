// The one clock: BIOS ticks, time of day, the date, and sleeping.  Tests
// install a virtual clock so that waits take no real time and dates are fixed.
#pragma once

#include <cstdint>

namespace qv::platform {

struct CalendarDate {
  int year = 1990, month = 1, day = 1;
  int weekday = 1;  // 0 Sunday .. 6 Saturday
};

struct ClockTime {
  int hour = 0, minute = 0, second = 0, hundredths = 0;
};

// Milliseconds on a monotonic scale (virtual when the virtual clock is on).
uint64_t MonotonicMs();
// The BIOS tick counter: ticks since midnight at 1,193,180 / 65,536 per second.
uint32_t BiosTicks();
CalendarDate Today();
ClockTime Now();
// Calendar time: seconds since 1970-01-01 00:00 UTC.
int64_t CalendarSeconds();
// Sleeps; under the virtual clock advances it instead.
void SleepMs(int ms);

void UseVirtualClock(int year, int month, int day, int hour, int minute, int second);
void AdvanceVirtualClock(uint64_t ms);
bool VirtualClockActive();

}  // namespace qv::platform
