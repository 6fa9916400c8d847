// keyview: the key and glyph viewer.  Shows every CP437 glyph and every PC
// attribute as the terminal draws them, and the code ReadKey returns for
// each key pressed, so that a terminal can be checked by eye (and by the
// terminal tests).  Esc pressed twice in a row quits.
//
// Screen layout (1-based rows):
//   1      title and the quit key
//   2      column headings: low hex digit
//   3..18  glyph grid (left, row = high hex digit) and attribute grid
//          (right: row = background and blink, column = foreground)
//   20     heading of the key log
//   21..24 the last four keys, newest first: "Key N: code C (XXh) extended E mouse M"
//   25     the display's mode and rows, or the quit prompt after one Esc
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/display.h"
#include "platform/process.h"
#include "console/keyboard.h"
#include "console/video.h"
#include "util/version.h"

namespace {

constexpr uint8_t kTextAttribute = 0x07;
constexpr uint8_t kTitleAttribute = 0x1F;
constexpr int kGlyphColumn = 1;
constexpr int kAttributeColumn = 41;
constexpr int kGridTopRow = 3;
constexpr int kLogHeadingRow = 20;
constexpr int kLogRows = 4;
constexpr int kStatusRow = 25;

uint8_t* Cell(int column, int row) {
  const qv::VideoState& video = qv::Video();
  return video.screen + ((row - 1) * video.columns + (column - 1)) * 2;
}

int ScreenBytes() { return qv::Video().rows * qv::Video().columns * 2; }

// Blanks the row, then writes the text (CP437) from column 1.
void WriteRow(int row, const std::string& text, uint8_t attribute = kTextAttribute) {
  qv::FillCells(qv::Video().columns, ' ', attribute, Cell(1, row));
  qv::WriteCoded(1, row, attribute, qv::RunDirection::Horizontal, qv::Video().columns,
                 ScreenBytes(), qv::Video().screen, text.c_str());
}

void WriteAt(int column, int row, const std::string& text) {
  qv::WriteCoded(column, row, kTextAttribute, qv::RunDirection::Horizontal, qv::Video().columns,
                 ScreenBytes(), qv::Video().screen, text.c_str());
}

char HexDigit(int value) { return "0123456789ABCDEF"[value & 15]; }

void DrawHeadings() {
  WriteRow(1, " Quorvantel key and glyph viewer                    Press Esc twice to quit",
           kTitleAttribute);
  std::string digits = "    ";
  for (int low = 0; low < 16; ++low) digits += std::string(1, HexDigit(low)) + " ";
  WriteRow(2, digits);
  WriteAt(kAttributeColumn, 2, digits);
}

// Each glyph with the plain attribute; FillCells writes character 0 too.
void DrawGlyphGrid() {
  for (int high = 0; high < 16; ++high) {
    const int row = kGridTopRow + high;
    WriteRow(row, std::string(1, HexDigit(high)) + "_");
    for (int low = 0; low < 16; ++low)
      qv::FillCells(1, static_cast<uint8_t>(high * 16 + low), kTextAttribute,
                    Cell(kGlyphColumn + 4 + low * 2, row));
  }
}

// Attribute (high << 4) | low drawn as the foreground's hex digit and a
// blank, both in that attribute, so foreground, background and blink show.
void DrawAttributeGrid() {
  for (int high = 0; high < 16; ++high) {
    const int row = kGridTopRow + high;
    WriteAt(kAttributeColumn, row, std::string(1, HexDigit(high)) + "_");
    for (int low = 0; low < 16; ++low) {
      const uint8_t attribute = static_cast<uint8_t>(high * 16 + low);
      uint8_t* cell = Cell(kAttributeColumn + 4 + low * 2, row);
      qv::FillCells(1, static_cast<uint8_t>(HexDigit(low)), attribute, cell);
      qv::FillCells(1, ' ', attribute, cell + 2);
    }
  }
}

std::string StatusText() {
  uint8_t mode, columns, rows, attribute;
  qv::GetTextInfo(mode, columns, rows, attribute);
  return " Display mode " + std::to_string(mode) + ", " + std::to_string(columns) + " x " +
         std::to_string(rows);
}

struct KeyLog {
  std::string lines[kLogRows];
  int count = 0;

  void Add(uint8_t code, bool extended, bool fromMouse) {
    char text[96];
    std::snprintf(text, sizeof text, " Key %d: code %u (%02Xh) extended %d mouse %d", ++count, code,
                  code, extended ? 1 : 0, fromMouse ? 1 : 0);
    for (int i = kLogRows - 1; i > 0; --i) lines[i] = lines[i - 1];
    lines[0] = text;
  }
  void Draw() const {
    for (int i = 0; i < kLogRows; ++i) WriteRow(kLogHeadingRow + 1 + i, lines[i]);
  }
};

void RunViewer() {
  DrawHeadings();
  DrawGlyphGrid();
  DrawAttributeGrid();
  WriteRow(kLogHeadingRow, " Keys as ReadKey returns them:");
  WriteRow(kStatusRow, StatusText());
  qv::CursorState hidden = qv::HiddenCursor();
  qv::CursorOp(qv::CursorOperation::SetShape, hidden);

  KeyLog log;
  bool escPending = false;
  for (;;) {
    const uint8_t code = qv::ReadKey();
    const qv::KeyboardState& keyboard = qv::Keyboard();
    log.Add(code, keyboard.lastKeyExtended, keyboard.lastKeyFromMouse);
    log.Draw();
    const bool esc =
        code == qv::key::Esc && !keyboard.lastKeyExtended && !keyboard.lastKeyFromMouse;
    if (esc && escPending) return;
    escPending = esc;
    WriteRow(kStatusRow, escPending ? std::string(" Esc again to quit") : StatusText());
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (qv::AnswerHelpOrVersion(
          argc, argv, "keyview",
          "usage: keyview\n"
          "Shows every glyph and colour and the code of every key pressed; Esc twice quits.\n"))
    return 0;
  qv::platform::SetArguments(argc, argv);
  qv::platform::InstallSignalHandlers();
  if (!qv::platform::StartDisplay(qv::platform::BackendKind::Terminal)) {
    const char* term = std::getenv("TERM");
    std::fprintf(
        stderr,
        "keyview: cannot start the terminal (standard input and output must be a terminal, "
        "and TERM=%s must be known to terminfo)\n",
        term ? term : "");
    return 1;
  }
  qv::VideoInit();
  qv::KeyboardInit();
  RunViewer();
  qv::platform::ExitProgram(0);
}
