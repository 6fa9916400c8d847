/*
 * Holds the text screen's state in one module-wide object and provides the routines that copy,
 * fill and write two-byte cells into the screen or a buffer. VideoInit reads the mode and cursor,
 * chooses the attribute map and registers the actions that restore cursor shape and colour at
 * exit; Video() supplies usable values if called earlier. The copy routines clip to that geometry
 * and can translate attributes through the map, while the fill and coded-text routines store
 * attributes unmapped. Column spans written on each row are kept separately, to be marked, queried
 * and dropped.
 */
#include "console/video.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <string>

#include "platform/display.h"
#include "platform/process.h"
#include "console/console.h"

namespace qv {
namespace {

// The byte after FFh picks the escape. As 01h and 02h are commands there, the form FFh B cannot
// write those two characters; they go into the text without an escape.
constexpr uint8_t kEscape = 0xFF;
constexpr uint8_t kSetAttribute = 0x02;
constexpr uint8_t kRepeat = 0x01;

// Attribute as a monochrome screen can show it: normal, bright, reverse,
// underline-free "dim" (08h) or nothing.
constexpr uint8_t MonochromeAttribute(int attribute) {
  // Without this case blinking black on black would come out as 80h, with nothing to see; 88h
  // makes it blinking dim.
  if (attribute == 0x80) return 0x88;
  const int foreground = attribute & 0x0F;
  const int background = (attribute >> 4) & 0x07;
  const int blink = attribute & 0x80;
  int shown;
  if (background == 0) {
    // On black, colour 0 stays invisible, 1 to 7 become normal and 8 to 15 bright: 0Eh gives 0Fh.
    shown = foreground == 0 ? 0x00 : foreground < 8 ? 0x07 : 0x0F;
  } else if (background == 7) {
    // Text on background 7 turns into reverse, so 74h and 7Fh both give 70h; 77h keeps its equal
    // colours and stays hidden.
    shown = foreground == 7 ? 0x77 : 0x70;
  } else if (foreground == 0) {
    shown = 0x70;
  } else if (foreground == background) {
    // Equal colours from 1 to 6 arrive here, so 11h, unreadable in colour, shows as dim text.
    shown = 0x08;
  } else {
    shown = foreground < 8 ? 0x07 : 0x0F;
  }
  // Blink is carried over from the input: 9Eh is bright text on a colour, so 0Fh, and comes out as
  // 8Fh.
  return static_cast<uint8_t>(shown | blink);
}

// Built at compile time with one entry for each attribute byte, so mapping a cell is one lookup
// and a byte index cannot run past the table.
constexpr std::array<uint8_t, 256> MakeMap(bool monochrome) {
  std::array<uint8_t, 256> map{};
  for (int i = 0; i < 256; ++i)
    map[i] = monochrome ? MonochromeAttribute(i) : static_cast<uint8_t>(i);
  return map;
}

constexpr std::array<uint8_t, 256> kIdentity = MakeMap(false);
constexpr std::array<uint8_t, 256> kMonochrome = MakeMap(true);

// Until start-up reads the real shape, the shapes follow the PC default
// (scan lines 6 to 7).
struct CursorShapes {
  CursorState startup{6, 7, 1, 1};
  CursorState normal{6, 7, 1, 1};
  CursorState block{0, 7, 1, 1};
  CursorState hidden{0x36, 7, 1, 1};
};

// The video module: the mode found at start-up, the cursor shapes, the
// insert flag and the count of retrace waits under snow avoidance.
// The columns written on one screen row past the window manager; first 0
// for none.
struct WrittenSpan {
  uint8_t first = 0;
  uint8_t last = 0;
};

// The layer's shared state. writtenRows must change together with the spans, because the queries
// below return early when it is 0.
struct VideoModule {
  VideoState state{};
  CursorShapes shapes{};
  bool started = false;
  bool insertMode = false;
  long snowWaits = 0;
  WrittenSpan written[platform::kMaxRows];
  int writtenRows = 0;  // rows with a span, so that a clean screen is one test
};
VideoModule video;

// Looks for name as a whole word after - or /, from argument 1 on. The argument is put in capitals
// before comparing, so name must be in capitals: -lcd matches LCD, /CSX does not match CS.
bool SwitchGiven(const char* name) {
  const auto& arguments = platform::Arguments();
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    if (a.size() < 2 || (a[0] != '-' && a[0] != '/')) continue;
    std::string word = a.substr(1);
    for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (word == name) return true;
  }
  return false;
}

void RestoreStartupCursor() { CursorOp(CursorOperation::SetShape, video.shapes.startup); }
void RestoreStartAttribute() { ConsoleTextAttribute(video.state.startAttribute); }

// Under snow avoidance a CGA screen could only be written during retraces;
// a terminal has no retrace, so the wait is only counted.
bool SnowAvoided(const uint8_t* target) {
  // The base pointer is compared, so a caller writing to the screen has to pass its start and give
  // the position separately. Other buffers and mode 7 count no waits.
  if (!video.state.snowCheck || target != video.state.screen || video.state.startMode == 7)
    return false;
  return true;
}

int ScreenCells() { return Video().rows * Video().columns; }

// The cell-write rule: attribute 0 keeps the target's attribute, character 0
// keeps the target's character.
void PutCell(uint8_t* cell, uint8_t character, uint8_t attribute) {
  if (character != 0) cell[0] = character;
  if (attribute != 0) cell[1] = attribute;
}

}  // namespace

