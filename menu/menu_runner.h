// The menu runner: shows the menus of a MenuSet as windows, moves the
// highlight bar, opens pull-downs, finds items by hot key and shows item
// help.  It never runs an item: the main loop reads the keys and acts on
// the current item.
//
// An item is usable when the operator's access level reaches the item's
// level, its second level is within the set's level limit, and it is not
// of kind "I".  Unusable items are shown in the menu's inactive colour and
// the bar passes over them.
#pragma once

#include <cstdint>
#include <string>

#include "menu/menu_set.h"

namespace qv {

enum class VerticalStep : uint8_t { Up = 0, Down = 1 };
enum class SidewaysStep : uint8_t { Left = 0, Right = 1 };

bool ItemUsable(const MenuItem& item);
// The item the bar stands on, null when none.
MenuItem* CurrentItem(MenuSet& set);
// What an item shows: a blank, its text, and a blank (bar) or blanks to the
// menu's width (vertical menu), the last cell of a submenu item ("M", "J")
// being the arrow of its kind of menu.
std::string ItemLabel(const Menu& menu, const MenuItem& item);

// Opens (or raises) menu n's window and writes its items.
void ShowMenu(MenuSet& set, int n);
void HideMenu(MenuSet& set, int n);
// Redraws the item highlighted before in its normal form, then the current
// item in the highlight colour.
void HighlightItem(MenuSet& set);
// Vertical menus only: to the next usable item down (VerticalStep::Down) or up (VerticalStep::Up).
void MoveBarVertical(MenuSet& set, VerticalStep direction);
// Along a bar, or out of a pull-down onto the neighbouring pull-down.
void MoveBarSideways(MenuSet& set, SidewaysStep direction);
// Makes the first usable item after the current one whose hot-key letter is
// key current and highlights it; true when exactly one item matches.
bool FindHotKey(uint8_t key, MenuSet& set);
// Makes menu n current and shows it with the chain of menus leading to it.
void SelectMenu(MenuSet& set, int n);
// F1: the current item's help window (read from the kept-open file when
// it was left there) until a key other than F1.
void ShowItemHelp(MenuSet& set);

// The main loop's use of an "M" item: opens submenu n under the current
// menu.  The auto-open depth becomes 0.
void EnterSubmenu(MenuSet& set, int n);
// Esc in a submenu: closes it and returns to its parent.  False (nothing
// done) when the current menu has no parent.
bool LeaveSubmenu(MenuSet& set);
// Puts bar n on another row, and every menu opened from it (its pull-downs
// and theirs) as far up or down, so that a pull-down still opens next to
// its bar item: the main loop moves the bar to the last line of a taller
// screen.  REQUIRES none of those menus on screen.
void MoveBarWithItsMenus(MenuSet& set, int n, int row);
// A click at a screen position: when it lands on a usable item of a menu on
// screen (the current one or one it was opened from), the menus below that
// one close and the item becomes current and highlighted; true then, and
// the caller runs the item as Enter would.  False for anything else.
bool MenuClick(MenuSet& set, int column, int row);
// The submenu number of an "M" item, or the command of a "P" item; -1 when
// the parameter is not a number.
int ItemParameter(const MenuItem& item);

}  // namespace qv
