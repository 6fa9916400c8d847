#include "platform/clock.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>

namespace qv::platform {
namespace {

// Which clock the program reads.  Real: the system's.  Virtual: an instant
// that moves only by sleeps and by the test.  Test: an instant chosen by the
// test that moves on with the steady clock.
enum class ClockKind { Real, Virtual, Test };

struct ClockState {
  ClockKind kind = ClockKind::Real;
  std::time_t startSeconds = 0;  // calendar time at the start of a virtual or test clock
  uint64_t elapsedMs = 0;        // virtual clock only
  std::chrono::steady_clock::time_point testStart;
};

ClockState& State() {
  static ClockState clock;
  return clock;
}

uint64_t SteadyMs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

// Milliseconds since 1970 on the clock in use.
int64_t EpochMs() {
  const ClockState& s = State();
  switch (s.kind) {
    case ClockKind::Virtual:
      return static_cast<int64_t>(s.startSeconds) * 1000 + static_cast<int64_t>(s.elapsedMs);
    case ClockKind::Test:
      return static_cast<int64_t>(s.startSeconds) * 1000 +
             std::chrono::duration_cast<std::chrono::milliseconds>(
                 std::chrono::steady_clock::now() - s.testStart)
                 .count();
    case ClockKind::Real: break;
  }
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Broken-down local time and milliseconds within the second.
std::tm WallTime(int* milliseconds) {
  const int64_t ms = EpochMs();
  const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm fields{};
  localtime_r(&seconds, &fields);
  *milliseconds = static_cast<int>(ms % 1000);
  return fields;
}

// Calendar time of a local time; -1 when the fields are not a real date.
std::time_t LocalCalendarTime(int year, int month, int day, int hour, int minute, int second) {
  std::tm fields{};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  fields.tm_isdst = -1;
  std::tm asked = fields;
  const std::time_t seconds = mktime(&fields);
  // mktime normalises 31 February into March: such a time was not valid.
  if (fields.tm_mday != asked.tm_mday || fields.tm_mon != asked.tm_mon) return -1;
  return seconds;
}

LocalTime LocalTimeOf(std::time_t seconds) {
  std::tm fields{};
  localtime_r(&seconds, &fields);
  return LocalTime{fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday,
                   fields.tm_hour,        fields.tm_min,     fields.tm_sec};
}

// Wall clock readings in their order on a calendar.
bool Earlier(const LocalTime& a, const LocalTime& b) {
  const int first[] = {a.year, a.month, a.day, a.hour, a.minute, a.second};
  const int second[] = {b.year, b.month, b.day, b.hour, b.minute, b.second};
  for (int i = 0; i < 6; ++i)
    if (first[i] != second[i]) return first[i] < second[i];
  return false;
}

bool Same(const LocalTime& a, const LocalTime& b) { return !Earlier(a, b) && !Earlier(b, a); }

constexpr std::time_t kDaySeconds = 24 * 60 * 60;

// Seconds east of UTC at a moment.
long OffsetAt(std::time_t seconds) {
  std::tm fields{};
  localtime_r(&seconds, &fields);
  return fields.tm_gmtoff;
}

bool ExistingDate(int year, int month, int day) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1) return false;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

// mktime's reading of a local time, taken as daylight saving time (1), as
// standard time (0) or as it guesses (-1).
std::time_t MktimeReading(const LocalTime& local, int isDst) {
  std::tm fields{};
  fields.tm_year = local.year - 1900;
  fields.tm_mon = local.month - 1;
  fields.tm_mday = local.day;
  fields.tm_hour = local.hour;
  fields.tm_min = local.minute;
  fields.tm_sec = local.second;
  fields.tm_isdst = isDst;
  return mktime(&fields);
}

}  // namespace

int64_t LocalTimeToCalendarSeconds(const LocalTime& local) {
  // mktime resolves an ambiguous or a skipped time as it likes: each of its
  // readings (as daylight saving time, as standard time, as it guesses) is
  // tried, and only those the clock really shows count.
  if (!ExistingDate(local.year, local.month, local.day) || local.hour < 0 || local.hour > 23 ||
      local.minute < 0 || local.minute > 59 || local.second < 0 || local.second > 59)
    return -1;
  // Far from a change of the zone's offset (the same a day either side)
  // the time is shown once and mktime's own reading is the one.
  const std::time_t guessed = MktimeReading(local, -1);
  if (guessed != static_cast<std::time_t>(-1) && Same(LocalTimeOf(guessed), local) &&
      OffsetAt(guessed - kDaySeconds) == OffsetAt(guessed + kDaySeconds))
    return guessed;
  int64_t best = -1;
  int64_t lowest = -1, highest = -1;
  for (const std::time_t seconds : {guessed, MktimeReading(local, 0), MktimeReading(local, 1)}) {
    if (seconds == static_cast<std::time_t>(-1)) continue;
    if (Same(LocalTimeOf(seconds), local) && (best == -1 || seconds < best)) best = seconds;
    if (lowest == -1 || seconds < lowest) lowest = seconds;
    if (highest == -1 || seconds > highest) highest = seconds;
  }
  if (best != -1 || lowest == -1) return best;
  // A skipped time: the readings lie on both sides of the jump; the first
  // second at which the clock shows a later time is the jump itself.
  while (lowest < highest) {
    const int64_t middle = lowest + (highest - lowest) / 2;
    if (Earlier(LocalTimeOf(static_cast<std::time_t>(middle)), local))
      lowest = middle + 1;
    else
      highest = middle;
  }
  return lowest;
}

LocalTime CalendarSecondsToLocalTime(int64_t seconds) {
  return LocalTimeOf(static_cast<std::time_t>(seconds));
}

uint64_t MonotonicMs() {
  if (State().kind == ClockKind::Virtual) return State().elapsedMs;
  return SteadyMs();
}

uint32_t BiosTicks() {
  int ms = 0;
  const std::tm t = WallTime(&ms);
  // The ull factors keep this sum and the product below in 64 bits: 01:00:00 is 3,600,000 ms,
  // whose product with 1,193,180 passes 32 bits, and gives 65,543 ticks. The count starts again
  // from 0 at midnight.
  const uint64_t sinceMidnightMs =
      ((t.tm_hour * 60ull + t.tm_min) * 60ull + t.tm_sec) * 1000ull + ms;
  // The PC timer ticks 1,193,180 / 65,536 times a second.
  return static_cast<uint32_t>(sinceMidnightMs * 1193180ull / 65536ull / 1000ull);
}

CalendarDate Today() {
  int ms = 0;
  const std::tm t = WallTime(&ms);
  return CalendarDate{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_wday};
}

ClockTime Now() {
  int ms = 0;
  const std::tm t = WallTime(&ms);
  return ClockTime{t.tm_hour, t.tm_min, t.tm_sec, ms / 10};
}

int64_t CalendarSeconds() { return EpochMs() / 1000; }

void SleepMs(int ms) {
  if (ms <= 0) return;
  if (State().kind == ClockKind::Virtual) {
    State().elapsedMs += static_cast<uint64_t>(ms);
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void UseVirtualClock(int year, int month, int day, int hour, int minute, int second) {
  ClockState& s = State();
  s.startSeconds = LocalCalendarTime(year, month, day, hour, minute, second);
  s.elapsedMs = 0;
  s.kind = ClockKind::Virtual;
}

void AdvanceVirtualClock(uint64_t ms) { State().elapsedMs += ms; }

bool VirtualClockActive() { return State().kind == ClockKind::Virtual; }

void StartTestClock(int year, int month, int day, int hour, int minute, int second) {
  ClockState& s = State();
  s.startSeconds = LocalCalendarTime(year, month, day, hour, minute, second);
  s.testStart = std::chrono::steady_clock::now();
  s.kind = ClockKind::Test;
}

bool StartTestClockFromEnvironment(std::string* problem) {
  const char* value = std::getenv(kTestClockVariable);
  if (value == nullptr) return true;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  char end = 0;
  const bool read = std::sscanf(value, "%4d-%2d-%2d %2d:%2d:%2d%c", &year, &month, &day, &hour,
                                &minute, &second, &end) == 6;
  if (!read || year < 1900 || month < 1 || month > 12 || hour > 23 || minute > 59 || second > 59 ||
      LocalCalendarTime(year, month, day, hour, minute, second) == -1) {
    *problem =
        std::string(kTestClockVariable) + " is not a local time YYYY-MM-DD HH:MM:SS: " + value;
    return false;
  }
  StartTestClock(year, month, day, hour, minute, second);
  return true;
}

}  // namespace qv::platform