const VideoState& Video() {
  // The null screen pointer tells that nothing has been filled in. VideoInit later overwrites what
  // is set here.
  if (!video.state.screen) {
    // Before start-up the layer still works on the platform's geometry.
    video.state.screen = platform::VideoMemory();
    video.state.attributeMap = kIdentity.data();
    video.state.rows = platform::Display().ModeInfo().rows;
  }
  return video.state;
}

void VideoInit() {
  // A second run would register the exit actions again and take whatever cursor shape stood at
  // that moment for the start-up one.
  if (video.started) return;
  video.started = true;
  CursorState found;
  CursorOp(CursorOperation::Read, found);
  video.shapes.startup = video.shapes.normal = found;
  video.shapes.block = found;
  video.shapes.block.startLine = 0;
  video.shapes.hidden = found;
  // The low bits of the start line are kept: 6 becomes 36h.
  video.shapes.hidden.startLine = static_cast<uint8_t>(found.startLine | 0x30);
  platform::RegisterExitAction(RestoreStartupCursor);

  // The attribute must be read before the next call sets 0Fh, because RestoreStartAttribute puts
  // this value back at exit.
  GetTextInfo(video.state.startMode, video.state.columns, video.state.rows,
              video.state.startAttribute);
  ConsoleTextAttribute(0x0F);
  const bool monochromeMode =
      video.state.startMode == 0 || video.state.startMode == 2 || video.state.startMode == 7;
  video.state.screen = platform::VideoMemory();
  video.state.lcd = SwitchGiven("LCD");
  video.state.snowCheck = SwitchGiven("CS");
  video.state.attributeMap =
      (monochromeMode || video.state.lcd) ? kMonochrome.data() : kIdentity.data();
  platform::RegisterExitAction(RestoreStartAttribute);
}

const uint8_t* IdentityMap() { return kIdentity.data(); }
const uint8_t* MonochromeMap() { return kMonochrome.data(); }
uint8_t MapAttribute(uint8_t attribute) { return Video().attributeMap[attribute]; }
long SnowWaitCount() { return video.snowWaits; }
// A setting made before VideoInit does not last, since start-up sets the flag again from the
// switch.
void SetSnowCheck(bool on) {
  Video();
  video.state.snowCheck = on;
}

