// A loaded menu file: its bars, up to 255 menus with their items, and the
// file itself when it stays open so that item help windows are read from it
// only when asked for (byte layout in formats/menu_format.h).
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "formats/menu_format.h"
#include "screen/window.h"
#include "screen/window_file.h"

namespace qv {

struct MenuItem {
  MenuItemRecord fields;      // as read; fields.help is not used after loading
  int menu = 0;               // the owning menu's number
  Window* help = nullptr;     // the help window when loaded with the menu
  int64_t helpPosition = -1;  // else its record's place in the kept-open file
};

struct Menu {
  MenuRecord header;         // geometry, colours, frame, title; no items
  Window* window = nullptr;  // while shown
  int parent = 0;            // the menu it was opened from, 0 = none
  int highlighted = -1;      // index of the item last highlighted
  int remembered = 0;        // index of the item to come back to
  // The items as a ring: the item after the last is the first.
  std::vector<MenuItem> items;
  bool Horizontal() const { return header.horizontal; }
};

struct HotKeyEntry {
  int menu = 0;
  int item = 0;
  std::array<char, 3> key{};
};

struct MenuSet {
  std::string fileName;  // as given; replaced by the full path found
  Window* topBar = nullptr;
  Window* bottomBar = nullptr;
  std::array<std::unique_ptr<Menu>, 256> menus;  // slot n = menu n; 0 unused
  int currentMenu = 0;                           // 0 = none
  int currentItem = -1;                          // index into the current menu's items, -1 = none
  int autoOpenDepth = 0;
  std::vector<HotKeyEntry> hotKeys;  // items with a key text, in menu order
  std::bitset<256> keySet;           // first characters of those key texts
  bool keepOpen = false;
  FileSource file;
  bool fileOpen = false;
  uint16_t fileDate = 0;  // 0 while the platform layer offers no file dates
  int version = 1;
  uint8_t screenLines = 25;
  uint8_t fillCharacter = ' ';
  uint8_t fillAttribute = 0x0F;
  // data location, date, time, key-lock status (column 0 = off)
  std::array<StatusItem, 4> status{};

  Menu* Current() const { return currentMenu > 0 ? menus[currentMenu].get() : nullptr; }
};

// Set by the menus' start-up; the application does not change them.
struct MenuLoadSettings {
  int keepOpenOverride = 2;   // 2 = as the caller asks, 0 / 1 force it
  bool helpOnDemand = false;  // read help windows only when shown
  int levelLimit = 9;         // items with a higher second level are unusable
  bool showInactive = false;  // "I" items usable
  bool noWrap = false;        // the bar stops at a menu's ends
};
MenuLoadSettings& MenuSettings();

// The operator's access level (0..9).  The main loop's start-up installs
// the shared block's level; without it the level is 0.  Returns the hook it
// replaces.
using AccessLevelFunction = int (*)();
AccessLevelFunction SetOperatorAccessLevelHook(AccessLevelFunction hook);
// The level through the installed hook.
int MenuOperatorLevel();

enum class MenuLoadResult {
  Loaded,
  NotFound,     // nothing loaded
  DefaultBars,  // the file could not be opened or is shorter than 4 bytes
  TooFewLines,  // the screen has fewer lines than the menus need
  Truncated,    // the file ends inside a record: loaded up to there
};

// Loads the menus numbered from firstMenu (0 = 1) until menuCount menus
// (0 = 255) are loaded or the file ends.
MenuLoadResult LoadMenuFile(MenuSet& set, const std::string& name, int firstMenu, int menuCount,
                            bool keepOpen);
// Closes every window of the set, frees its menus and closes the file.
void FreeMenuSet(MenuSet& set);

}  // namespace qv
