// The readable source of menu files.
//
// Outside blocks, blank lines and lines starting with "#" are ignored, and:
//
//   version 2                       the file's version (1 writes no header)
//   screen lines=25 fill=20 attr=17 lines needed, fill character, attribute
//   status location=C,R,O date=C,R,O time=C,R,O keylock=C,R,O
//   legend L=1E                     colour letters, as in window sources
//   topbar at=1,1 attr=17 ...       a drawn window (window source syntax)
//   ...drawing...                   ended by "end"; the same for bottombar
//   end
//
// A menu:
//
//   menu 1 bar at=1,25 size=80,1 attr=70 item=70 inactive=78 hotkey=74
//          highlight=1F gap=1
//   item M 2 "~Browse"              kind, parameter, text with "~" before the
//                                   hot-key letter; level=N (access level),
//                                   second=N (second level), key="ABC"
//   help at=centre attr=2F frame=2E shadow=08 framed
//   ...the item's help window, drawn...
//   end
//   endmenu
//
// "bar" makes a horizontal menu, whose items follow one another from column
// 2 with gap= blanks between their labels; otherwise the menu is vertical,
// one item per row, as wide as its longest text and two blanks.  at= is the
// screen cell of the menu's top-left corner (its frame corner when framed);
// at=auto places a pull-down over (or under) the bar item that opens it.
// "framed" gives the menu the frame border="8 characters" (single line by
// default) in frame= colour, and title="..." on its top edge.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "formats/menu_format.h"
#include "formats/wfile_source.h"

namespace qv {

// An item's help window as drawn: menu number, item index (0-based).
struct DrawnHelp {
  int menu = 0;
  int item = 0;
  DrawnWindow window;
};

struct MenuFileSource {
  MenuFilePreamble preamble;
  std::vector<MenuRecord> menus;
  DrawnWindow topBar, bottomBar;  // as drawn, when present
  std::vector<DrawnHelp> helps;
};

bool ParseMenuFileSource(std::string_view text, MenuFileSource& result, std::string& error);
std::string BuildMenuFile(const MenuFileSource& source);

}  // namespace qv
