// The byte layout of menu files (".MEN"), shared by the loader and the
// resource compiler.  Integers are little-endian; a "text" is a length byte
// followed by that many characters.
//
//   optional version header: 6 bytes, length byte 5 and "VER" + two digits;
//       a file whose bytes 1..3 are not "VER" is version 1 and has none
//   screen lines needed (1 = 25), fill character, fill attribute
//   four status items of 3 bytes (column, row, option): data location,
//       date, time, key-lock status
//   top bar: flag byte, then a window record when not 0; bottom bar: same
//   menus to the end of the file, each a 67-byte header followed by its
//   items:
//      0..59  the fixed part of a window record (the title as a length byte
//             and 40 characters)
//      60 item attribute       63 reserved          66 highlight attribute
//      61 inactive attribute   64 number of items
//      62 hot-key attribute    65 0 = vertical, otherwise a horizontal bar
//   item: column, row, access level, hot-key position (1-based), kind
//       ("M" submenu, "P" screen command, "Q" quit, "I" inactive, "J"),
//       second level (version 2 and later only), first extra text,
//       parameter text, extra byte, second extra text, item text,
//       3 bytes key text (blanks = none), help flag; when the flag is not 0
//       a window record with the item's help follows.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/wfile_format.h"

namespace qv {

inline constexpr int kMenuHeaderBytes = 67;
inline constexpr int kMenuVersionBytes = 6;

struct MenuItemRecord {
  uint8_t column = 1;
  uint8_t row = 1;
  uint8_t accessLevel = 0;
  uint8_t hotKeyPosition = 0;
  char kind = 'I';
  uint8_t secondLevel = 0;  // 0 in version 1 files
  std::string firstExtra;
  std::string parameter;
  uint8_t extraByte = 0;
  std::string secondExtra;
  std::string text;
  std::array<char, 3> keyText{' ', ' ', ' '};
  bool hasHelp = false;
  WindowRecord help;          // when read with its help
  int64_t helpPosition = -1;  // file position of the help record, when skipped
};

struct MenuRecord {
  WindowRecord window;  // geometry, colours, frame and title; no text items
  uint8_t itemAttribute = 0;
  uint8_t inactiveAttribute = 0;
  uint8_t hotKeyAttribute = 0;
  uint8_t reserved = 0;
  uint8_t itemCount = 0;
  bool horizontal = false;
  uint8_t highlightAttribute = 0;
  std::vector<MenuItemRecord> items;
};

struct MenuFilePreamble {
  int version = 1;
  uint8_t lines = 25;
  uint8_t fillCharacter = ' ';
  uint8_t fillAttribute = 0x0F;
  // In file order: data location, date, time, key-lock status.
  std::array<StatusItem, 4> status{};
  bool hasTopBar = false;
  WindowRecord topBar;
  bool hasBottomBar = false;
  WindowRecord bottomBar;
};

inline constexpr int kStatusDataLocation = 0;
inline constexpr int kStatusDate = 1;
inline constexpr int kStatusTime = 2;
inline constexpr int kStatusKeyLock = 3;

// Everything before the first menu.
ReadStatus ReadMenuPreamble(ByteSource& source, MenuFilePreamble& preamble);
void WriteMenuPreamble(const MenuFilePreamble& preamble, std::string& out);

// A menu's 67-byte header; the items are read one by one after it.
ReadStatus ReadMenuHeader(ByteSource& source, MenuRecord& menu);
// One item.  With skipHelp the help record is read past and only its
// position kept; otherwise it is read into item.help.
ReadStatus ReadMenuItem(ByteSource& source, int version, bool skipHelp, MenuItemRecord& item);

// A whole menu: its header (itemCount taken from items) and its items.
void WriteMenu(const MenuRecord& menu, int version, std::string& out);

}  // namespace qv
