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

}  // namespace

uint64_t MonotonicMs() {
  if (State().kind == ClockKind::Virtual) return State().elapsedMs;
  return SteadyMs();
}

uint32_t BiosTicks() {
  int ms = 0;
  const std::tm t = WallTime(&ms);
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
