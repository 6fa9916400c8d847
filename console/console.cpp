/*
 * Keeps a 1-based cursor and a current attribute, and writes text as character and attribute byte
 * pairs into video memory. Changed cells are reported through MarkScreenWritten or
 * MarkWholeScreenWritten. Routines that move the cursor finish by copying it to the platform's
 * cursor.
 */
#include "console/console.h"

#include <cstring>

#include "platform/display.h"
#include "console/video.h"

namespace qv {
namespace {

struct Console {
  int column = 1;
  int row = 1;
  uint8_t attribute = 0x07;
};

Console console;

int Rows() { return platform::Display().ModeInfo().rows; }

uint8_t* Cell(int column, int row) {
  // Two bytes a cell, row after row: with 80 columns, column 3 of row 2 lies at (80 + 2) * 2 =
  // 164.
  return platform::VideoMemory() + ((row - 1) * platform::kColumns + (column - 1)) * 2;
}

void PlaceHardwareCursor() {
  platform::Cursor().column = static_cast<uint8_t>(console.column);
  platform::Cursor().row = static_cast<uint8_t>(console.row);
}

void ScrollUp() {
  uint8_t* screen = platform::VideoMemory();
  const int rowBytes = platform::kColumns * 2;
  // Source and destination overlap, hence memmove; the bottom row keeps its old text until the
  // fill below blanks it.
  std::memmove(screen, screen + rowBytes, static_cast<std::size_t>((Rows() - 1) * rowBytes));
  FillCells(platform::kColumns, ' ', console.attribute, Cell(1, Rows()));
  MarkWholeScreenWritten();
}

void NewLine() {
  if (console.row < Rows())
    ++console.row;
  else
    ScrollUp();
}

}  // namespace

void ConsoleClearScreen() {
  FillCells(platform::kColumns * Rows(), ' ', console.attribute, platform::VideoMemory());
  MarkWholeScreenWritten();
  console.column = console.row = 1;
  PlaceHardwareCursor();
}

void ConsoleClearToEndOfLine() {
  FillCells(platform::kColumns - console.column + 1, ' ', console.attribute,
            Cell(console.column, console.row));
  MarkScreenWritten(console.column, console.row, platform::kColumns - console.column + 1);
}

void ConsoleGotoXY(int column, int row) {
  // A position off the screen is ignored whole and the cursor stays put.
  if (column < 1 || column > platform::kColumns || row < 1 || row > Rows()) return;
  console.column = column;
  console.row = row;
  PlaceHardwareCursor();
}

int ConsoleWhereX() { return console.column; }
int ConsoleWhereY() { return console.row; }
void ConsoleTextAttribute(uint8_t attribute) { console.attribute = attribute; }
uint8_t ConsoleAttribute() { return console.attribute; }

void ConsoleWrite(const char* text) {
  for (const auto* p = reinterpret_cast<const uint8_t*>(text); *p; ++p) {
    switch (*p) {
      case '\r': console.column = 1; break;
      // LF keeps the column; starting a fresh line takes CR as well.
      case '\n': NewLine(); break;
      case '\a': break;
      default: {
        uint8_t* cell = Cell(console.column, console.row);
        cell[0] = *p;
        cell[1] = console.attribute;
        MarkScreenWritten(console.column, console.row, 1);
        // Wrapping right after the last column keeps the column valid for Cell; filling the bottom
        // right cell therefore scrolls at once.
        if (++console.column > platform::kColumns) {
          console.column = 1;
          NewLine();
        }
      }
    }
  }
  PlaceHardwareCursor();
}

}  // namespace qv
