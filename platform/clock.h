// The one clock: BIOS ticks, time of day, the date, and sleeping.  Tests
// install a virtual clock so that waits take no real time and dates are fixed.
#pragma once

#include <cstdint>
#include <string>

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
// The local date and time of day (in the local time zone, TZ).
CalendarDate Today();
ClockTime Now();
// Calendar time: seconds since 1970-01-01 00:00 UTC.
int64_t CalendarSeconds();
// Sleeps; under the virtual clock advances it instead.
void SleepMs(int ms);

// A local date and time of day, as a wall clock in the local time zone (TZ)
// shows it.
struct LocalTime {
  int year = 1990, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0;
};
// The calendar time at which the local clock shows `local`.  A time the
// clock shows twice (the hour repeated when daylight saving time ends)
// gives the first of the two moments; a time it skips (the hour lost when
// daylight saving time begins) gives the moment the clock jumps past it.
// -1 for a date that does not exist (31 February).
int64_t LocalTimeToCalendarSeconds(const LocalTime& local);
// What the local clock shows at a calendar time.
LocalTime CalendarSecondsToLocalTime(int64_t seconds);

// For tests only.  The virtual clock stands at the given local time and
// moves only when the program sleeps or the test advances it.
void UseVirtualClock(int year, int month, int day, int hour, int minute, int second);
void AdvanceVirtualClock(uint64_t ms);
bool VirtualClockActive();

// For tests only.  The test clock starts at the given local time and runs on
// in real time from there (waits are real), so that a test of the whole
// program in a terminal sees the date and time it chose.
void StartTestClock(int year, int month, int day, int hour, int minute, int second);

// For tests only.  The environment variable that starts the test clock in the
// programs, as "YYYY-MM-DD HH:MM:SS" in local time.
inline constexpr char kTestClockVariable[] = "QV_TEST_CLOCK";
// Starts the test clock when the variable is set.  False, with the reason in
// `problem`, when it is set but is not a valid local time; true otherwise.
bool StartTestClockFromEnvironment(std::string* problem);

}  // namespace qv::platform
