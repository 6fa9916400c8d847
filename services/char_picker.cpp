/*
 * Lets the user pick one character from a map drawn in a window. PickCharacter runs the loop: it
 * highlights the current cell, shows its code, reads a key, and then either finishes or moves on
 * through PickerStep. Drawing and movement both read the map through PickerMapCell, where 0 means
 * an empty cell, so the cursor passes over the gaps that separate the characters. The map is built
 * once, on first use, and the cursor position is kept between calls.
 */
#include "services/char_picker.h"

#include <array>
#include <cstdio>

#include "console/keyboard.h"
#include "screen/window.h"
#include "services/help.h"

namespace qv {
namespace {

using PickerMap = std::array<std::array<uint8_t, kPickerColumns>, kPickerRows>;

// The cell is a column counted from 1, as on the screen; BuildMap subtracts 1 when it stores the
// character.
struct Placed {
  int cell;
  uint8_t character;
};

// Rows 1 to 7: the four families of box-drawing characters (single,
// single/double, double/single, double) and the block characters, laid out
// as they join; rows 9 to 13 the rest of the code page two cells apart.
PickerMap BuildMap() {
  PickerMap map{};
  const auto place = [&map](int row, std::initializer_list<Placed> cells) {
    for (const Placed& p : cells) map[row - 1][p.cell - 1] = p.character;
  };
  place(1, {{8, 196}, {20, 179}, {32, 186}, {44, 205}, {56, 254}});
  place(3, {{6, 218},
            {8, 194},
            {10, 191},
            {18, 213},
            {20, 209},
            {22, 184},
            {30, 214},
            {32, 210},
            {34, 183},
            {42, 201},
            {44, 203},
            {46, 187},
            {56, 220}});
  place(5, {{6, 195},
            {8, 197},
            {10, 180},
            {18, 198},
            {20, 216},
            {22, 181},
            {30, 199},
            {32, 215},
            {34, 182},
            {42, 204},
            {44, 206},
            {46, 185},
            {54, 221},
            {56, 219},
            {58, 222}});
  place(7, {{6, 192},
            {8, 193},
            {10, 217},
            {18, 212},
            {20, 207},
            {22, 190},
            {30, 211},
            {32, 208},
            {34, 189},
            {42, 200},
            {44, 202},
            {46, 188},
            {56, 223}});
  const auto run = [&map](int row, int first, int last) {
    // Characters land on the even cells, so 32 of them fill cells 2 to 64: in row 9, code 4 is at
    // cell 8 and code 32 at cell 64.
    for (int c = first, cell = 2; c <= last; ++c, cell += 2)
      map[row - 1][cell - 1] = static_cast<uint8_t>(c);
  };
  run(9, 1, 32);
  run(10, 128, 159);
  run(11, 160, 191);
  run(12, 192, 223);
  run(13, 224, 254);
  // Row 13 holds only 31 codes, 224 to 254, ending at cell 62; this puts 127 in the free cell 64.
  map[12][63] = 127;
  return map;
}

const PickerMap& Map() {
  static const PickerMap map = BuildMap();
  return map;
}

bool InMap(int column, int row) {
  return column >= 1 && column <= kPickerColumns && row >= 1 && row <= kPickerRows;
}

constexpr int kPickerX = 7, kPickerY = 3;
constexpr uint8_t kPickerAttribute = 0x1F;
constexpr uint8_t kPickerCursorAttribute = 0xF0;
constexpr uint8_t kPickerShadow = 0x08;
constexpr uint8_t kF2Code = 188;

// The character a cell shows: a cell without one is a blank.
uint8_t ShownCharacter(PickerPosition p) {
  const uint8_t c = PickerMapCell(p.column, p.row);
  return c == 0 ? ' ' : c;
}

void DrawCell(Window* w, PickerPosition p, uint8_t attribute) {
  const char text[2] = {static_cast<char>(ShownCharacter(p)), 0};
  WriteText(text, attribute, p.column, p.row, w);
}

void DrawMap(Window* w) {
  for (int row = 1; row <= kPickerRows; ++row)
    for (int column = 1; column <= kPickerColumns; ++column)
      if (PickerMapCell(column, row) != 0) DrawCell(w, {column, row}, kPickerAttribute);
}

// The code of the character under the cursor, on the top frame line; after
// the cell is drawn, since a redraw of the window restores the plain frame.
void ShowCode(Window* w, PickerPosition p) {
  char code[8];
  // Three digits at all times, so that a new code covers the old one completely: 007 after 196.
  std::snprintf(code, sizeof code, "%03d", ShownCharacter(p));
  WriteText(code, kPickerAttribute, w->viewX, w->viewY - 1, nullptr);
}

}  // namespace

int PickCharacter(uint8_t& result) {
  if (!OpenWindow(0, kPickerX, kPickerY, kPickerColumns, kPickerRows, kPickerAttribute,
                  kPickerAttribute, kPickerShadow, kSingleFrame.c_str(), 0, nullptr))
    return 0;
  Window* w = TopWindow();
  DrawMap(w);
  ShowWindow(Visibility::Shown, w);
  // Works on a copy, which is stored back only after a pick; leaving with Esc keeps the old
  // starting place.
  PickerPosition p = PickerCursor();
  // Negative means nothing chosen yet; each possible pick is a byte value, so none can be mistaken
  // for it.
  int picked = -1;
  while (picked < 0) {
    DrawCell(w, p, kPickerCursorAttribute);
    ShowCode(w, p);
    const uint8_t key = ReadKey();
    // The highlight is taken off before the key is acted on, otherwise a move would leave it
    // behind on the old cell.
    DrawCell(w, p, kPickerAttribute);
    if (key == key::Enter)
      picked = ShownCharacter(p);
    else if (key >= 32 && key <= 126)
      picked = key;
    else if (key == key::F2)
      picked = kF2Code;
    else if (key == key::Esc)
      break;
    else if (key == key::F1)
      PickCharacterHelp();
    else
      p = PickerStep(p, key);
  }
  CloseWindow(w);
  if (picked < 0) return 0;
  PickerCursor() = p;
  result = static_cast<uint8_t>(picked);
  return 1;
}

// Cells outside the map read as empty, so callers need no range check of their own.
uint8_t PickerMapCell(int column, int row) {
  return InMap(column, row) ? Map()[row - 1][column - 1] : 0;
}

PickerPosition PickerStep(PickerPosition from, uint8_t key) {
  int dx = 0, dy = 0;
  switch (key) {
    case key::Left: dx = -1; break;
    case key::Right: dx = 1; break;
    case key::Up: dy = -1; break;
    case key::Down: dy = 1; break;
    default: return from;
  }
  // Walks cell by cell until it meets a character or leaves the map, without wrapping round. Down
  // from column 8, row 7 crosses the empty row 8 and stops at row 9, on code 4; Right from column
  // 58, row 5 finds nothing and stays.
  for (PickerPosition p{from.column + dx, from.row + dy}; InMap(p.column, p.row);
       p.column += dx, p.row += dy)
    if (PickerMapCell(p.column, p.row) != 0) return p;
  return from;
}

PickerPosition& PickerCursor() {
  // Starts at column 1, row 1, which is an empty cell: Enter there picks a blank. Right leads to
  // column 8, while Down stays put because column 1 holds no characters.
  static PickerPosition cursor;
  return cursor;
}

}  // namespace qv
