// The bytes that bring a terminal from the frame it shows to the next one:
// only the cells that changed, the attributes only where they change, one
// buffer for the whole frame.  The terminal's own sequences (cursor
// addressing, colours, line drawing, cursor shapes) are given once at
// start-up as a vocabulary, so that the writer itself touches no terminal
// and is tested byte for byte.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/display.h"

namespace qv::platform {

// One PC attribute as the terminal is told it, as three sequences of the
// vocabulary's list: modes puts the terminal into the attribute's modes
// from any state (reset, then bold, blink, reverse ...); foreground and
// background then set the colours.  Each distinct sequence stands in the
// list once, so two attributes with the same modes differ only in the
// colour sequences, and moving between them sends only the colour that
// changed.
struct AttributeSequences {
  uint16_t modes = 0;
  uint16_t foreground = 0;
  uint16_t background = 0;
};

struct TerminalVocabulary {
  std::string clearScreen;
  std::string resetAttributes;  // back to the terminal's plain attributes
  // Cursor addressing to a 0-based row and column; the ANSI form
  // (ESC [ row ; column H, 1-based) unless the terminal has another.
  std::function<std::string(int row, int column)> address;
  std::vector<std::string> sequences;  // what attributes point into
  std::array<AttributeSequences, 256> attributes{};
  std::array<std::string, 256> glyphs{};  // each CP437 character's bytes
  std::bitset<256> fromLineDrawingSet;    // glyphs drawn in the alternate set
  std::string lineDrawingOn, lineDrawingOff;
  // Monochrome screens show black on black as nothing at all.
  bool blankInvisibleCells = false;
  // Terminals without safe moves in standout mode lose attributes on moves.
  bool movesKeepAttributes = true;
  std::string cursorHidden, cursorNormal, cursorBlock;
  // Scrolling a band of rows (0-based, inclusive) one row up or down, for
  // frames whose rows moved by one (the list of records); none without a
  // scroll region.
  std::function<std::string(int top, int bottom)> scrollRegion;
  std::string scrollUp, scrollDown;  // at the band's bottom and top row
};

class FrameWriter {
 public:
  explicit FrameWriter(TerminalVocabulary vocabulary);

  // Appends to out what turns the shown frame into cells (rows of
  // kColumns cells) and the cursor as given; the first frame, and the
  // first after Invalidate, clears the screen and draws every cell.
  void Write(const uint8_t* cells, int rows, const HardwareCursor& cursor, std::string& out);
  // The terminal's screen is no longer known (resized, handed back, drawn
  // by someone else): the next frame draws everything.
  void Invalidate();
  // False on a terminal that scrolls when its last cell is written (auto
  // margins without the wrap glitch): that cell is then left alone.
  void SetLastCellWritable(bool writable) { lastCellWritable_ = writable; }

 private:
  void WriteCell(int row, int column, uint8_t character, uint8_t attribute, std::string& out);
  void MoveTo(int row, int column, std::string& out);
  void SetAttribute(uint8_t attribute, std::string& out);
  void WriteCursor(const HardwareCursor& cursor, int rows, std::string& out);
  void ScrollWhereRowsMoved(const uint8_t* cells, int rows, std::string& out);
  bool SameRow(const uint8_t* cells, int next, int shown) const;
  const std::string& ScrollRegion(int top, int bottom);

  // A glyph's bytes, kept short and in place: most cells are one byte.
  struct Glyph {
    char bytes[6] = {};
    uint8_t size = 0;
  };
  // The vocabulary without its glyphs, which are kept in the form below.
  TerminalVocabulary v_;
  std::array<Glyph, 256> glyphs_{};
  std::vector<uint8_t> shown_;
  std::vector<bool> rowUnknown_;  // rows a scroll left blank in colours unknown
  bool valid_ = false;
  bool lastCellWritable_ = true;
  // Where the terminal's cursor and attributes stand; -1 when unknown.
  int row_ = -1, column_ = -1;
  int attribute_ = -1;
  bool lineDrawing_ = false;
  int shape_ = -1;  // 0 hidden, 1 normal, 2 block
  // The last scroll regions set and their sequences (a band and the whole
  // screen): made once, not at every scroll.
  struct Region {
    int top = -1, bottom = -1;
    std::string sequence;
  };
  std::array<Region, 2> regions_{};
  std::size_t nextRegion_ = 0;
};

// The ANSI cursor address, ESC [ row+1 ; column+1 H.
void AppendAnsiAddress(std::string& out, int row, int column);

}  // namespace qv::platform
