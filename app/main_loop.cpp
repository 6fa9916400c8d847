#include "app/main_loop.h"

#include <cstring>
#include <string>
#include <utility>

#include "app/agenda.h"
#include "records/application_files.h"
#include "app/calendar_fields.h"
#include "app/delete_ops.h"
#include "app/global_block.h"
#include "records/keys.h"
#include "app/memos.h"
#include "app/navigation.h"
#include "records/program_paths.h"
#include "app/record_ops.h"
#include "app/record_state.h"
#include "app/reminders.h"
#include "app/sync_run.h"
#include "app/search.h"
#include "entry/calendar.h"
#include "entry/clock_hook.h"
#include "util/dates.h"
#include "entry/field_editor.h"
#include "entry/pictures.h"
#include "menu/menu_runner.h"
#include "platform/cp437.h"
#include "platform/process.h"
#include "console/keyboard.h"
#include "screen/message_box.h"
#include "console/video.h"
#include "screen/window.h"
#include "services/screen_saver.h"
#include "services/settings_block.h"
#include "util/sound.h"

namespace qv {

int CurrentScreen = 1;
int TopScreenWindow = 1;
int LastCommand = 0;
bool ScreenPainting = true;

namespace {

bool quitRequested = false;

ShowScreenFieldsFunction showScreenFieldsHook = nullptr;
ShowListRowsFunction showListRowsHook = nullptr;

constexpr int kScreenCount = 8;
constexpr int kScreensWithWindows = 7;
constexpr int kCommandSaverDelay = 12;
constexpr int kCommandFirstScreen = 101;
constexpr int kCommandLastScreen = 108;
constexpr int kCommandCategories = 116;

// The read-only files are looked for in the data directory first, then
// along the file search path.
const char* DataThenSearchPath() {
  static std::string list;
  list = DataPath() + ":" + FileSearchPath();
  return list.c_str();
}

int OperatorLevel() { return OperatorAccessLevel(); }

Window* ScreenWindow(int screen) {
  if (screen < 1 || screen > kScreensWithWindows) return nullptr;
  return ScreenWindows().windows[static_cast<std::size_t>(screen)];
}

bool OperatorMayUse(const MenuItem* item) {
  return item != nullptr && OperatorAccessLevel() >= item->fields.accessLevel;
}

void ShowCurrentMenu() {
  MenuSet& set = ApplicationMenus();
  if (set.currentMenu > 0) ShowMenu(set, set.currentMenu);
  HighlightItem(set);
}

void HideCurrentMenu() {
  Menu* menu = ApplicationMenus().Current();
  if (menu != nullptr) ShowWindow(Visibility::Hidden, menu->window);
}

void RunItem(MenuItem& item) {
  MenuSet& set = ApplicationMenus();
  switch (item.fields.kind) {
    case 'M': EnterSubmenu(set, ItemParameter(item)); break;
    case 'P': RunScreenCommand(ItemParameter(item)); break;
    case 'Q':
      if (AskQuit()) quitRequested = true;
      break;
    default: break;
  }
}

// A bar that stands on an item the operator may not use moves on to one
// that can be used (the bar passes over unusable items by itself).
void SkipProtectedItem() {
  MenuSet& set = ApplicationMenus();
  Menu* menu = set.Current();
  if (menu == nullptr || OperatorMayUse(CurrentItem(set))) return;
  if (menu->Horizontal())
    MoveBarSideways(set, SidewaysStep::Right);
  else
    MoveBarVertical(set, VerticalStep::Down);
}

// A left click on a menu item runs it as Enter does; other clicks and
// clicks elsewhere do nothing.
bool MainLoopClick(const MouseClick& click, uint8_t* key) {
  if (click.buttons != 1 || !MenuClick(ApplicationMenus(), click.column, click.row)) return false;
  *key = key::Enter;
  return true;
}

uint8_t WaitForMainKey() {
  // Only while the loop itself waits: a box it opens has its own clicks.
  const ClickHandlerScope clicks(MainLoopClick);
  HighlightItem(ApplicationMenus());
  WaitForKeyAtTheBar();
  return ReadKey();
}

void SwitchToScreen(int screen) {
  CurrentScreen = screen;
  ShowScreen(' ');
}

// What a read-only file that did not load is shown as, and the reason
// given on standard error as the program ends.
struct LoadFailure {
  const char* shown;
  const char* reason;
};

LoadFailure MenuLoadFailure(MenuLoadResult result) {
  switch (result) {
    case MenuLoadResult::NotFound: return {"*** No Files Found ***", "not found"};
    case MenuLoadResult::TooFewLines:
      return {"Unsupported Video Mode", "the terminal has too few lines"};
    default: return {"*** Damaged File ***", "not a menu file, or damaged"};
  }
}

LoadFailure WindowLoadFailure(WindowFileResult result) {
  switch (result) {
    case WindowFileResult::NotFound:
    case WindowFileResult::NotOpened: return {"*** No Files Found ***", "not found"};
    case WindowFileResult::WindowNotCreated: return {"NOT ENOUGH MEMORY", "not enough memory"};
    case WindowFileResult::TooFewLines:
      return {"Unsupported Video Mode", "the terminal has too few lines"};
    default: return {"*** Damaged File ***", "not a window file, or damaged"};
  }
}

void ReportLoadFailure(const LoadFailure& failure, const char* name, const std::string& path) {
  Alert((std::string(failure.shown) + " [" + name + "]").c_str());
  platform::NoteFailure("cannot load " + (path.empty() ? std::string(name) : path) + ": " +
                        failure.reason);
}

bool LoadScreens() {
  MenuSet& set = ApplicationMenus();
  MenuLoadResult menus = LoadMenuFile(set, kMenuFileName, 0, 0, true);
  // A file that loads without a single menu is none of ours.
  if (menus == MenuLoadResult::Loaded && set.currentMenu == 0) menus = MenuLoadResult::Truncated;
  if (menus != MenuLoadResult::Loaded) {
    const std::string path = set.fileName;
    FreeMenuSet(set);
    ReportLoadFailure(MenuLoadFailure(menus), kMenuFileName, path);
    return false;
  }
  ScreenWindows().path = kScreenWindowFileName;
  const WindowFileResult screens = LoadWindowFile(ScreenWindows());
  if (screens != WindowFileResult::Loaded) {
    ReportLoadFailure(WindowLoadFailure(screens), kScreenWindowFileName, ScreenWindows().path);
    FreeMenuSet(set);
    return false;
  }
  return true;
}

void PrepareScreens() {
  MenuSet& set = ApplicationMenus();
  Menu* menu = set.Current();
  if (menu != nullptr && menu->header.window.y == 25 && Video().rows > 25)
    MoveBarWithItsMenus(set, set.currentMenu, Video().rows);
  SetStatusWindow(ScreenWindows().mainWindow);
  ShowStatusItems();
  if (ScreenWindows().mainWindow != nullptr) ScreenWindows().mainWindow->visible = true;
  HelpWindows().path = kHelpWindowFileName;
  // The program runs without its help texts; the user learns why at the end.
  const WindowFileResult help = LoadWindowFile(HelpWindows());
  if (help != WindowFileResult::Loaded)
    platform::NoteWarning("help is not available: " + HelpWindows().path + ": " +
                          WindowLoadFailure(help).reason);
  RefreshScreen();
  CurrentScreen = TopScreenWindow = 1;
  ShowWindow(Visibility::Shown, ScreenWindow(1));
  if (AllFilesOpen()) FirstRecord();
  quitRequested = false;
  ShowCurrentMenu();
}

void ArrowKey(uint8_t key) {
  MenuSet& set = ApplicationMenus();
  Menu* menu = set.Current();
  if (menu != nullptr && !menu->Horizontal()) {
    MoveBarVertical(set, key == key::Down ? VerticalStep::Down : VerticalStep::Up);
    return;
  }
  // On the bar the arrows page through the records: the rows of a list
  // screen, the contacts elsewhere.
  const bool listScreen = CurrentScreen == 3 || CurrentScreen == 4 || CurrentScreen == 7;
  if (listScreen)
    RunScreenCommand(key == key::Down ? 1 : 2);
  else if (AllFilesOpen())
    NextOrPreviousContact(key == key::Down ? 'N' : 'P');
}

// The browsing commands, each remembering the contact it started from in
// MREC (the search commands only when the contact changed).
void RunBrowsingCommand(int command) {
  char before[kKeyBufferSize];
  CurrentContactNumber(before);
  switch (command) {
    case 1: NextOrPrevious('N'); break;
    case 2: NextOrPrevious('P'); break;
    case 3: SearchByKey(); break;
    case 4:
      if (BelongsToContact(CurrentScreen))
        FirstRecord();
      else
        Beep(BeepKind::Refused);
      break;
    case 5: LastRecord(); break;
    case 22: PreviousContact(); break;
    case kCommandAgenda: ShowAgenda(); break;
    default: SearchOnScreenCommand(command); break;
  }
  if (command < 23) {
    StoreIntoMrec(before);
    return;
  }
  char after[kKeyBufferSize];
  CurrentContactNumber(after);
  if (std::strcmp(before, after) != 0) StoreIntoMrec(before);
}

// Edit, add, copy and delete, and adding a history or scheduled item from
// any screen.
void RunRecordCommand(int command) {
  switch (command) {
    case 6: EditCommand(); break;
    case 7: AddCommand(); break;
    case 8: CopyCommand(); break;
    case 9: DeleteCommand(); break;
    case 20: AddHistoryItem(); break;
    case 21: AddScheduledItem(); break;
    default: break;
  }
}

}  // namespace

void SaveChangedSettings() {
  if (SaverDelay() == SettingsSaverDelay() && SettingsDisplayFlag() == 0) return;
  StoreSettings(0, SaverDelay());
  const std::string failure = SaveBlockToProgram(SettingsBlock(), kSettingsBlockLength);
  if (!failure.empty()) platform::NoteWarning(failure);
}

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

bool AskQuit() {
  char answer[256];
  Prompt(answer, 'C', kQuitQuestion, "Y", "U", "", nullptr, nullptr);
  return LastExitKey != key::Esc && answer[0] == 'Y';
}

void PaintScreen(int file, int screen) {
  if (!ScreenPainting || screen < 1 || screen > kScreensWithWindows) return;
  const int listFile = (screen == 3 || screen == 4 || screen == 7) ? screen : 0;
  for (int f = 1; f <= kScreensWithWindows; ++f) {
    if (f == listFile) {
      if (file <= listFile) RunShowListRows(f);
      if (listFile == 7) break;
      continue;
    }
    RunShowScreenFields(f, screen, 0);
  }
}

void ShowScreen(char direction) {
  ScreenPainting = true;
  int step = direction == '+' ? 1 : direction == '-' ? -1 : 0;
  const int start = CurrentScreen;
  // At most two passes over the screens: the search always ends.
  for (int guard = 0; guard < 2 * kScreenCount + 2; ++guard) {
    CurrentScreen += step;
    if (CurrentScreen < 1 || CurrentScreen > kScreenCount) {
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
  if (AllFilesOpen() && !BelongsToContact(CurrentScreen)) {
    ScreenPainting = false;
    FirstRecord();
    ScreenPainting = true;
  }
  WholeScreenRefresh = true;
  PaintScreen(CurrentScreen, TopScreenWindow);
  WholeScreenRefresh = false;
}

namespace {

// A data path longer than the room left on its line keeps its end, the part
// that names the directory: "..." stands for what is left out in front.
std::string FitFromTheRight(const std::string& text, const Window* line, int column) {
  const int width = line != nullptr ? line->canvasWidth : Video().columns;
  const int room = width - column + 1;
  if (room <= 3 || static_cast<int>(text.size()) <= room) return text;
  return "..." + text.substr(text.size() - static_cast<std::size_t>(room - 3));
}

}  // namespace

void ShowStatusItems() {
  const StatusItems& items = ScreenStatusItems();
  Window* main = ScreenWindows().mainWindow;
  if (items.date.column != 0) {
    const std::string text = DateItemText(items.date.option);
    WriteText(text.c_str(), 0, items.date.column, items.date.row, main);
  }
  if (items.dataLocation.column != 0) {
    // The path is UTF-8 (or any bytes); the screen shows CP437.
    std::string location = Utf8ToCp437(DataPath());
    if (location != "/") location += "/";
    location += "LS";
    WriteText(FitFromTheRight(location, main, items.dataLocation.column).c_str(), 0,
              items.dataLocation.column, items.dataLocation.row, main);
  }
}

void RunScreenCommand(int command) {
  if (command >= 1 && command <= 11) LastCommand = command;
  HideCurrentMenu();
  if (command == kCommandSaverDelay) {
    AskSaverDelay();
  } else if (command == kCommandReminderLead) {
    AskReminderLead();
  } else if (command == kCommandSync) {
    RunSyncFromMenu();
  } else if (command >= kCommandFirstScreen && command <= kCommandLastScreen) {
    SwitchToScreen(command - 100);
  } else if (command == kCommandCategories) {
    SwitchToScreen(kScreenCount);
  } else if (AllFilesOpen() &&
             ((command >= 1 && command <= 5) || (command >= 22 && command <= kCommandAgenda))) {
    RunBrowsingCommand(command);
  } else if (AllFilesOpen()) {
    RunRecordCommand(command);
  }
  ShowCurrentMenu();
}

void HandleMainKey(uint8_t key) {
  MenuSet& set = ApplicationMenus();
  MenuItem* item = CurrentItem(set);
  const bool extended = Keyboard().lastKeyExtended;
  if (!OperatorMayUse(item) && key != key::AltX && key != key::AltL && key != key::Esc)
    Alert(kProtectedText);
  if (!extended) {
    if (key == key::Enter) {
      if (OperatorMayUse(item)) RunItem(*item);
      return;
    }
    if (key == key::Esc) {
      if (!LeaveSubmenu(set) && AskQuit()) quitRequested = true;
      return;
    }
    if (FindHotKey(key, set)) {
      MenuItem* found = CurrentItem(set);
      if (found != nullptr) RunItem(*found);
    }
    return;
  }
  switch (key) {
    case key::AltX:
      if (AskQuit()) quitRequested = true;
      break;
    case key::AltV: RunScreenCommand(kCommandSaverDelay); break;
    case key::F1: ShowItemHelp(set); break;
    case key::F2: ShowCalendar(TodayDayNumber()); break;
    case key::F3:
      if (set.Current() != nullptr && set.Current()->Horizontal()) MemoKey();
      break;
    case key::Up:
    case key::Down: ArrowKey(key); break;
    case key::PgUp: RunScreenCommand(11); break;
    case key::PgDn: RunScreenCommand(10); break;
    case key::Left: MoveBarSideways(set, SidewaysStep::Left); break;
    case key::Right: MoveBarSideways(set, SidewaysStep::Right); break;
    case key::Ins: RunScreenCommand(7); break;
    case key::Del: RunScreenCommand(9); break;
    case kAgendaKey: RunScreenCommand(kCommandAgenda); break;
    default: break;
  }
}

ShowScreenFieldsFunction SetShowScreenFieldsHook(ShowScreenFieldsFunction hook) {
  return std::exchange(showScreenFieldsHook, hook);
}

ShowListRowsFunction SetShowListRowsHook(ShowListRowsFunction hook) {
  return std::exchange(showListRowsHook, hook);
}

bool ShowScreenFieldsInstalled() { return showScreenFieldsHook != nullptr; }

void RunShowScreenFields(int file, int screen, int rowOffset) {
  if (showScreenFieldsHook) showScreenFieldsHook(file, screen, rowOffset);
}

void RunShowListRows(int file) {
  if (showListRowsHook) showListRowsHook(file);
}

bool QuitRequested() { return quitRequested; }

void MainLoop() {
  Include(ExitKeys(), key::AltX);
  SetFileSearchPathHook(DataThenSearchPath);
  SetOperatorAccessLevelHook(OperatorLevel);
  SetCalendarAcceptsHook(CalendarAcceptsField);
  if (!LoadScreens()) {
    CloseAllWindows();
    return;
  }
  PrepareScreens();
  StartReminders();
  while (!quitRequested) {
    SkipProtectedItem();
    HandleMainKey(WaitForMainKey());
  }
  StopReminders();
  SaveChangedSettings();
  SetStatusWindow(nullptr);
  FreeMenuSet(ApplicationMenus());
  CloseWindowSet(HelpWindows());
  CloseWindowSet(ScreenWindows());
  CloseAllWindows();
}

}  // namespace qv
