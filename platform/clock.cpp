/*
 * Reads time from the system clocks, or from a virtual clock that moves only when told to. The
 * readers and SleepMs test the active flag of one shared state, so UseVirtualClock switches them
 * all together. BiosTicks, Today and Now take their fields from WallTime, while MonotonicMs and
 * CalendarSeconds go to their source directly. Virtual time grows through SleepMs and
 * AdvanceVirtualClock.
 */
#include "platform/clock.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace qv::platform {
namespace {

struct VirtualClock {
  bool active = false;
  std::time_t startSeconds = 0;  // wall time at the start, as UTC fields
  uint64_t elapsedMs = 0;
};

VirtualClock& Virtual() {
  static VirtualClock clock;
  return clock;
}

// Broken-down local time and milliseconds within the second.
std::tm WallTime(int* milliseconds) {
  std::tm fields{};
  if (Virtual().active) {
    const uint64_t ms = Virtual().elapsedMs;
    const std::time_t seconds = Virtual().startSeconds + static_cast<std::time_t>(ms / 1000);
    // The start was built with timegm, so gmtime_r gives back the same date and hour whatever the
    // machine's time zone.
    gmtime_r(&seconds, &fields);
    *milliseconds = static_cast<int>(ms % 1000);
    return fields;
  }
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  localtime_r(&seconds, &fields);
  const auto sinceEpoch = now.time_since_epoch();
  *milliseconds = static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count() % 1000);
  return fields;
}

}  // namespace

uint64_t MonotonicMs() {
  if (Virtual().active) return Virtual().elapsedMs;
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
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

int64_t CalendarSeconds() {
  if (Virtual().active)
    return static_cast<int64_t>(Virtual().startSeconds) +
           static_cast<int64_t>(Virtual().elapsedMs / 1000);
  return static_cast<int64_t>(std::time(nullptr));
}

void SleepMs(int ms) {
  // Also keeps a negative value from becoming a huge unsigned step in the cast below.
  if (ms <= 0) return;
  if (Virtual().active) {
    Virtual().elapsedMs += static_cast<uint64_t>(ms);
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void UseVirtualClock(int year, int month, int day, int hour, int minute, int second) {
  std::tm fields{};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  Virtual().startSeconds = timegm(&fields);
  // Puts MonotonicMs back to 0 and drops time added before this call.
  Virtual().elapsedMs = 0;
  Virtual().active = true;
}

void AdvanceVirtualClock(uint64_t ms) { Virtual().elapsedMs += ms; }

bool VirtualClockActive() { return Virtual().active; }

}  // namespace qv::platform
