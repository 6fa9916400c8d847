/*
 * Shows the menus of a set as windows and moves a highlight bar through them. The state lives in
 * the MenuSet: currentMenu and currentItem say where the bar stands, and each Menu keeps its
 * window, the parent it was opened from and the item to come back to. Moves go through
 * MakeCurrent, which changes this state without drawing, so HighlightItem has to follow before the
 * screen agrees. ShowMenu likewise writes the items in their normal colours only. FindHotKey,
 * SelectMenu and MenuClick do their own highlighting, while MoveBarVertical and LeaveSubmenu leave
 * it to the caller.
 */
#include "menu/menu_runner.h"

#include <algorithm>
#include <vector>

#include "console/keyboard.h"
#include "console/video.h"
#include "services/help.h"

namespace qv {

namespace {

constexpr char kBarSubmenuMark = 0x19;       // ↓
constexpr char kVerticalSubmenuMark = 0x10;  // ►

// Menu numbers run from 1 to 255. Anything else gives null, including parent 0 and the -1 that
// ItemParameter returns for bad text, so callers can pass either without checking it.
Menu* MenuAt(MenuSet& set, int n) { return n >= 1 && n <= 255 ? set.menus[n].get() : nullptr; }

// Turns a remembered index into a usable one: out of range becomes 0, and an empty menu gives -1,
// the value for no current item.
int ValidItem(const Menu& menu, int index) {
  if (menu.items.empty()) return -1;
  return index >= 0 && index < static_cast<int>(menu.items.size()) ? index : 0;
}

void WriteLabel(const Menu& menu, const MenuItem& item, uint8_t attribute,
                uint8_t hotKeyAttribute) {
  std::string label = ItemLabel(menu, item);
  const int x = item.fields.column - 1;
  const int y = item.fields.row;
  WriteText(AsPlainCodedText(label).c_str(), attribute, x, y, menu.window);
  const std::string& text = item.fields.text;
  const int position = item.fields.hotKeyPosition;
  if (hotKeyAttribute == 0 || position < 1 || position > static_cast<int>(text.size())) return;
  // The label starts with a blank at x, so the letter at position 1 stands at x + 1. For an item
  // in column 2 the blank is at 1 and the first letter at 2.
  WriteText(AsPlainCodedText(std::string(1, text[position - 1])).c_str(), hotKeyAttribute,
            x + position, y, menu.window);
}

void WriteNormal(const Menu& menu, const MenuItem& item) {
  if (ItemUsable(item))
    WriteLabel(menu, item, menu.header.itemAttribute, menu.header.hotKeyAttribute);
  else
    WriteLabel(menu, item, menu.header.inactiveAttribute, 0);
}

// One step around the ring; with the no-wrap switch the ends stop it.
bool StepIndex(const Menu& menu, int& index, bool forward) {
  const int count = static_cast<int>(menu.items.size());
  const bool wraps = forward ? index >= count - 1 : index <= 0;
  if (wraps && MenuSettings().noWrap) return false;
  index = forward ? (index + 1) % count : (index - 1 + count) % count;
  return true;
}

// The next usable item in the direction; the start itself when there is
// none (the bar comes back to where it was).
int NextUsable(const Menu& menu, int from, bool forward) {
  // With no current item, forward starts before the first item, so the first step gives 0;
  // backward starts at 0, so the first step wraps to the last item.
  int index = from < 0 ? (forward ? -1 : 0) : from;
  // As many steps as there are items bring the search back to its start, so a menu without usable
  // items still ends the loop.
  for (std::size_t steps = 0; steps < menu.items.size(); ++steps) {
    if (!StepIndex(menu, index, forward)) return from;
    if (ItemUsable(menu.items[index])) return index;
  }
  return from;
}

// Sets the bar's place and the menu's remembered item together, so that reopening the menu finds
// the same item. An item of -1 is remembered as 0.
void MakeCurrent(MenuSet& set, int menu, int item) {
  set.currentMenu = menu;
  set.currentItem = item;
  if (Menu* current = MenuAt(set, menu)) current->remembered = std::max(item, 0);
}

bool LeadsTo(const MenuItem& item, int menu) {
  return item.fields.kind == 'M' && ItemParameter(item) == menu;
}

// The menu holding an "M" item that opens menu n, with that item; 0 when
// no menu leads to it.
int FindOpener(MenuSet& set, int n, int& itemIndex) {
  for (int number = 1; number <= 255; ++number) {
    const Menu* menu = MenuAt(set, number);
    if (menu == nullptr) continue;
    for (std::size_t i = 0; i < menu->items.size(); ++i)
      if (LeadsTo(menu->items[i], n)) {
        itemIndex = static_cast<int>(i);
        return number;
      }
  }
  return 0;
}

// Menu n and the menus above it, n first.
std::vector<int> ChainUpwards(MenuSet& set, int n) {
  std::vector<int> chain{n};
  auto inChain = [&](int m) { return std::find(chain.begin(), chain.end(), m) != chain.end(); };
  for (Menu* menu = MenuAt(set, n); menu != nullptr;) {
    int next = menu->parent;
    // Only a menu that is neither shown nor linked is looked up by its opener. A shown menu with
    // parent 0 is the top of its chain.
    if (menu->window == nullptr && next == 0) {
      int itemIndex = 0;
      next = FindOpener(set, chain.back(), itemIndex);
      // Menus may open each other in a circle. Stopping here ends the walk before the link that
      // would close the circle is recorded.
      if (next == 0 || inChain(next)) break;
      menu->parent = next;
      MenuAt(set, next)->remembered = itemIndex;
    }
    if (next == 0 || inChain(next)) break;
    chain.push_back(next);
    menu = MenuAt(set, next);
  }
  return chain;
}

}  // namespace

bool ItemUsable(const MenuItem& item) {
  const MenuLoadSettings& settings = MenuSettings();
  int level = MenuOperatorLevel();
  return level >= item.fields.accessLevel && item.fields.secondLevel <= settings.levelLimit &&
         (item.fields.kind != 'I' || settings.showInactive);
}

MenuItem* CurrentItem(MenuSet& set) {
  Menu* menu = set.Current();
  if (menu == nullptr || set.currentItem < 0 ||
      set.currentItem >= static_cast<int>(menu->items.size()))
    return nullptr;
  return &menu->items[set.currentItem];
}

std::string ItemLabel(const Menu& menu, const MenuItem& item) {
  std::string label = " " + item.fields.text;
  if (menu.Horizontal()) {
    label += ' ';
  } else if (label.size() < menu.header.window.width) {
    label.resize(menu.header.window.width, ' ');
  }
  if (item.fields.kind == 'M' || item.fields.kind == 'J')
    label.back() = menu.Horizontal() ? kBarSubmenuMark : kVerticalSubmenuMark;
  return label;
}

void ShowMenu(MenuSet& set, int n) {
  Menu* menu = MenuAt(set, n);
  if (menu == nullptr) return;
  if (menu->window != nullptr) {
    RaiseWindow(menu->window);
    ShowWindow(Visibility::Shown, menu->window);
    return;
  }
  const WindowRecord& shape = menu->header.window;
  const uint8_t* frame = shape.frame[kTopEdge] != 0 ? shape.frame.data() : nullptr;
  if (OpenWindow(static_cast<uint8_t>(n), shape.x, shape.y, shape.width, shape.height,
                 shape.attribute, shape.frameAttribute, shape.shadowAttribute, frame,
                 shape.titlePosition % 12, shape.title.c_str()) == 0)
    return;
  // The window just opened is the top one, so its pointer has to be fetched before another window
  // opens. It holds no bar yet, hence -1; an old index would make HighlightItem redraw an item
  // highlighted in an earlier showing.
  menu->window = TopWindow();
  menu->highlighted = -1;
  for (const MenuItem& item : menu->items) WriteNormal(*menu, item);
  ShowWindow(Visibility::Shown, menu->window);
}

void HideMenu(MenuSet& set, int n) {
  Menu* menu = MenuAt(set, n);
  if (menu != nullptr && menu->window != nullptr) CloseWindow(menu->window);
}

void HighlightItem(MenuSet& set) {
  Menu* menu = set.Current();
  MenuItem* item = CurrentItem(set);
  if (menu == nullptr || item == nullptr || menu->window == nullptr) return;
  if (menu->highlighted >= 0 && menu->highlighted < static_cast<int>(menu->items.size()) &&
      menu->highlighted != set.currentItem)
    WriteNormal(*menu, menu->items[menu->highlighted]);
  const uint8_t highlight = menu->header.highlightAttribute;
  // The letter keeps its own foreground and takes the bar's background: 0x7C with highlight 0x1F
  // gives 0x1C. An "I" item gets 0, which WriteLabel reads as no separate letter colour.
  const uint8_t hotKey =
      item->fields.kind == 'I'
          ? 0
          : static_cast<uint8_t>((menu->header.hotKeyAttribute & 0x0F) | (highlight & 0xF0));
  WriteLabel(*menu, *item, highlight, hotKey);
  menu->highlighted = set.currentItem;
}

void MoveBarVertical(MenuSet& set, VerticalStep direction) {
  Menu* menu = set.Current();
  if (menu == nullptr || menu->Horizontal() || menu->items.empty()) return;
  MakeCurrent(set, set.currentMenu,
              NextUsable(*menu, set.currentItem, direction == VerticalStep::Down));
}

// From a pull-down this closes it, returns to the bar, adds one to autoOpenDepth and calls itself
// once for the bar, where opening the next pull-down takes the one off again. If the next bar item
// is no submenu, the depth stays raised and a later step onto an "M" item opens its menu.
void MoveBarSideways(MenuSet& set, SidewaysStep direction) {
  Menu* menu = set.Current();
  if (menu == nullptr || menu->items.empty()) return;
  const bool forward = direction == SidewaysStep::Right;
  if (menu->Horizontal()) {
    MakeCurrent(set, set.currentMenu, NextUsable(*menu, set.currentItem, forward));
    MenuItem* item = CurrentItem(set);
    if (set.autoOpenDepth <= 0 || item == nullptr || item->fields.kind != 'M') return;
    const int n = ItemParameter(*item);
    Menu* submenu = MenuAt(set, n);
    if (submenu == nullptr || submenu->Horizontal() || submenu->items.empty()) return;
    if (submenu->window != nullptr) {
      SelectMenu(set, n);
      return;
    }
    // The bar's item has to be painted while the bar is still the current menu, because
    // MakeCurrent below moves on to the submenu.
    HighlightItem(set);
    submenu->parent = set.currentMenu;
    MakeCurrent(set, n, ValidItem(*submenu, submenu->remembered));
    ShowMenu(set, n);
    --set.autoOpenDepth;
    return;
  }
  Menu* parent = MenuAt(set, menu->parent);
  if (parent == nullptr || !parent->Horizontal() || parent->items.empty()) return;
  int probe = ValidItem(*parent, parent->remembered);
  // The step is tried on a copy of the index: without wrapping, a pull-down at the end of the bar
  // stays open instead of closing with no neighbour to go to.
  if (MenuSettings().noWrap && !StepIndex(*parent, probe, forward)) return;
  HideMenu(set, set.currentMenu);
  menu->remembered = std::max(set.currentItem, 0);
  MakeCurrent(set, menu->parent, ValidItem(*parent, parent->remembered));
  ++set.autoOpenDepth;
  MoveBarSideways(set, direction);
}

bool FindHotKey(uint8_t key, MenuSet& set) {
  Menu* menu = set.Current();
  if (menu == nullptr || menu->items.empty()) return false;
  const int count = static_cast<int>(menu->items.size());
  const uint8_t wanted = UpperChar(key);
  int first = -1, matches = 0;
  for (int step = 1; step <= count; ++step) {
    // The search starts after the current item and reaches that item last, so repeated presses go
    // round the items sharing a letter. With S on items 1 and 4, the bar goes from 1 to 4 and then
    // back to 1.
    const int index = ((set.currentItem + step) % count + count) % count;
    const MenuItem& item = menu->items[index];
    const std::string& text = item.fields.text;
    const int position = item.fields.hotKeyPosition;
    if (!ItemUsable(item) || text.empty() || position < 1 ||
        position > static_cast<int>(text.size()))
      continue;
    if (UpperChar(static_cast<uint8_t>(text[position - 1])) != wanted) continue;
    if (first < 0) first = index;
    ++matches;
  }
  if (first < 0) return false;
  MakeCurrent(set, set.currentMenu, first);
  HighlightItem(set);
  // Matches are counted over the whole menu. A shared letter moves the bar but returns false, so
  // the caller can tell a definite choice from a mere step.
  return matches == 1;
}

void SelectMenu(MenuSet& set, int n) {
  if (MenuAt(set, n) == nullptr) return;
  // The chain is built before anything is hidden, since ChainUpwards takes a shown menu without a
  // parent as the top.
  std::vector<int> chain = ChainUpwards(set, n);
  for (int number = 1; number <= 255; ++number) HideMenu(set, number);
  // Goes from the top menu down, so that each submenu opens after its parent and n is left as the
  // current menu.
  for (int at = static_cast<int>(chain.size()) - 1; at >= 0; --at) {
    const int number = chain[at];
    Menu* menu = MenuAt(set, number);
    ShowMenu(set, number);
    int item = ValidItem(*menu, menu->remembered);
    if (at > 0 && item >= 0 && !LeadsTo(menu->items[item], chain[at - 1])) {
      // Round the ring from the remembered item to the first that leads down.
      const int count = static_cast<int>(menu->items.size());
      for (int step = 1; step < count; ++step) {
        const int next = (item + step) % count;
        if (LeadsTo(menu->items[next], chain[at - 1])) {
          item = next;
          break;
        }
      }
    }
    if (at > 0) MenuAt(set, chain[at - 1])->parent = number;
    MakeCurrent(set, number, item);
    HighlightItem(set);
  }
}

void ShowItemHelp(MenuSet& set) {
  MenuItem* item = CurrentItem(set);
  if (item != nullptr && item->help != nullptr) {
    ShowHelp(item->help);
    return;
  }
  // Without a preloaded window the record is read from the open file. The window made here is
  // closed again after showing, whereas item->help stays with the item.
  if (item != nullptr && item->helpPosition >= 0 && set.fileOpen &&
      set.file.Seek(item->helpPosition)) {
    Window* help = nullptr;
    if (LoadWindow(set.file, help) == WindowFileResult::Loaded) {
      ShowHelp(help);
      CloseWindow(help);
      return;
    }
  }
  ShowHelp(nullptr);
}

void EnterSubmenu(MenuSet& set, int n) {
  Menu* submenu = MenuAt(set, n);
  if (submenu == nullptr || submenu->items.empty()) return;
  if (submenu->window != nullptr) {
    SelectMenu(set, n);
  } else {
    if (Menu* current = set.Current()) current->remembered = std::max(set.currentItem, 0);
    submenu->parent = set.currentMenu;
    MakeCurrent(set, n, ValidItem(*submenu, submenu->remembered));
    ShowMenu(set, n);
  }
  // Drops any opening still pending from a sideways move, so the next step along a bar opens
  // nothing by itself.
  set.autoOpenDepth = 0;
}

void MoveBarWithItsMenus(MenuSet& set, int n, int row) {
  Menu* bar = MenuAt(set, n);
  if (bar == nullptr || bar->window != nullptr) return;
  // Only the stored rows change, so the move shows when the menus are next opened. A bar going
  // from row 2 to row 22 takes a pull-down from row 4 to row 24.
  const int shift = row - bar->header.window.y;
  if (shift == 0) return;
  // The menus reached from the bar, each moved once, however they link.
  std::vector<int> moved{n};
  // Walks by index because the list grows inside the loop, and push_back may move its elements.
  for (std::size_t at = 0; at < moved.size(); ++at) {
    Menu* menu = MenuAt(set, moved[at]);
    menu->header.window.y = static_cast<int16_t>(menu->header.window.y + shift);
    for (const MenuItem& item : menu->items) {
      const int next = item.fields.kind == 'M' ? ItemParameter(item) : -1;
      Menu* submenu = MenuAt(set, next);
      if (submenu != nullptr && submenu->window == nullptr &&
          std::find(moved.begin(), moved.end(), next) == moved.end())
        moved.push_back(next);
    }
  }
}

bool LeaveSubmenu(MenuSet& set) {
  Menu* menu = set.Current();
  Menu* parent = menu != nullptr ? MenuAt(set, menu->parent) : nullptr;
  if (parent == nullptr) return false;
  HideMenu(set, set.currentMenu);
  menu->remembered = std::max(set.currentItem, 0);
  const int parentNumber = menu->parent;
  MakeCurrent(set, parentNumber, ValidItem(*parent, parent->remembered));
  if (parent->window == nullptr) ShowMenu(set, parentNumber);
  return true;
}

bool MenuClick(MenuSet& set, int column, int row) {
  // The menus on screen, from the current one up through its parents, so
  // that a pull-down is looked at before the bar under it.
  std::vector<int> seen;
  // The list of menus seen ends the walk if the parent links form a circle.
  for (int n = set.currentMenu; n != 0 && std::find(seen.begin(), seen.end(), n) == seen.end();) {
    seen.push_back(n);
    Menu* menu = MenuAt(set, n);
    if (menu == nullptr || menu->window == nullptr || !menu->window->visible) break;
    const Window& window = *menu->window;
    for (std::size_t i = 0; i < menu->items.size(); ++i) {
      const MenuItem& item = menu->items[i];
      // The label starts one column left of the item's column.
      const int left = window.canvasX + item.fields.column - 2;
      const int width = static_cast<int>(ItemLabel(*menu, item).size());
      if (row != window.canvasY + item.fields.row - 1 || column < left || column >= left + width)
        continue;
      // Refused before any menu is closed, so a click on an unusable item changes nothing.
      if (!ItemUsable(item)) return false;
      // Each call closes one menu and makes its parent current, following the same links the
      // search took up to n.
      while (set.currentMenu != n && LeaveSubmenu(set)) {
      }
      if (set.currentMenu != n) return false;
      MakeCurrent(set, n, static_cast<int>(i));
      HighlightItem(set);
      return true;
    }
    n = menu->parent;
  }
  return false;
}

int ItemParameter(const MenuItem& item) {
  const std::string& text = item.fields.parameter;
  // At most five digits keep the value within 99999, well inside an int. A blank or a sign makes
  // the text no number, while "007" gives 7.
  if (text.empty() || text.size() > 5) return -1;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace qv
