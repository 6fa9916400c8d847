#include "app/screen_switch.h"

#include "app/positioning.h"
#include "app/record_state.h"
#include "app/screen_state.h"
#include "util/sound.h"

namespace qv {

namespace {

// Screens 1 to 8, one per specified file; screen 8 (the categories list) has
// no window.
constexpr int kScreenNumbers = FileNumber(FileId::Categories);

}  // namespace

void ShowScreen(char direction) {
  ScreenPainting = true;
  int step = direction == '+' ? 1 : direction == '-' ? -1 : 0;
  const int start = CurrentScreen;
  // At most two passes over the screens: the search always ends.
  for (int guard = 0; guard < 2 * kScreenNumbers + 2; ++guard) {
    CurrentScreen += step;
    if (CurrentScreen < 1 || CurrentScreen > kScreenNumbers) {
      step = -step;
      CurrentScreen += step;
      Beep(BeepKind::Refused);
    }
    if (ScreenWindow(CurrentScreen) != nullptr || CurrentScreen == start) break;
  }
  if (ScreenWindow(CurrentScreen) == nullptr) return;
  const int target = CurrentScreen;
  if (target > TopScreenWindow) PaintScreen(CurrentScreen, TopScreenWindow);
  while (TopScreenWindow > target) ShowWindow(Visibility::Hidden, ScreenWindow(TopScreenWindow--));
  while (TopScreenWindow < target) ShowWindow(Visibility::Shown, ScreenWindow(++TopScreenWindow));
  // A screen whose record is not the contact's starts on the contact's
  // first record; the whole screen is painted just below.
  if (AllFilesOpen() && !BelongsToContact(ScreenFile())) {
    ScreenPainting = false;
    FirstRecord();
    ScreenPainting = true;
  }
  WholeScreenRefresh = true;
  PaintScreen(CurrentScreen, TopScreenWindow);
  WholeScreenRefresh = false;
}

void SwitchToScreen(int screen) {
  CurrentScreen = screen;
  ShowScreen(' ');
}

}  // namespace qv