// Turns the run into linear cell offsets and cuts it at row ends. On 80 columns, x 79, y 1 and
// count 4 give offsets 78 up to 82, so row 1 is marked 79 to 80 and row 2 is marked 1 to 2.
void MarkScreenWritten(int x, int y, int count) {
  const int columns = Video().columns, rows = Video().rows;
  long offset = static_cast<long>(y - 1) * columns + (x - 1);
  // The end is worked out before offset is raised to 0, so a run that begins off the screen loses
  // its leading cells instead of being shifted.
  const long end = std::min<long>(offset + count, static_cast<long>(rows) * columns);
  offset = std::max<long>(offset, 0);
  while (offset < end) {
    const int row = static_cast<int>(offset / columns);
    const int first = static_cast<int>(offset % columns) + 1;
    const int last =
        static_cast<int>(std::min<long>(end - row * static_cast<long>(columns), columns));
    WrittenSpan& span = video.written[row];
    if (span.first == 0) {
      ++video.writtenRows;
      span = {static_cast<uint8_t>(first), static_cast<uint8_t>(last)};
    } else {
      // One span cannot hold a gap: marks at 1 to 5 and 70 to 75 become 1 to 75. A query may thus
      // report columns that were not written, but it does not miss written ones.
      span.first = static_cast<uint8_t>(std::min<int>(span.first, first));
      span.last = static_cast<uint8_t>(std::max<int>(span.last, last));
    }
    offset = static_cast<long>(row + 1) * columns;
  }
}

void MarkWholeScreenWritten() { MarkScreenWritten(1, 1, Video().rows * Video().columns); }

bool AnyScreenWritten() { return video.writtenRows != 0; }

bool ScreenWrittenWithin(int left, int top, int right, int bottom) {
  if (video.writtenRows == 0) return false;
  for (int row = std::max(top, 1); row <= std::min<int>(bottom, Video().rows); ++row) {
    const WrittenSpan& span = video.written[row - 1];
    // Two inclusive ranges meet when neither starts after the other ends: span 10 to 20 meets
    // columns 20 to 30, but not 21 to 30.
    if (span.first != 0 && span.first <= right && span.last >= left) return true;
  }
  return false;
}

void ForgetScreenWritten(int left, int top, int right, int bottom) {
  if (video.writtenRows == 0) return;
  for (int row = std::max(top, 1); row <= std::min<int>(bottom, Video().rows); ++row) {
    WrittenSpan& span = video.written[row - 1];
    // A span reaching outside the columns is kept whole, or the mark on the part outside would be
    // lost. Span 10 to 20 survives a call for columns 10 to 19.
    if (span.first == 0 || span.first < left || span.last > right) continue;
    span = {};
    --video.writtenRows;
  }
}

// Source rows lie width + sourceSkip cells apart and target rows one screen row apart, so target
// needs the screen's layout. Source and target must not overlap, because rows may be copied with
// memcpy.
void CopyRect(int x, int y, int width, int rows, int sourceSkip, uint8_t* target,
              const uint8_t* source) {
  if (width <= 0 || rows <= 0) return;
  const VideoState& v = Video();
  const bool snow = SnowAvoided(target);
  // The part of each row that lies on the screen.
  const int first = std::max(1, x), last = std::min<int>(v.columns, x + width - 1);
  if (first > last) return;
  const bool asTheyAre = snow || v.attributeMap == kIdentity.data();
  for (int r = 0; r < rows; ++r) {
    const int row = y + r;
    if (row < 1 || row > v.rows) continue;
    // Cells clipped on the left are skipped in the source as well: x of -1 and width 5 give first
    // 1 and last 3, so three cells are copied from source cell 2, counted from 0.
    const uint8_t* from =
        source + (static_cast<std::ptrdiff_t>(r) * (width + sourceSkip) + (first - x)) * 2;
    uint8_t* to = target + ((row - 1) * v.columns + (first - 1)) * 2;
    const int cells = last - first + 1;
    if (snow) video.snowWaits += cells;
    if (asTheyAre) {
      std::memcpy(to, from, static_cast<std::size_t>(cells) * 2);
      continue;
    }
    for (int c = 0; c < cells; ++c) {
      to[c * 2] = from[c * 2];
      to[c * 2 + 1] = v.attributeMap[from[c * 2 + 1]];
    }
  }
}

