#include "platform/frame_writer.h"

#include <algorithm>
#include <cstring>

namespace qv::platform {
namespace {

constexpr int kRowBytes = kColumns * 2;
// Unchanged cells between two changes are written again when there are at
// most this many: fewer bytes than a cursor address.
constexpr int kRewrittenGap = 3;

enum CursorShape { kHidden = 0, kNormal = 1, kBlock = 2 };

// Four cells, and one, compared as whole words.
bool SameFour(const uint8_t* a, const uint8_t* b) {
  uint64_t x, y;
  std::memcpy(&x, a, sizeof x);
  std::memcpy(&y, b, sizeof y);
  return x == y;
}
bool SameOne(const uint8_t* a, const uint8_t* b) { return a[0] == b[0] && a[1] == b[1]; }

}  // namespace

void AppendAnsiAddress(std::string& out, int row, int column) {
  char text[16];
  char* p = text;
  *p++ = '\x1b';
  *p++ = '[';
  const auto number = [&p](int n) {
    if (n >= 100) *p++ = static_cast<char>('0' + n / 100);
    if (n >= 10) *p++ = static_cast<char>('0' + n / 10 % 10);
    *p++ = static_cast<char>('0' + n % 10);
  };
  number(row + 1);
  *p++ = ';';
  number(column + 1);
  *p++ = 'H';
  out.append(text, static_cast<std::size_t>(p - text));
}

FrameWriter::FrameWriter(TerminalVocabulary vocabulary) : v_(std::move(vocabulary)) {
  for (int c = 0; c < 256; ++c) {
    const std::string& bytes = v_.glyphs[c];
    Glyph& glyph = glyphs_[c];
    glyph.size = static_cast<uint8_t>(std::min(bytes.size(), sizeof glyph.bytes));
    std::memcpy(glyph.bytes, bytes.data(), glyph.size);
  }
  v_.glyphs = {};
}

void FrameWriter::Invalidate() {
  valid_ = false;
  row_ = column_ = -1;
  attribute_ = -1;
  shape_ = -1;
}

void FrameWriter::MoveTo(int row, int column, std::string& out) {
  if (!v_.movesKeepAttributes && attribute_ >= 0) {
    out += v_.resetAttributes;
    attribute_ = -1;
  }
  if (v_.address)
    out += v_.address(row, column);
  else
    AppendAnsiAddress(out, row, column);
  row_ = row;
  column_ = column;
}

void FrameWriter::SetAttribute(uint8_t attribute, std::string& out) {
  if (attribute_ == attribute) return;
  const AttributeSequences& next = v_.attributes[attribute];
  if (attribute_ < 0 || v_.attributes[attribute_].modes != next.modes) {
    // A reset may or may not leave the line-drawing set; leave it first so
    // that its state stays known.
    if (lineDrawing_) {
      out += v_.lineDrawingOff;
      lineDrawing_ = false;
    }
    out += v_.sequences[next.modes];
    out += v_.sequences[next.foreground];
    out += v_.sequences[next.background];
  } else {
    const AttributeSequences& now = v_.attributes[attribute_];
    if (now.foreground != next.foreground) out += v_.sequences[next.foreground];
    if (now.background != next.background) out += v_.sequences[next.background];
  }
  attribute_ = attribute;
}

void FrameWriter::WriteCell(int row, int column, uint8_t character, uint8_t attribute,
                            std::string& out) {
  if (v_.blankInvisibleCells && (attribute & 0x77) == 0) character = ' ';
  if (row_ != row || column_ != column) MoveTo(row, column, out);
  SetAttribute(attribute, out);
  const bool lineDrawing = v_.fromLineDrawingSet[character];
  if (lineDrawing != lineDrawing_) {
    out += lineDrawing ? v_.lineDrawingOn : v_.lineDrawingOff;
    lineDrawing_ = lineDrawing;
  }
  const Glyph& glyph = glyphs_[character];
  if (glyph.size == 1)
    out.push_back(glyph.bytes[0]);
  else
    out.append(glyph.bytes, glyph.size);
  // Past the last column the terminal waits to wrap: its place is unknown.
  column_ = column + 1 < kColumns ? column + 1 : -1;
  if (column_ < 0) row_ = -1;
}

void FrameWriter::Write(const uint8_t* cells, int rows, const HardwareCursor& cursor,
                        std::string& out) {
  const std::size_t bytes = static_cast<std::size_t>(rows) * kRowBytes;
  if (shown_.size() != bytes) {
    shown_.assign(bytes, 0);
    rowUnknown_.assign(static_cast<std::size_t>(rows), false);
    valid_ = false;
  }
  if (valid_) ScrollWhereRowsMoved(cells, rows, out);
  if (!valid_) {
    if (lineDrawing_) out += v_.lineDrawingOff;
    lineDrawing_ = false;
    out += v_.resetAttributes;
    out += v_.clearScreen;
    row_ = column_ = -1;
    attribute_ = -1;
  }
  for (int row = 0; row < rows; ++row) {
    const uint8_t* next = cells + row * kRowBytes;
    uint8_t* shown = shown_.data() + row * kRowBytes;
    const bool known = valid_ && !rowUnknown_[static_cast<std::size_t>(row)];
    rowUnknown_[static_cast<std::size_t>(row)] = false;
    if (known && std::memcmp(next, shown, kRowBytes) == 0) continue;
    const int lastColumn = (!lastCellWritable_ && row == rows - 1) ? kColumns - 1 : kColumns;
    for (int column = 0; column < lastColumn; ++column) {
      if (known) {
        // Four unchanged cells at a time, then one.
        while (column + 4 <= lastColumn && SameFour(next + column * 2, shown + column * 2))
          column += 4;
        if (column == lastColumn) break;
        if (SameOne(next + column * 2, shown + column * 2)) continue;
      }
      // A short stretch of unchanged cells since the last one written is
      // written again instead of moving over it.
      if (row_ == row && column_ >= 0 && column_ < column && column - column_ <= kRewrittenGap)
        for (int same = column_; same < column; ++same)
          WriteCell(row, same, next[same * 2], next[same * 2 + 1], out);
      WriteCell(row, column, next[column * 2], next[column * 2 + 1], out);
    }
    std::memcpy(shown, next, kRowBytes);
  }
  valid_ = true;
  WriteCursor(cursor, rows, out);
}

bool FrameWriter::SameRow(const uint8_t* cells, int next, int shown) const {
  return std::memcmp(cells + next * kRowBytes, shown_.data() + shown * kRowBytes, kRowBytes) == 0;
}

// Rows that moved one row up or down since the last frame (the list of
// records scrolling) are moved by the terminal instead of drawn again: the
// band is scrolled, the row it opens is drawn afresh, and the rows the move
// did not bring are drawn as usual.  A band is taken only where it brings
// at least kBandGain rows that differ now, with at most two rows in a row
// that it does not bring (the highlighted row and its neighbour).
void FrameWriter::ScrollWhereRowsMoved(const uint8_t* cells, int rows, std::string& out) {
  constexpr int kBandGain = 4, kSkippedRows = 2;
  if (!v_.scrollRegion || v_.scrollUp.empty() || v_.scrollDown.empty()) return;
  // Too few rows changed for a band to be worth it.
  int changed = 0;
  for (int r = 0; r < rows && changed < kBandGain; ++r) changed += !SameRow(cells, r, r);
  if (changed < kBandGain) return;
  for (const int shift : {1, -1}) {
    // Row r of the new frame stands in row r + shift of the shown one.
    int bestFirst = 0, bestLast = -1, bestGain = 0;
    int first = -1, last = -1, gain = 0, misses = 0;
    const int low = shift > 0 ? 0 : 1, high = shift > 0 ? rows - 2 : rows - 1;
    for (int r = low; r <= high + 1; ++r) {
      const bool brought = r <= high && !rowUnknown_[static_cast<std::size_t>(r + shift)] &&
                           SameRow(cells, r, r + shift);
      if (brought) {
        if (first < 0) first = r;
        last = r;
        misses = 0;
        if (!SameRow(cells, r, r)) ++gain;
        continue;
      }
      if (first >= 0 && ++misses <= kSkippedRows && r <= high) continue;
      if (gain > bestGain) bestFirst = first, bestLast = last, bestGain = gain;
      first = last = -1;
      gain = misses = 0;
    }
    if (bestGain < kBandGain) continue;
    // The band: the rows brought and the row each comes from.
    const int top = shift > 0 ? bestFirst : bestFirst - 1;
    const int bottom = shift > 0 ? bestLast + 1 : bestLast;
    out += ScrollRegion(top, bottom);
    row_ = column_ = -1;
    MoveTo(shift > 0 ? bottom : top, 0, out);
    out += shift > 0 ? v_.scrollUp : v_.scrollDown;
    out += ScrollRegion(0, rows - 1);
    row_ = column_ = -1;  // a scroll region sends the cursor home
    uint8_t* band = shown_.data() + top * kRowBytes;
    const std::size_t moved = static_cast<std::size_t>(bottom - top) * kRowBytes;
    const int opened = shift > 0 ? bottom : top;
    if (shift > 0)
      std::memmove(band, band + kRowBytes, moved);
    else
      std::memmove(band + kRowBytes, band, moved);
    rowUnknown_[static_cast<std::size_t>(opened)] = true;
    return;
  }
}

const std::string& FrameWriter::ScrollRegion(int top, int bottom) {
  for (const Region& region : regions_)
    if (region.top == top && region.bottom == bottom) return region.sequence;
  Region& region = regions_[nextRegion_++ % regions_.size()];
  region = {top, bottom, v_.scrollRegion(top, bottom)};
  return region.sequence;
}

void FrameWriter::WriteCursor(const HardwareCursor& cursor, int rows, std::string& out) {
  const int shape = cursor.Hidden() ? kHidden : cursor.Block() ? kBlock : kNormal;
  if (shape != shape_) {
    // A terminal without a block cursor shows the normal one.
    const std::string& text = shape == kHidden                             ? v_.cursorHidden
                              : shape == kBlock && !v_.cursorBlock.empty() ? v_.cursorBlock
                                                                           : v_.cursorNormal;
    out += text;
    shape_ = shape;
  }
  if (shape == kHidden) return;
  const int row = cursor.row < 1 ? 0 : cursor.row > rows ? rows - 1 : cursor.row - 1;
  const int column = cursor.column < 1          ? 0
                     : cursor.column > kColumns ? kColumns - 1
                                                : cursor.column - 1;
  if (row != row_ || column != column_) MoveTo(row, column, out);
}

}  // namespace qv::platform
