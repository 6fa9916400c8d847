#include "entry/clock_hook.h"

#include <string>

#include "util/dates.h"
#include "console/keyboard.h"
#include "platform/clock.h"
#include "screen/window_file.h"

namespace qv {
namespace {

// TimeOfDayText's style without seconds ("hh:mm am").
constexpr int kTimeStyleHoursMinutes = 1;
constexpr uint64_t kClockLateMs = 5;

// Where the status items are written and what each shows now.
struct StatusClock {
  Window* statusWindow = nullptr;
  std::string shownDate;
  std::string shownTime;
  std::string shownLocks;
  // The items' texts change only with the clock's second, or its minute
  // when no seconds are shown: they are made again only then, or when the
  // items' styles change (making them reads the local time, at every key).
  // madeFor is that second or minute on the calendar scale, -1 before the
  // first.
  int64_t madeFor = -1;
  int madeDateOption = 0, madeTimeOption = 0;
  std::string date, time;
  uint64_t nextChangeMs = 0;
};
StatusClock statusClock;

// Writes text at a status item unless it is already shown there; the
// window's (or the screen's) own colours are kept.
void WriteItem(const StatusItem& item, const std::string& text, std::string& shown) {
  if (item.column == 0 || text == shown) return;
  shown = text;
  WriteText(text.c_str(), 0, item.column, item.row, statusClock.statusWindow);
}

}  // namespace

void SetStatusWindow(Window* window) {
  statusClock.statusWindow = window;
  statusClock.madeFor = -1;
  statusClock.shownDate.clear();
  statusClock.shownTime.clear();
  statusClock.shownLocks.clear();
}

Window* StatusWindow() { return statusClock.statusWindow; }

std::string DateItemText(int option) {
  const std::string today = TodayStoredDate();
  return option ? ListDateText(today) : LongDate(today);
}

namespace {

// When the time item next shows another text: the next second when it shows
// seconds, the next minute otherwise.  A few milliseconds late, never early.
uint64_t NextClockChange() {
  const StatusItem& item = ScreenStatusItems().time;
  const platform::ClockTime now = platform::Now();
  const uint64_t intoSecondMs = static_cast<uint64_t>(now.hundredths) * 10;
  const bool showsSeconds = item.option != kTimeStyleHoursMinutes;
  const uint64_t untilMs = showsSeconds
                               ? 1000 - intoSecondMs
                               : (60 - static_cast<uint64_t>(now.second)) * 1000 - intoSecondMs;
  return platform::MonotonicMs() + untilMs + kClockLateMs;
}

void MakeClockTexts(const StatusItems& items) {
  const bool seconds = items.time.column != 0 && items.time.option != kTimeStyleHoursMinutes;
  const int64_t period = platform::CalendarSeconds() / (seconds ? 1 : 60);
  if (period == statusClock.madeFor && items.date.option == statusClock.madeDateOption &&
      items.time.option == statusClock.madeTimeOption) {
    // Woken before the calendar clock moved on: wake again a little later.
    if (items.time.column != 0 && statusClock.nextChangeMs <= platform::MonotonicMs())
      statusClock.nextChangeMs = NextClockChange();
    return;
  }
  statusClock.madeFor = period;
  statusClock.madeDateOption = items.date.option;
  statusClock.madeTimeOption = items.time.option;
  if (items.date.column != 0) statusClock.date = DateItemText(items.date.option);
  if (items.time.column != 0) {
    statusClock.time = TimeOfDayText(items.time.option);
    statusClock.nextChangeMs = NextClockChange();
  }
}

}  // namespace

void UpdateClockItems() {
  const StatusItems& items = ScreenStatusItems();
  // The date moves on at midnight while the program waits; the time item's
  // wake-up at the minute brings the new day with it.
  MakeClockTexts(items);
  if (items.date.column != 0) WriteItem(items.date, statusClock.date, statusClock.shownDate);
  if (items.time.column != 0) WriteItem(items.time, statusClock.time, statusClock.shownTime);
  if (items.keyboard.column != 0) {
    char locks[16];
    KeyLockStatus(locks);
    WriteItem(items.keyboard, locks, statusClock.shownLocks);
  }
}

void ClockHook(int, int, Window*) { WaitForKeyKeepingClock(nullptr); }

bool WaitForKeyKeepingClock(bool (*interrupted)()) {
  for (;;) {
    if (interrupted != nullptr && interrupted()) return false;
    UpdateClockItems();
    if (ScreenStatusItems().time.column != 0) WakeNoLaterThan(statusClock.nextChangeMs);
    if (WaitForKeyOrWakeUp()) return true;
  }
}

}  // namespace qv