// Unlike CopyRect, the source has the same layout as the target, and the run lies at the same
// offset in both.
void CopyLine(int x, int y, int count, RunDirection direction, uint8_t* target,
              const uint8_t* source) {
  const VideoState& v = Video();
  const bool snow = SnowAvoided(target);
  const int offset = (y - 1) * v.columns + (x - 1);
  const int step = direction == RunDirection::Horizontal ? 1 : v.columns;
  const int cells = ScreenCells();
  // An offset inside the screen keeps the division below from going negative. With 2000 cells and
  // 80 columns, a vertical run from offset 1840 has (1999 - 1840) / 80 + 1 = 2 cells left, a
  // horizontal one from 1990 has 10.
  if (count <= 0 || offset < 0 || offset >= cells) return;
  // The run stops where it would leave the screen.
  const int copied = std::min(count, (cells - 1 - offset) / step + 1);
  if (snow) video.snowWaits += copied;
  const bool attributesAsTheyAre = snow || v.attributeMap == kIdentity.data();
  if (step == 1 && attributesAsTheyAre) {
    // Windows are saved and restored a row at a time: one block copy.
    std::memmove(target + offset * 2, source + offset * 2, static_cast<std::size_t>(copied) * 2);
    return;
  }
  uint8_t* to = target + offset * 2;
  const uint8_t* from = source + offset * 2;
  for (int i = 0; i < copied; ++i, to += step * 2, from += step * 2) {
    to[0] = from[0];
    to[1] = attributesAsTheyAre ? from[1] : v.attributeMap[from[1]];
  }
}

// The target must have room for count cells, as no limit is passed. Five cells grow from 2 to 4, 8
// and 10 bytes; the last copy is cut to the 2 bytes left, and source and destination of a copy do
// not overlap.
void FillCells(int count, uint8_t character, uint8_t attribute, uint8_t* target) {
  if (count <= 0) return;
  // One cell, then the filled part copied onto the rest, doubling each time.
  target[0] = character;
  target[1] = attribute;
  const std::size_t total = static_cast<std::size_t>(count) * 2;
  for (std::size_t filled = 2; filled < total;) {
    const std::size_t part = std::min(filled, total - filled);
    std::memcpy(target + filled, target, part);
    filled += part;
  }
}

// Walks the text and stores characters step bytes apart, ending at the NUL, at a cut-off escape or
// when the target is full. Positions depend on rowLength, not on the screen's columns, so target
// may be a buffer of another width.
void WriteCoded(int x, int y, uint8_t attribute, RunDirection direction, int rowLength, int limit,
                uint8_t* target, const char* text) {
  const int step = (direction == RunDirection::Horizontal ? 1 : rowLength) * 2;
  long offset = (static_cast<long>(y - 1) * rowLength + (x - 1)) * 2;
  if (offset < 0) return;
  const bool snow = SnowAvoided(target);
  const auto* p = reinterpret_cast<const uint8_t*>(text);
  // One cell; false once the target is full.
  auto put = [&](uint8_t character) {
    // Both bytes of the cell must lie below limit, which matters when limit is odd.
    if (offset + 1 >= limit) return false;
    PutCell(target + offset, character, attribute);
    if (snow) ++video.snowWaits;
    offset += step;
    return offset < limit;
  };
  while (*p) {
    if (*p != kEscape) {
      // A run of plain characters, the common case, cell after cell.
      if (!snow && attribute != 0) {
        while (*p && *p != kEscape && offset + 1 < limit) {
          target[offset] = *p++;
          target[offset + 1] = attribute;
          offset += step;
        }
        if (offset + 1 >= limit) return;
        continue;
      }
      if (!put(*p++)) return;
      continue;
    }
    // An escape needs three more bytes before the end of the text.
    if (!p[1] || !p[2] || !p[3]) return;
    // p[2] is known not to be 0, so an escape cannot switch to attribute 0, which keeps the
    // target's colours; that has to come in as the argument.
    if (p[1] == kSetAttribute) {
      attribute = p[2];
      p += 3;
    } else if (p[1] == kRepeat) {
      // The count is at least 1 here, since a zero byte has already ended the text. FFh 01h 05h
      // followed by a dash writes five dashes.
      for (int n = 0; n < p[2]; ++n)
        if (!put(p[3])) return;
      p += 4;
    } else {
      if (!put(p[1])) return;
      p += 2;
    }
  }
}

