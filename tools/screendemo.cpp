// A look at the shipped screens and menus before the main loop exists: loads
// "CCUA.MEN", "LS.ZVW" and "LS.ZVH" from the program's folder, shows the
// contact screens over the main window with every field's place filled in,
// and runs the menu bar with its pull-downs.
//
// Keys: 1..7 or PgDn / PgUp switch screens; the menu keys as in the
// program (Left, Right, Up, Down, Enter, Esc, hot keys, F1 for the item's
// help); F2 shows the help of every field of the screen in turn; Alt-X or
// Quit ends.
#include <cstdio>
#include <string>

#include "util/dates.h"
#include "menu/menu_runner.h"
#include "menu/menu_set.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/process.h"
#include "console/keyboard.h"
#include "records/screen_layout.h"
#include "screen/window.h"
#include "screen/window_file.h"
#include "services/help.h"
#include "services/services_init.h"
#include "util/sound.h"
#include "util/utilities.h"
#include "util/version.h"

namespace {

std::string programFolder;
const char* ProgramFolder() { return programFolder.c_str(); }

qv::WindowSet screens;
qv::WindowSet helps;
qv::MenuSet menus;
int currentScreen = 1;

constexpr uint8_t kFieldAttribute = 0x70;

void WriteAt(qv::Window* window, int column, int row, const std::string& text, uint8_t attribute) {
  qv::WriteText(text.c_str(), attribute, column, row, window);
}

// Each field's place shows the field's name, cut or padded to its width.
void FillFields(int screen) {
  qv::Window* window = screens.windows[screen];
  auto show = [&](const qv::ScreenField& field, int row) {
    std::string text = field.field.Layout().name;
    text.resize(field.displayWidth, '.');
    WriteAt(window, field.column, row, text, screen == field.screen ? kFieldAttribute : 0x07);
  };
  for (const qv::ScreenField& field : qv::kScreenFields) {
    if (field.screen != screen) continue;
    int rows = field.memoRows > 0 ? field.memoRows : (qv::IsListScreen(screen) ? qv::kListRows : 1);
    for (int r = 0; r < rows; ++r) show(field, field.row + r);
  }
  if (screen > 1)
    for (const qv::ScreenField& field : qv::kContactHeaderFields) show(field, field.row);
  for (int marked = 1; marked <= qv::kScreenCount; ++marked)
    WriteAt(window, qv::ScreenMarkColumn(marked), qv::ScreenMarkRow(screen), "\xFB",
            marked == screen ? 0x87 : 0x07);
}

void ShowStatusItems() {
  const qv::StatusItems& status = qv::ScreenStatusItems();
  const qv::platform::CalendarDate today = qv::platform::Today();
  char stored[9];
  std::snprintf(stored, sizeof stored, "%02d%02d%04d", today.month, today.day, today.year);
  if (status.date.column != 0)
    WriteAt(screens.mainWindow, status.date.column, status.date.row, qv::LongDate(stored), 0);
  if (status.time.column != 0)
    WriteAt(screens.mainWindow, status.time.column, status.time.row,
            qv::TimeOfDayText(status.time.option), 0);
  if (status.dataLocation.column != 0)
    WriteAt(screens.mainWindow, status.dataLocation.column, status.dataLocation.row,
            programFolder + "/LS", 0);
}

void SwitchScreen(int screen) {
  if (screen < 1 || screen > qv::kScreenCount) {
    qv::Beep(qv::BeepKind::Refused);
    return;
  }
  currentScreen = screen;
  for (int k = 1; k <= qv::kScreenCount; ++k)
    qv::ShowWindow(k <= screen ? qv::Visibility::Shown : qv::Visibility::Hidden,
                   screens.windows[k]);
}

// F2: the help window of every field of the screen, one after another.
void ShowFieldHelps() {
  int last = 0;
  for (const qv::ScreenField& field : qv::kScreenFields) {
    if (field.screen != currentScreen || field.help == 0 || field.help == last) continue;
    last = field.help;
    qv::ShowHelp(helps.windows[field.help]);
  }
}

// What the program would do with the item; here only the screen switches
// and quitting act.
bool RunItem() {
  qv::MenuItem* item = qv::CurrentItem(menus);
  if (item == nullptr) return false;
  const int parameter = qv::ItemParameter(*item);
  switch (item->fields.kind) {
    case 'M': qv::EnterSubmenu(menus, parameter); return false;
    case 'Q': return true;
    case 'P':
      if (parameter >= 101 && parameter <= 107) SwitchScreen(parameter - 100);
      while (qv::LeaveSubmenu(menus)) {
      }
      return false;
    default: return false;
  }
}

bool HandleKey(uint8_t key) {
  qv::Menu* menu = menus.Current();
  const bool vertical = menu != nullptr && !menu->Horizontal();
  switch (key) {
    case qv::key::AltX: return true;
    case qv::key::Enter: return RunItem();
    case qv::key::Esc: return !qv::LeaveSubmenu(menus);
    case qv::key::F1: qv::ShowItemHelp(menus); return false;
    case qv::key::F2: ShowFieldHelps(); return false;
    case qv::key::Left: qv::MoveBarSideways(menus, qv::SidewaysStep::Left); return false;
    case qv::key::Right: qv::MoveBarSideways(menus, qv::SidewaysStep::Right); return false;
    case qv::key::Up:
    case qv::key::Down:
      if (vertical)
        qv::MoveBarVertical(menus,
                            key == qv::key::Down ? qv::VerticalStep::Down : qv::VerticalStep::Up);
      return false;
    case qv::key::PgDn: SwitchScreen(currentScreen + 1); return false;
    case qv::key::PgUp: SwitchScreen(currentScreen - 1); return false;
    default:
      if (key >= '1' && key <= '7' && !vertical) {
        SwitchScreen(key - '0');
        return false;
      }
      return qv::FindHotKey(key, menus) && RunItem();
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (qv::AnswerHelpOrVersion(
          argc, argv, "screendemo",
          "usage: screendemo\n"
          "The seven screens and the menus; 1..7 switch screens, Alt-X ends.\n"))
    return 0;
  qv::platform::SetArguments(argc, argv);
  qv::platform::InstallSignalHandlers();
  qv::platform::StartDisplay(qv::platform::BackendKind::Terminal);
  qv::UtilitiesInit();
  qv::WindowsInit();
  qv::ServicesInit();
  const std::string self = qv::platform::ProgramPath();
  programFolder = self.substr(0, self.rfind('/'));
  qv::SetFileSearchPathHook(ProgramFolder);

  qv::MenuLoadResult menuResult = qv::LoadMenuFile(menus, "CCUA.MEN", 0, 0, true);
  screens.path = "LS.ZVW";
  helps.path = "LS.ZVH";
  qv::WindowFileResult screenResult = qv::LoadWindowFile(screens);
  qv::WindowFileResult helpResult = qv::LoadWindowFile(helps);
  if (menuResult != qv::MenuLoadResult::Loaded || screenResult != qv::WindowFileResult::Loaded ||
      helpResult != qv::WindowFileResult::Loaded) {
    qv::platform::KeepFinalMessage(
        "screendemo: CCUA.MEN, LS.ZVW and LS.ZVH must lie beside the program\n");
    qv::CloseAllWindows();
    qv::platform::ShutdownDisplay();
    return 0;
  }
  for (int screen = 1; screen <= qv::kScreenCount; ++screen) FillFields(screen);
  ShowStatusItems();
  qv::ShowWindow(qv::Visibility::Shown, screens.mainWindow);
  SwitchScreen(1);
  qv::ShowMenu(menus, menus.currentMenu);
  for (bool quit = false; !quit;) {
    qv::HighlightItem(menus);
    quit = HandleKey(qv::ReadKey());
  }
  qv::FreeMenuSet(menus);
  qv::CloseAllWindows();
  qv::platform::ShutdownDisplay();
  return 0;
}
