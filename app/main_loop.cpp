#include "app/main_loop.h"

#include <string>

#include "app/agenda.h"
#include "app/global_block.h"
#include "app/memos.h"
#include "app/navigation.h"
#include "app/positioning.h"
#include "app/reminders.h"
#include "app/screen_commands.h"
#include "app/screen_state.h"
#include "console/keyboard.h"
#include "console/video.h"
#include "entry/calendar.h"
#include "entry/clock_hook.h"
#include "entry/field_editor.h"
#include "menu/menu_runner.h"
#include "platform/cp437.h"
#include "platform/process.h"
#include "records/program_paths.h"
#include "records/screen_layout.h"
#include "screen/message_box.h"
#include "screen/window.h"
#include "services/screen_saver.h"
#include "services/settings_block.h"
#include "util/dates.h"

namespace qv {

namespace {

bool quitRequested = false;

// The read-only files are looked for in the data directory first, then
// along the file search path.
const char* DataThenSearchPath() {
  // Static, so the returned pointer outlives the call; the next call rebuilds the text and ends
  // the use of the earlier pointer.
  static std::string list;
  list = DataPath() + ":" + FileSearchPath();
  return list.c_str();
}

int OperatorLevel() { return OperatorAccessLevel(); }

// No item at all counts as not usable, which spares the callers a null test of their own.
bool OperatorMayUse(const MenuItem* item) {
  return item != nullptr && OperatorAccessLevel() >= item->fields.accessLevel;
}

void RunItem(MenuItem& item) {
  MenuSet& set = ApplicationMenus();
  switch (item.fields.kind) {
    case 'M': EnterSubmenu(set, ItemParameter(item)); break;
    case 'P': RunScreenCommand(static_cast<ScreenCommand>(ItemParameter(item))); break;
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
  // The button is tested first, so other buttons never reach MenuClick. The Enter handed back acts
  // on the current item, so the bar has to stand on the clicked item by then.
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
    // Also covers Truncated, the result LoadScreens assigns to a file that loads without a menu.
    default: return {"*** Damaged File ***", "not a menu file, or damaged"};
  }
}

// Serves the help file too, where PrepareScreens uses the reason alone.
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
    // Copied before the set is freed, so the message does not depend on what FreeMenuSet leaves in
    // it.
    const std::string path = set.fileName;
    FreeMenuSet(set);
    ReportLoadFailure(MenuLoadFailure(menus), kMenuFileName, path);
    return false;
  }
  ScreenWindows().path = kScreenWindowFileName;
  const WindowFileResult screens = LoadWindowFile(ScreenWindows());
  if (screens != WindowFileResult::Loaded) {
    ReportLoadFailure(WindowLoadFailure(screens), kScreenWindowFileName, ScreenWindows().path);
    // The menus were loaded first and have to go when the windows fail, because MainLoop returns
    // without freeing them.
    FreeMenuSet(set);
    return false;
  }
  return true;
}

void PrepareScreens() {
  MenuSet& set = ApplicationMenus();
  Menu* menu = set.Current();
  // A menu bar laid out for row 25 moves to the bottom line of a taller terminal: with 40 rows it
  // goes to row 40. Bars placed elsewhere stay where they are.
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
  // Both numbers have to agree with the one window shown next, since ShowScreen works from them.
  CurrentScreen = TopScreenWindow = 1;
  ShowWindow(Visibility::Shown, ScreenWindow(1));
  // With a file missing the program still starts; RunScreenCommand then ignores the commands that
  // need records.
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
  if (IsListScreen(CurrentScreen))
    RunScreenCommand(key == key::Down ? ScreenCommand::NextRecord : ScreenCommand::PreviousRecord);
  else if (AllFilesOpen())
    NextOrPreviousContact(key == key::Down ? 'N' : 'P');
}

}  // namespace

void SaveChangedSettings() {
  // Nothing is written unless the delay differs from the stored one or the display flag is set;
  // storing puts that flag back to 0. A failed save becomes a warning and does not hold up the
  // exit.
  if (SaverDelay() == SettingsSaverDelay() && SettingsDisplayFlag() == 0) return;
  StoreSettings(0, SaverDelay());
  const std::string failure = SaveBlockToProgram(SettingsBlock(), kSettingsBlockLength);
  if (!failure.empty()) platform::NoteWarning(failure);
}

bool AskQuit() {
  char answer[256];
  Prompt(answer, 'C', kQuitQuestion, "Y", "U", "", nullptr, nullptr);
  // Esc means no, whatever the answer buffer holds.
  return LastExitKey != key::Esc && answer[0] == 'Y';
}

namespace {

// A data path longer than the room left on its line keeps its end, the part
// that names the directory: "..." stands for what is left out in front.
std::string FitFromTheRight(const std::string& text, const Window* line, int column) {
  // Columns count from 1, so a text at column 60 of an 80-column line has 80 - 60 + 1 = 21 places.
  // A path of 30 characters then shows "..." and its last 18. With room for three or fewer the
  // text is returned uncut.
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
    case key::AltV: RunScreenCommand(ScreenCommand::SaverDelay); break;
    case key::F1: ShowItemHelp(set); break;
    case key::F2: ShowCalendar(TodayDayNumber()); break;
    case key::F4:
      if (set.Current() != nullptr && set.Current()->Horizontal())
        RunScreenCommand(ScreenCommand::KeptProperties);
      break;
    case key::F3:
      if (set.Current() != nullptr && set.Current()->Horizontal()) MemoKey();
      break;
    case key::Up:
    case key::Down: ArrowKey(key); break;
    case key::PgUp: RunScreenCommand(ScreenCommand::PageUp); break;
    case key::PgDn: RunScreenCommand(ScreenCommand::PageDown); break;
    case key::Left: MoveBarSideways(set, SidewaysStep::Left); break;
    case key::Right: MoveBarSideways(set, SidewaysStep::Right); break;
    case key::Ins: RunScreenCommand(ScreenCommand::Add); break;
    case key::Del: RunScreenCommand(ScreenCommand::Delete); break;
    case kAgendaKey: RunScreenCommand(ScreenCommand::Agenda); break;
    default: break;
  }
}

bool QuitRequested() { return quitRequested; }

void MainLoop() {
  Include(ExitKeys(), key::AltX);
  SetFileSearchPathHook(DataThenSearchPath);
  SetOperatorAccessLevelHook(OperatorLevel);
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
