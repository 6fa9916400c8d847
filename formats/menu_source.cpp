/*
 * Compiles the text description of a menu file into records, and those into bytes.
 * ParseMenuFileSource goes through the lines once, with inMenu deciding which directives are
 * allowed. Menus collect in a pending list: OpenMenu takes their settings, item and help lines
 * fill them, and LayOutMenu sizes them at endmenu. PlaceMenus runs after the last line, since a
 * pull-down may stand in the source before the bar that opens it. The first error ends the parse,
 * and BuildMenuFile takes a finished result.
 */
#include "formats/menu_source.h"

#include <algorithm>
#include <set>

#include "platform/cp437.h"

namespace qv {

namespace {

constexpr int kDesignColumns = 80;
// Clockwise from the top edge: top, top right corner, right, and so on to the top left corner.
constexpr auto kSingleFrame = "─┐│┘─└│┌"_cp437;

// Takes digits only, so a sign or a blank is refused, and five digits at most keep std::stoi from
// overflowing. value is set even when it is out of range, so it counts only when the result is
// true.
bool ParseSmallNumber(const std::string& text, int low, int high, int& value) {
  if (text.empty() || text.size() > 5) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  value = std::stoi(text);
  return value >= low && value <= high;
}

// A missing key is no error and gives the fallback; false means that the key is there with a value
// that is not a hex byte.
bool Colour(const Settings& settings, const char* key, uint8_t fallback, uint8_t& value) {
  auto found = settings.find(key);
  if (found == settings.end()) {
    value = fallback;
    return true;
  }
  return ParseHexByte(found->second, value);
}

bool Number(const Settings& settings, const char* key, int fallback, int low, int high,
            int& value) {
  auto found = settings.find(key);
  if (found == settings.end()) {
    value = fallback;
    return true;
  }
  return ParseSmallNumber(found->second, low, high, value);
}

// A menu being read, with what placing it needs later.
struct PendingMenu {
  MenuRecord menu;
  bool autoPlace = false;
  int line = 0;
  int gap = 1;
  // The outer corner on the screen, frame included; window.x and window.y lie inside the frame.
  int screenX = 1, screenY = 1;
  bool framed = false;
};

bool ParseItem(const std::vector<std::string>& words, const Settings& settings,
               MenuItemRecord& item, std::string& error) {
  if (words.size() != 3 || words[0].size() != 1 ||
      std::string("MPQIJ").find(words[0][0]) == std::string::npos) {
    error = "an item is: item KIND PARAMETER \"~text\" (KIND one of M P Q I J)";
    return false;
  }
  item.kind = words[0][0];
  item.parameter = words[1] == "-" ? "" : words[1];
  std::string text;
  std::string utf8 = words[2];
  std::size_t tilde = utf8.find('~');
  if (tilde != std::string::npos) utf8.erase(tilde, 1);
  text = Utf8ToCp437(utf8);
  // The position counts CP437 characters, not UTF-8 bytes: in "É~dit" the part before the tilde is
  // two bytes but one character, which gives 2.
  if (tilde != std::string::npos)
    item.hotKeyPosition = static_cast<uint8_t>(Utf8ToCp437(utf8.substr(0, tilde)).size() + 1);
  // Without a tilde the position is still 0, and with one at the end, as in "Quit~", it is 5 in a
  // text of 4. Both are refused except for kind I, which needs no hot key.
  if (item.kind != 'I' && (item.hotKeyPosition == 0 || item.hotKeyPosition > text.size())) {
    error = "an item's text needs \"~\" before its hot-key letter";
    return false;
  }
  item.text = text;
  int level = 0, second = 0;
  if (!Number(settings, "level", 0, 0, 9, level) ||
      !Number(settings, "second", 0, 0, 255, second)) {
    error = "level= is 0 to 9, second= 0 to 255";
    return false;
  }
  item.accessLevel = static_cast<uint8_t>(level);
  item.secondLevel = static_cast<uint8_t>(second);
  if (auto key = settings.find("key"); key != settings.end()) {
    if (key->second.size() != 3) {
      error = "key= is three characters";
      return false;
    }
    std::copy(key->second.begin(), key->second.end(), item.keyText.begin());
  }
  return true;
}

bool OpenMenu(int line, const std::vector<std::string>& words, const Settings& settings,
              std::set<int>& numbers, PendingMenu& pending, std::string& error) {
  int number = 0;
  MenuRecord& menu = pending.menu;
  // insert tells whether the number is new, so a repeated one fails here.
  if (words.empty() || !ParseSmallNumber(words[0], 1, 255, number) ||
      !numbers.insert(number).second) {
    error = AtLine(line, "a menu needs a number 1 to 255 not used before");
    return false;
  }
  pending.line = line;
  menu.window.number = static_cast<uint8_t>(number);
  menu.horizontal = settings.count("bar") > 0;
  pending.framed = settings.count("framed") > 0;
  // The order matters, since later fallbacks are fields set by earlier calls: frame and item fall
  // back to attr, hotkey to item. With attr=17 alone these are all 17, while shadow, inactive and
  // highlight keep their own defaults. The chain stops at the first bad value.
  bool coloursGood = Colour(settings, "attr", 0x70, menu.window.attribute) &&
                     Colour(settings, "frame", menu.window.attribute, menu.window.frameAttribute) &&
                     Colour(settings, "shadow", 0x00, menu.window.shadowAttribute) &&
                     Colour(settings, "item", menu.window.attribute, menu.itemAttribute) &&
                     Colour(settings, "inactive", 0x78, menu.inactiveAttribute) &&
                     Colour(settings, "hotkey", menu.itemAttribute, menu.hotKeyAttribute) &&
                     Colour(settings, "highlight", 0x1F, menu.highlightAttribute);
  if (!coloursGood) {
    error = AtLine(line, "colours are two hex digits");
    return false;
  }
  if (!Number(settings, "gap", 1, 0, 20, pending.gap)) {
    error = AtLine(line, "gap= is 0 to 20");
    return false;
  }
  if (pending.framed) {
    std::string border =
        settings.count("border") ? Utf8ToCp437(settings.at("border")) : kSingleFrame;
    // Counted after the conversion, at one byte for each character; in UTF-8 the default border
    // would be 24 bytes.
    if (border.size() != 8) {
      error = AtLine(line, "border= is eight frame characters");
      return false;
    }
    std::copy(border.begin(), border.end(), menu.window.frame.begin());
  }
  std::string title = settings.count("title") ? Utf8ToCp437(settings.at("title")) : "";
  if (title.size() > static_cast<std::size_t>(kWindowTitleMax)) {
    error = AtLine(line, "a title holds at most 40 characters");
    return false;
  }
  menu.window.title = title;
  int titlePosition = 1;
  if (!Number(settings, "titlepos", 1, 0, 11, titlePosition)) {
    error = AtLine(line, "titlepos= is 0 to 11");
    return false;
  }
  menu.window.titlePosition = static_cast<uint8_t>(titlePosition);
  auto at = settings.find("at");
  if (at == settings.end()) {
    error = AtLine(line, "a menu needs at=X,Y or at=auto");
    return false;
  }
  pending.autoPlace = at->second == "auto";
  if (!pending.autoPlace && !ParseNumberPair(at->second, pending.screenX, pending.screenY)) {
    error = AtLine(line, "at= needs a column and a row, as at=1,25");
    return false;
  }
  // Without size= the width and height are left to LayOutMenu, which fills in those that are 0.
  // The lower limit of 1 keeps a given size from looking like a missing one.
  if (auto size = settings.find("size"); size != settings.end()) {
    int width = 0, height = 0;
    if (!ParseNumberPair(size->second, width, height) || width < 1 || width > 80 || height < 1 ||
        height > 50) {
      error = AtLine(line, "size=W,H is 1..80 by 1..50");
      return false;
    }
    menu.window.width = static_cast<uint8_t>(width);
    menu.window.height = static_cast<uint8_t>(height);
  }
  return true;
}

// Items in place and the window sized around them.
bool LayOutMenu(PendingMenu& pending, std::string& error) {
  MenuRecord& menu = pending.menu;
  int width = 0;
  if (menu.horizontal) {
    // Each label takes its length, two blanks and the gap. With gap 1, a label of four letters at
    // column 2 puts the next one at 2 + 4 + 2 + 1 = 9. Columns above 255 wrap in their byte, but a
    // bar that long fails the width test below.
    int column = 2;
    for (MenuItemRecord& item : menu.items) {
      item.column = static_cast<uint8_t>(column);
      item.row = 1;
      column += static_cast<int>(item.text.size()) + 2 + pending.gap;
    }
    width = column - pending.gap - 1;
    if (menu.window.height == 0) menu.window.height = 1;
  } else {
    for (std::size_t i = 0; i < menu.items.size(); ++i) {
      menu.items[i].column = 2;
      menu.items[i].row = static_cast<uint8_t>(i + 1);
      width = std::max(width, static_cast<int>(menu.items[i].text.size()) + 2);
    }
    if (menu.window.height == 0)
      menu.window.height = static_cast<uint8_t>(std::max<std::size_t>(1, menu.items.size()));
  }
  // The window is limited to 1..80 first and compared afterwards: a text of 90 characters in a
  // vertical menu asks for 92, the window gets 80, and the test below refuses it. The 255 limit
  // there also catches rows and heights that wrapped in their byte.
  if (menu.window.width == 0) menu.window.width = static_cast<uint8_t>(std::clamp(width, 1, 80));
  if (width > menu.window.width || menu.items.size() > 255 ||
      (!menu.horizontal && menu.items.size() > menu.window.height)) {
    error = AtLine(pending.line, "the items do not fit in the menu");
    return false;
  }
  return true;
}

// A pull-down stands over the bar item that opens it when the bar is in the
// lower half of the screen, under it otherwise, starting at the item's label.
bool PlaceMenus(std::vector<PendingMenu>& pending, std::string& error) {
  auto place = [](PendingMenu& menu) {
    // A framed menu with at=10,5 has its window at 11,6.
    const int inset = menu.framed ? 1 : 0;
    menu.menu.window.x = static_cast<int16_t>(menu.screenX + inset);
    menu.menu.window.y = static_cast<int16_t>(menu.screenY + inset);
  };
  // Menus with a given position go first, because the others are placed from their bar's window.x
  // and window.y.
  for (PendingMenu& menu : pending)
    if (!menu.autoPlace) place(menu);
  for (PendingMenu& menu : pending) {
    const int inset = menu.framed ? 1 : 0;
    if (menu.autoPlace) {
      const PendingMenu* bar = nullptr;
      const MenuItemRecord* opener = nullptr;
      // The search goes on after a match, so the last opener in the source counts. The parameter
      // is compared as text: "03" does not match menu 3.
      for (const PendingMenu& candidate : pending) {
        if (!candidate.menu.horizontal) continue;
        for (const MenuItemRecord& item : candidate.menu.items)
          if (item.kind == 'M' && item.parameter == std::to_string(menu.menu.window.number)) {
            bar = &candidate;
            opener = &item;
          }
      }
      if (bar == nullptr) {
        error = AtLine(menu.line, "at=auto needs a bar item that opens this menu");
        return false;
      }
      const int barRow = bar->menu.window.y;
      const int outerWidth = menu.menu.window.width + 2 * inset;
      const int outerHeight = menu.menu.window.height + 2 * inset;
      // For a bar at column 1 and a label at column 9 this is 1 + 9 - 2 = 8, one cell before the
      // label, as the menu's own texts start at its column 2. The second value keeps the menu on
      // the screen: with an outer width of 30 it starts at 51 at the latest and ends in column 80.
      menu.screenX =
          std::min(bar->menu.window.x + opener->column - 2, kDesignColumns - outerWidth + 1);
      // A bar in row 25 and an outer height of 6 give row 19, so the menu fills rows 19 to 24; a
      // bar of height 1 in row 1 gives row 2.
      menu.screenY = barRow > 12 ? barRow - outerHeight : barRow + bar->menu.window.height;
      place(menu);
    }
  }
  return true;
}

bool ParseStatus(const Settings& settings, MenuFilePreamble& preamble, std::string& error) {
  const std::pair<const char*, int> keys[] = {{"location", kStatusDataLocation},
                                              {"date", kStatusDate},
                                              {"time", kStatusTime},
                                              {"keylock", kStatusKeyLock}};
  for (auto [key, index] : keys) {
    auto found = settings.find(key);
    if (found == settings.end()) continue;
    std::string value = found->second;
    // Finds the second comma: "70,1,0" splits into the pair "70,1" and the option "0". With no
    // comma the inner find returns npos, npos + 1 is 0, and the outer search finds nothing either,
    // so the value is refused.
    std::size_t second = value.find(',', value.find(',') + 1);
    int column = 0, row = 0, option = 0;
    if (second == std::string::npos || !ParseNumberPair(value.substr(0, second), column, row) ||
        !ParseSmallNumber(value.substr(second + 1), 0, 255, option) || column < 0 || column > 255 ||
        row < 0 || row > 255) {
      error = std::string(key) + "= needs column,row,option";
      return false;
    }
    preamble.status[index] = {static_cast<uint8_t>(column), static_cast<uint8_t>(row),
                              static_cast<uint8_t>(option)};
  }
  return true;
}

}  // namespace

bool ParseMenuFileSource(std::string_view text, MenuFileSource& result, std::string& error) {
  result = MenuFileSource{};
  result.preamble.version = 2;
  SourceLines source = SplitSourceLines(text);
  // Each drawing is read with the legend as it stands at that point, so a legend line has to come
  // before the windows that use it.
  Legend legend;
  std::set<int> numbers;
  std::vector<PendingMenu> pending;
  bool inMenu = false;
  while (source.next < source.lines.size()) {
    const std::string line = Trim(source.lines[source.next++]);
    const int lineNumber = source.LineNumber();
    if (line.empty() || line[0] == '#') continue;
    // Functions given message leave out the line, which the loop adds with AtLine; those given
    // error get no such addition.
    std::string name, message;
    std::vector<std::string> words;
    Settings settings;
    if (!ParseDirective(line, name, words, settings, message)) {
      error = AtLine(lineNumber, message);
      return false;
    }
    if (inMenu) {
      // The reference stays valid because pending grows only outside a menu.
      MenuRecord& menu = pending.back().menu;
      if (name == "endmenu") {
        inMenu = false;
        if (!LayOutMenu(pending.back(), error)) return false;
      } else if (name == "item") {
        MenuItemRecord item;
        if (!ParseItem(words, settings, item, message)) {
          error = AtLine(lineNumber, message);
          return false;
        }
        menu.items.push_back(item);
      } else if (name == "help") {
        if (menu.items.empty() || menu.items.back().hasHelp) {
          error = AtLine(lineNumber, "a help window follows the item it belongs to, once");
          return false;
        }
        DrawnHelp help;
        if (!ParseDrawnWindow(source, settings, legend, help.window, error)) return false;
        // The list names a help by its menu's number and the item's index from 0; the copy of the
        // record in the item is the one WriteMenu writes.
        help.menu = menu.window.number;
        help.item = static_cast<int>(menu.items.size()) - 1;
        menu.items.back().hasHelp = true;
        menu.items.back().help = help.window.record;
        result.helps.push_back(help);
      } else {
        error = AtLine(lineNumber, "inside a menu: item, help or endmenu");
        return false;
      }
      continue;
    }
    if (name == "version") {
      int version = 0;
      if (words.size() != 1 || !ParseSmallNumber(words[0], 1, 99, version)) {
        error = AtLine(lineNumber, "version is 1 to 99");
        return false;
      }
      // With version 1, BuildMenuFile writes neither the version header nor the second= levels.
      result.preamble.version = version;
    } else if (name == "screen") {
      int lines = 25;
      if (!Number(settings, "lines", 25, 1, 50, lines) ||
          !Colour(settings, "fill", ' ', result.preamble.fillCharacter) ||
          !Colour(settings, "attr", 0x07, result.preamble.fillAttribute)) {
        error = AtLine(lineNumber, "screen lines=1..50 fill=HH attr=HH");
        return false;
      }
      result.preamble.lines = static_cast<uint8_t>(lines);
    } else if (name == "status") {
      if (!ParseStatus(settings, result.preamble, message)) {
        error = AtLine(lineNumber, message);
        return false;
      }
    } else if (name == "legend") {
      if (!ParseLegend(settings, legend, message)) {
        error = AtLine(lineNumber, message);
        return false;
      }
    } else if (name == "topbar" || name == "bottombar") {
      bool top = name == "topbar";
      DrawnWindow& bar = top ? result.topBar : result.bottomBar;
      if (!ParseDrawnWindow(source, settings, legend, bar, error)) return false;
      (top ? result.preamble.hasTopBar : result.preamble.hasBottomBar) = true;
      (top ? result.preamble.topBar : result.preamble.bottomBar) = bar.record;
    } else if (name == "menu") {
      pending.emplace_back();
      if (!OpenMenu(lineNumber, words, settings, numbers, pending.back(), error)) return false;
      inMenu = true;
    } else {
      error = AtLine(lineNumber, "unknown directive \"" + name + "\"");
      return false;
    }
  }
  if (inMenu) {
    error = AtLine(pending.back().line, "menu without its \"endmenu\" line");
    return false;
  }
  if (!PlaceMenus(pending, error)) return false;
  // Menus keep their source order. itemCount is not filled in, since WriteMenu counts the items
  // itself.
  for (PendingMenu& menu : pending) result.menus.push_back(menu.menu);
  return true;
}

std::string BuildMenuFile(const MenuFileSource& source) {
  std::string out;
  WriteMenuPreamble(source.preamble, out);
  for (const MenuRecord& menu : source.menus) WriteMenu(menu, source.preamble.version, out);
  return out;
}

}  // namespace qv