std::string AsPlainCodedText(const std::string& text) {
  if (text.find(static_cast<char>(kEscape)) == std::string::npos) return text;
  std::string coded;
  for (char c : text) {
    // Where char is signed, FFh reads as -1 and would not equal kEscape without the cast.
    if (static_cast<uint8_t>(c) == kEscape) coded += static_cast<char>(kEscape);
    coded += c;
  }
  return coded;
}

// Characters stay as they are, and the attribute is stored unmapped. The run ends at the first
// cell outside the target, so a start before it writes nothing even if later cells would lie
// inside.
void SetAttrRun(int x, int y, uint8_t attribute, RunDirection direction, int rowLength, int limit,
                uint8_t* target, int count) {
  const int step = (direction == RunDirection::Horizontal ? 1 : rowLength) * 2;
  long offset = (static_cast<long>(y - 1) * rowLength + (x - 1)) * 2;
  for (int i = 0; i < count; ++i, offset += step) {
    if (offset < 0 || offset + 1 >= limit) return;
    target[offset + 1] = attribute;
  }
}

// SetShape leaves the position alone and Move leaves the shape alone, so a caller need fill in
// just the fields its operation uses. The state is a non-const reference because Read writes to
// it.
void CursorOp(CursorOperation op, CursorState& cursorState) {
  platform::HardwareCursor& hardware = platform::Cursor();
  switch (op) {
    case CursorOperation::SetShape:
      hardware.startLine = cursorState.startLine;
      hardware.endLine = cursorState.endLine;
      break;
    case CursorOperation::Move:
      hardware.row = cursorState.row;
      hardware.column = cursorState.column;
      break;
    case CursorOperation::Read:
      cursorState.startLine = hardware.startLine;
      cursorState.endLine = hardware.endLine;
      cursorState.row = hardware.row;
      cursorState.column = hardware.column;
      break;
  }
}

// The mode is flipped first, then the matching shape is copied to the caller's state and shown.
// Row and column in that state are not touched.
void ToggleInsertCursor(CursorState& cursorState) {
  video.insertMode = !video.insertMode;
  const CursorState& shape = video.insertMode ? video.shapes.block : video.shapes.normal;
  cursorState.startLine = shape.startLine;
  cursorState.endLine = shape.endLine;
  CursorOp(CursorOperation::SetShape, cursorState);
}

bool InsertMode() { return video.insertMode; }
// The three shapes are references into the module's state, so a caller that holds one sees the
// values VideoInit puts there.
const CursorState& HiddenCursor() { return video.shapes.hidden; }
const CursorState& NormalCursor() { return video.shapes.normal; }
const CursorState& BlockCursor() { return video.shapes.block; }

void ShowInsertModeCursor() {
  CursorState c;
  CursorOp(CursorOperation::Read, c);
  const CursorState& shape = InsertMode() ? BlockCursor() : NormalCursor();
  c.startLine = shape.startLine;
  c.endLine = shape.endLine;
  CursorOp(CursorOperation::SetShape, c);
}

// Asks the platform on each call instead of using the stored state, which is why VideoInit can use
// it to fill that state.
void GetTextInfo(uint8_t& mode, uint8_t& columns, uint8_t& rows, uint8_t& attribute) {
  const platform::TextModeInfo info = platform::Display().ModeInfo();
  mode = info.mode;
  columns = info.columns;
  rows = info.rows;
  attribute = info.attribute;
}

}  // namespace qv
