/*
 * Holds the state the contact screens share and routes repainting to two installable functions. A
 * changed record file goes through PaintFile to PaintScreen, which walks the files in number order
 * and hands each to PaintFields or PaintRows. The menu and window sets are built on first access,
 * and later calls return the same objects.
 */
#include "app/screen_state.h"

#include <utility>

#include "menu/menu_runner.h"
#include "records/screen_layout.h"

namespace qv {

int CurrentScreen = 1;
int TopScreenWindow = 1;
int LastCommand = 0;
bool ScreenPainting = true;

namespace {

// The screens' view operations, one set for the program.
struct ScreenPainters {
  ScreenFieldsPainter showFields = nullptr;
  ListRowsPainter showListRows = nullptr;
};
ScreenPainters painters;

// The number indexes the vector directly, so slot 0 is never handed out, and an empty set yields
// null for any number.
Window* WindowOf(WindowSet& set, int number) {
  if (number < 1 || static_cast<std::size_t>(number) >= set.windows.size()) return nullptr;
  return set.windows[static_cast<std::size_t>(number)];
}

}  // namespace

MenuSet& ApplicationMenus() {
  static MenuSet set;
  return set;
}

WindowSet& ScreenWindows() {
  static WindowSet set;
  return set;
}

WindowSet& HelpWindows() {
  static WindowSet set;
  return set;
}

Window* ScreenWindow(int screen) {
  if (screen < 1 || screen > kScreenCount) return nullptr;
  return WindowOf(ScreenWindows(), screen);
}

Window* HelpWindow(int number) { return WindowOf(HelpWindows(), number); }

void ShowCurrentMenu() {
  MenuSet& set = ApplicationMenus();
  if (set.currentMenu > 0) ShowMenu(set, set.currentMenu);
  HighlightItem(set);
}

void HideCurrentMenu() {
  Menu* menu = ApplicationMenus().Current();
  if (menu != nullptr) ShowWindow(Visibility::Hidden, menu->window);
}

// Passing null uninstalls the painter; the returned one lets a caller restore it later.
ScreenFieldsPainter InstallScreenFieldsPainter(ScreenFieldsPainter showFields) {
  return std::exchange(painters.showFields, showFields);
}

ListRowsPainter InstallListRowsPainter(ListRowsPainter showListRows) {
  return std::exchange(painters.showListRows, showListRows);
}

bool ScreenFieldsPainterInstalled() { return painters.showFields != nullptr; }

bool ListRowsPainterInstalled() { return painters.showListRows != nullptr; }

void PaintFields(RecordFile& file, int screen, int rowOffset) {
  if (painters.showFields) painters.showFields(file.Number(), screen, rowOffset);
}

void PaintRows(RecordFile& file) {
  if (painters.showListRows) painters.showListRows(file);
}

// The file number matters only on a list screen. On screen 4, file 5 leaves the rows alone, while
// file 2 or 0 repaints them; the other files' fields are written in either case.
void PaintScreen(int file, int screen) {
  if (!ScreenPainting || screen < 1 || screen > kScreenCount) return;
  const int listFile = IsListScreen(screen) ? screen : 0;
  for (int f = 1; f <= kScreenCount; ++f) {
    if (f == listFile) {
      if (file <= listFile) PaintRows(FileOfScreen(f));
      if (listFile == 7) break;
      continue;
    }
    PaintFields(FileOfScreen(f), screen, 0);
  }
}

// Uses the topmost shown window, which can differ from CurrentScreen while a switch is under way.
void PaintFile(const RecordFile& file) { PaintScreen(file.Number(), TopScreenWindow); }

}  // namespace qv
