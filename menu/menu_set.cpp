/*
 * Loads a menu file into a MenuSet and frees it again. LoadMenuFile empties the set, reads the
 * preamble, checks that the screen has enough lines, opens the two bars and then reads the menus
 * in file order, since a menu's place is known only once the one before it has been read.
 * Afterwards it picks the first menu and gathers the hot keys. When the file cannot be opened or
 * its preamble is bad, default bars are shown instead. The load settings and the operator level
 * hook are shared by the whole program, not kept in a set.
 */
#include "menu/menu_set.h"

#include "platform/display.h"

#include <string>
#include <utility>

#include "screen/colour_set.h"
#include "console/console.h"
#include "console/keyboard.h"
#include "console/video.h"
#include "util/sound.h"

namespace qv {

namespace {

int NoOperatorLevel() { return 0; }

// Where both bars stand when the file gives none.
void OpenDefaultBar(Window*& bar, int y) {
  WindowRecord record;
  record.x = 2;
  record.y = static_cast<int16_t>(y);
  record.width = 78;
  record.height = 3;
  record.attribute = kChooseBoxAttribute;
  record.frameAttribute = kChooseBoxAttribute;
  std::copy(kHelpBoxFrame.bytes, kHelpBoxFrame.bytes + 8, record.frame.begin());
  record.titlePosition = 1;
  if (MakeWindow(record, bar)) ShowWindow(Visibility::Shown, bar);
}

void OpenDefaultBars(MenuSet& set) {
  OpenDefaultBar(set.topBar, 2);
  OpenDefaultBar(set.bottomBar, 22);
}

void ReportTooFewLines(int needed) {
  ConsoleWrite("\r\n");
  ConsoleWrite("Unsupported Video Mode, Not Enough Lines Available.  Needs :");
  ConsoleWrite((std::to_string(needed) + "\r\n").c_str());
  Beep(BeepKind::Warning);
  ConsoleWrite("\r\n");
}

bool Inside(const StatusItem& item, int left, int top, int right, int bottom) {
  return item.column >= left && item.column <= right && item.row >= top && item.row <= bottom;
}

// Items that could never be seen where they stand are switched off: the
// date and data location are written inside the top and bottom bar, the
// time and key-lock status at screen positions the bars cover.
void CheckStatusItems(MenuSet& set) {
  // Column and row count from the bar's own canvas here, so the canvas size is the limit.
  auto relative = [](StatusItem& item, const Window* bar) {
    if (item.column == 0) return;
    if (bar == nullptr || item.column > bar->canvasWidth || item.row > bar->canvasHeight) item = {};
  };
  auto onScreen = [](StatusItem& item, const Window* bar) {
    if (item.column == 0) return;
    // Inside counts both ends, hence the - 1: a canvas starting at column 3 with width 76 ends at
    // column 78.
    if (bar == nullptr ||
        !Inside(item, bar->canvasX, bar->canvasY, bar->canvasX + bar->canvasWidth - 1,
                bar->canvasY + bar->canvasHeight - 1))
      item = {};
  };
  relative(set.status[kStatusDate], set.topBar);
  relative(set.status[kStatusDataLocation], set.bottomBar);
  onScreen(set.status[kStatusTime], set.topBar);
  onScreen(set.status[kStatusKeyLock], set.bottomBar);
}

void OpenBar(bool present, const WindowRecord& record, Window*& bar, int defaultRow) {
  if (!present || !MakeWindow(record, bar)) {
    OpenDefaultBar(bar, defaultRow);
    return;
  }
  ShowWindow(Visibility::Shown, bar);
}

// Reads one menu's items into menu (or past them when menu is null).
ReadStatus ReadItems(MenuSet& set, int count, bool skipHelp, Menu* menu) {
  for (int i = 0; i < count; ++i) {
    MenuItem item;
    ReadStatus status = ReadMenuItem(set.file, set.version, skipHelp, item.fields);
    if (status != ReadStatus::Ok) return status;
    // The items of an unwanted menu are still read, as that is what moves the file on to the next
    // menu header.
    if (menu == nullptr) continue;
    item.menu = menu->header.window.number;
    if (item.fields.hasHelp) {
      if (skipHelp) {
        // Only the place is kept; ShowItemHelp seeks there when the help is asked for.
        item.helpPosition = item.fields.helpPosition;
      } else if (!MakeWindow(item.fields.help, item.help)) {
        item.help = nullptr;  // a help window that cannot be made is no help
      }
      item.fields.help = WindowRecord{};
    }
    menu->items.push_back(std::move(item));
  }
  return ReadStatus::Ok;
}

// The menu holds plain pointers to its window and its items' help windows, so they are closed
// before the menu is destroyed.
void FreeMenu(std::unique_ptr<Menu>& menu) {
  if (!menu) return;
  if (menu->window != nullptr) CloseWindow(menu->window);
  for (MenuItem& item : menu->items)
    if (item.help != nullptr) CloseWindow(item.help);
  menu.reset();
}

MenuLoadResult ReadMenus(MenuSet& set, int firstMenu, int menuCount, bool skipHelp) {
  int loaded = 0;
  while (loaded < menuCount) {
    auto menu = std::make_unique<Menu>();
    ReadStatus status = ReadMenuHeader(set.file, menu->header);
    // The end of the file in place of a header is the normal end, even with fewer menus than asked
    // for.
    if (status == ReadStatus::End) return MenuLoadResult::Loaded;
    if (status != ReadStatus::Ok) return MenuLoadResult::Truncated;
    const int number = menu->header.window.number;
    // Skipped menus do not count towards menuCount. With firstMenu 10 and menuCount 2, a file
    // holding menus 1, 10, 5, 11 and 12 gives 10 and 11, and 12 is not read.
    const bool wanted = number >= firstMenu;
    status = ReadItems(set, menu->header.itemCount, skipHelp, wanted ? menu.get() : nullptr);
    if (!wanted) {
      if (status != ReadStatus::Ok) return MenuLoadResult::Truncated;
      continue;
    }
    if (menu->header.window.title.empty()) menu->header.window.titlePosition = 1;
    // When a number occurs twice the later menu wins; the earlier one goes through FreeMenu so
    // that its windows are closed.
    FreeMenu(set.menus[number]);
    set.menus[number] = std::move(menu);
    ++loaded;
    // A menu cut short keeps the items read in full; nothing after it is.
    if (status != ReadStatus::Ok) return MenuLoadResult::Truncated;
  }
  return MenuLoadResult::Loaded;
}

void CollectHotKeys(MenuSet& set) {
  for (int number = 1; number <= 255; ++number) {
    const Menu* menu = set.menus[number].get();
    if (menu == nullptr) continue;
    for (std::size_t i = 0; i < menu->items.size(); ++i) {
      const MenuItemRecord& fields = menu->items[i].fields;
      // Three blanks mean no key text. "I" items stay out even when showInactive makes them
      // usable.
      if (fields.kind == 'I' || fields.keyText == std::array<char, 3>{' ', ' ', ' '}) continue;
      set.hotKeys.push_back({number, static_cast<int>(i), fields.keyText});
      // Without the cast, characters from 0x80 up would be negative where char is signed, and the
      // index would fall outside the set.
      set.keySet.set(static_cast<uint8_t>(fields.keyText[0]));
    }
  }
}

void ChooseFirstMenu(MenuSet& set) {
  for (int number = 1; number <= 255; ++number) {
    if (!set.menus[number]) continue;
    set.currentMenu = number;
    set.currentItem = set.menus[number]->items.empty() ? -1 : 0;
    return;
  }
}

AccessLevelFunction operatorAccessLevelHook = NoOperatorLevel;

}  // namespace

// Returns the old hook so that the caller can put it back. Null is accepted and gives level 0.
AccessLevelFunction SetOperatorAccessLevelHook(AccessLevelFunction hook) {
  return std::exchange(operatorAccessLevelHook, hook);
}

int MenuOperatorLevel() { return operatorAccessLevelHook ? operatorAccessLevelHook() : 0; }

MenuLoadSettings& MenuSettings() {
  static MenuLoadSettings settings;
  return settings;
}

// Hot keys and the current position refer to menus by number and index, so they are cleared
// together with the menus. The file name, version and fill values keep their last contents.
void FreeMenuSet(MenuSet& set) {
  for (auto& menu : set.menus) FreeMenu(menu);
  if (set.topBar != nullptr) CloseWindow(set.topBar);
  if (set.bottomBar != nullptr) CloseWindow(set.bottomBar);
  set.file.Close();
  set.fileOpen = false;
  set.currentMenu = 0;
  set.currentItem = -1;
  set.autoOpenDepth = 0;
  set.hotKeys.clear();
  set.keySet.reset();
  set.status = {};
}

MenuLoadResult LoadMenuFile(MenuSet& set, const std::string& name, int firstMenu, int menuCount,
                            bool keepOpen) {
  WindowsInit();
  // Emptied first, so loading over an earlier file leaves none of its menus or windows, and a file
  // that is not found leaves a set without bars.
  FreeMenuSet(set);
  set.fileName = name;
  if (firstMenu <= 0) firstMenu = 1;
  if (menuCount <= 0) menuCount = 255;
  std::string found = FindProgramFile(name);
  if (found.empty()) return MenuLoadResult::NotFound;
  if (!set.file.Open(found) || set.file.Length() < 4) {
    set.file.Close();
    OpenDefaultBars(set);
    return MenuLoadResult::DefaultBars;
  }
  set.fileDate = 0;
  set.fileName = found;
  const MenuLoadSettings& settings = MenuSettings();
  set.keepOpen = settings.keepOpenOverride == 2 ? keepOpen : settings.keepOpenOverride != 0;
  set.fileOpen = true;

  MenuFilePreamble preamble;
  ReadStatus status = ReadMenuPreamble(set.file, preamble);
  set.version = preamble.version;
  set.screenLines = preamble.lines;
  // The line count comes before the bars, so even a preamble cut short
  // tells whether this screen can show the menus.
  int needed = EffectiveLines(preamble.lines);
  // No terminal has more lines than the screen can: a count beyond that is
  // a damaged file (or none of ours), not a request for a bigger screen.
  if (needed > platform::kMaxRows) status = ReadStatus::Truncated;
  // Only a preamble read in full gets this message; a line count beyond the screen's maximum
  // became Truncated above and ends with default bars.
  if (status == ReadStatus::Ok && Video().rows < needed) {
    ReportTooFewLines(needed);
    FreeMenuSet(set);
    return MenuLoadResult::TooFewLines;
  }
  if (status != ReadStatus::Ok) {
    // The default bars have to come after FreeMenuSet, which closes the set's bars.
    FreeMenuSet(set);
    OpenDefaultBars(set);
    return MenuLoadResult::Truncated;
  }
  set.fillCharacter = preamble.fillCharacter;
  set.fillAttribute = preamble.fillAttribute;
  set.status = preamble.status;
  OpenBar(preamble.hasTopBar, preamble.topBar, set.topBar, 2);
  OpenBar(preamble.hasBottomBar, preamble.bottomBar, set.bottomBar, 22);
  // Needs both bars open, because the items are judged against their canvases.
  CheckStatusItems(set);

  MenuLoadResult result =
      ReadMenus(set, firstMenu, menuCount, settings.helpOnDemand || set.keepOpen);
  if (!set.keepOpen) {
    set.file.Close();
    set.fileOpen = false;
  }
  // Done for a truncated file too, so that the menus read before the break can be used.
  ChooseFirstMenu(set);
  CollectHotKeys(set);
  return result;
}

}  // namespace qv
