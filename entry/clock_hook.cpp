#include "entry/clock_hook.h"

#include <string>

#include "util/dates.h"
#include "console/keyboard.h"
#include "screen/window_file.h"

namespace qv {
namespace {

Window* statusWindow = nullptr;
std::string shownTime;
std::string shownLocks;

// Writes text at a status item unless it is already shown there; the
// window's (or the screen's) own colours are kept.
void WriteItem(const StatusItem& item, const std::string& text, std::string& shown) {
  if (item.column == 0 || text == shown) return;
  shown = text;
  WriteText(text.c_str(), 0, item.column, item.row, statusWindow);
}

}  // namespace

void SetStatusWindow(Window* window) {
  statusWindow = window;
  shownTime.clear();
  shownLocks.clear();
}

Window* StatusWindow() { return statusWindow; }

void UpdateClockItems() {
  const StatusItems& items = ScreenStatusItems();
  if (items.time.column != 0) WriteItem(items.time, TimeOfDayText(items.time.option), shownTime);
  if (items.keyboard.column != 0) {
    char locks[16];
    KeyLockStatus(locks);
    WriteItem(items.keyboard, locks, shownLocks);
  }
}

void ClockHook(int, int, Window*) {
  for (;;) {
    UpdateClockItems();
    if (KeyPressed()) return;
  }
}

}  // namespace qv
