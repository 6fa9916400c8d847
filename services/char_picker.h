// The character picker: a map of the code page, box-drawing characters
// first, from which the text-field editor inserts any character (Alt-F1).
#pragma once

#include <cstdint>

namespace qv {

inline constexpr int kPickerColumns = 65;
inline constexpr int kPickerRows = 13;

// Shows the picker where the last pick ended.  Returns 1 with the chosen
// character in result: Enter takes the character under the cursor, a key
// 32..126 is taken as it is, F2 gives 188.  Returns 0 on Esc (result is
// left alone).  F1 shows the picker's help box.
int PickCharacter(uint8_t& result);

// The map: the character at a cell (1-based), 0 for a cell that holds none.
uint8_t PickerMapCell(int column, int row);

struct PickerPosition {
  int column = 1;
  int row = 1;
};
// The nearest cell holding a character from `from` in the direction of an
// arrow key, in a straight line; `from` itself when there is none, or when
// the key is no arrow.
PickerPosition PickerStep(PickerPosition from, uint8_t key);
// Where the next pick starts.
PickerPosition& PickerCursor();

}  // namespace qv
