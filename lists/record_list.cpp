/*
 * Shows one index of a data file as a modal window of rows and lets the user scroll, search and
 * pick a record. ListRecords resets the list state, fills the rows around the entry the index
 * stands on, then passes keys to HandleKey until it reports the end. Row texts live in a ring of
 * slots, so a scroll refills one slot and moves ringTop instead of copying rows. Between keys the
 * index stands on the first or last filled row, not on the middle one, and lastMovement records
 * which. FillList rebuilds the ring from the index; Redraw paints from the ring without stepping
 * the index.
 */
#include "lists/record_list.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "console/keyboard.h"
#include "console/video.h"
#include "engine/locking.h"
#include "entry/pictures.h"
#include "platform/cp437.h"
#include "screen/colour_set.h"
#include "screen/window.h"
#include "services/help.h"
#include "util/memory.h"
#include "util/sound.h"

namespace qv {
namespace {

constexpr int kRowTextLength = kListRowTextSize - 1;  // 255
// A slot is a 4-byte record number followed by 256 bytes of text. As 260 is a multiple of 4, the
// record numbers of all slots stay aligned for the int32_t access in SlotRecord.
constexpr int kSlotBytes = 4 + kListRowTextSize;      // 260
constexpr int kMinWidth = 44;                         // the help line
constexpr int kFullWidth = 78;
constexpr int kMaxTyped = 41;
// One byte more than kMaxTyped, so that the longest typed text still ends in a zero.
constexpr int kKeyBufferBytes = 42;
constexpr int kPageSteps = 10;
constexpr int kBriefWidth = 78;
constexpr uint8_t kBlinkBit = 0x80;
constexpr uint8_t kListTextAttribute = 15;
constexpr uint8_t kListFrameAttribute = 31;
constexpr uint8_t kShadowAttribute = 8;
constexpr uint8_t kBoxAttribute = 31;
constexpr uint8_t kColumnSeparator = 0xB3;  // "│"

const std::string kHelpLine =
    std::string("Alt: B>rief Z>oom R>esize M>ove ") + "◄─┘"_cp437.c_str() + " = Select";

// Tells where the index stands relative to the rows: Up means on the topmost filled row, Down on
// the lowest one. None means there is no such relation, so Resynchronise leaves the index where it
// is.
enum class Movement { None, Up, Down };

struct Geometry {
  int left = 2, top = 2, width = kFullWidth, height = 21;
};

struct ListState {
  int file = 0;
  int key = 0;
  IndexFile* index = nullptr;
  Geometry geometry;
  // The geometry Alt-Z returns to from full size. ResizeMode and MoveMode overwrite it when they
  // end.
  Geometry beforeZoom;
  int middle = 1;
  // Counts of filled rows on each side of the middle. They decide when a scroll is refused and how
  // many entries the index must cross to get from one end of the shown rows to the other.
  int above = 0;
  int below = 0;
  Movement lastMovement = Movement::None;
  // Counted from 1. Sideways scrolling keeps it within 1 .. 255 - width, so at width 78 the last
  // value is 177.
  int offset = 1;
  bool brief = false;
  std::string typed;
  // What IncrementalSearch looks for when nothing is typed: at first the caller's start key
  // without trailing blanks, later the leading part of the key buffer after the last search.
  std::string prefix;
  char keyBuffer[kKeyBufferBytes] = {};
  std::string heading;
  std::string blankLine;
  int maxHeight = 21;
  // Lies in 1 .. height. Only the first height slots of the ring are in use, so the value has a
  // meaning only together with the height it was set under.
  int ringTop = 1;  // the slot shown on record row 1
  Window* window = nullptr;
};

// The list module: the application's three routines and its record slots,
// registered once; the row ring, allocated once; the state of the list
// being shown.
struct RecordList {
  ListRecordReaderFunction recordReader = nullptr;
  ListLineBuilderFunction lineBuilder = nullptr;
  ListKeyTransformerFunction keyTransformer = nullptr;
  ListRecordSlotFunction recordSlot = nullptr;
  // The row ring: 46 slots of a record number and a row text.
  uint8_t* ringBuffer = nullptr;
  ListState list;
  // A row's cells as Redraw stores them, kept from row to row (every
  // scroll stores every row), and the help row for the width it was made.
  std::string rowText, rowAttributes, helpRow;
  // No real width is -1, so the first HelpRow call builds the row.
  int helpWidth = -1;
};
RecordList recordList;

int32_t& Slot() { return recordList.recordSlot(recordList.list.file); }

// Slots count from 1, so slot 2 starts at byte 260 and its text at byte 264. The number is 0 for
// an empty row and negative for a record that was locked when read.
int32_t& SlotRecord(int slot) {
  return *reinterpret_cast<int32_t*>(recordList.ringBuffer + (slot - 1) * kSlotBytes);
}
char* SlotText(int slot) {
  return reinterpret_cast<char*>(recordList.ringBuffer + (slot - 1) * kSlotBytes + 4);
}

// Wraps around at the current height. With height 21 and ringTop 20, row 1 is slot 20, row 2 is
// slot 21 and row 3 is slot 1. Changing the height before the middle row's slot has been looked up
// would therefore yield another row's record.
int SlotOfRow(int row) {
  return (recordList.list.ringTop - 1 + row - 1) % recordList.list.geometry.height + 1;
}

// A row text is always 255 characters: shorter lines are padded with blanks
// so that sideways scrolling never reads past a line's end.
void StoreText(char* target, const char* text) {
  const std::size_t length = std::min<std::size_t>(std::strlen(text), kRowTextLength);
  std::memcpy(target, text, length);
  std::memset(target + length, ' ', kRowTextLength - length);
  target[kRowTextLength] = 0;
}

std::string PaddedKey() {
  std::string text(recordList.list.keyBuffer);
  if (static_cast<int>(text.size()) < kBriefWidth) text.resize(kBriefWidth, ' ');
  return text;
}

// A successful step leaves the new entry's record number in the application's slot and its key in
// keyBuffer. FillSlot takes both from there, so it must follow the step directly.
bool StepBack() {
  return PrevIndexKey(*recordList.list.index, Slot(), recordList.list.keyBuffer).Ok();
}
bool StepForward() {
  return NextIndexKey(*recordList.list.index, Slot(), recordList.list.keyBuffer).Ok();
}

// Uses blankLine, so TakeHeading must have run before the first empty row is stored.
void EmptySlot(int slot) {
  SlotRecord(slot) = 0;
  StoreText(SlotText(slot), recordList.list.blankLine.c_str());
}

// Stores the entry the index stands on. In keys-only mode the record is not read, so a lock is not
// noticed and the number stays positive.
void FillSlot(int slot) {
  SlotRecord(slot) = Slot();
  if (recordList.list.brief) {
    StoreText(SlotText(slot), PaddedKey().c_str());
    return;
  }
  recordList.recordReader(recordList.list.file);
  // The sign carries the lock mark: Redraw makes negative rows blink, and whoever needs the plain
  // number takes the absolute value.
  if (StatusFieldLocked) SlotRecord(slot) = -SlotRecord(slot);
  char line[kListRowTextSize] = {};
  recordList.lineBuilder(line, 'D', recordList.list.file, recordList.list.key);
  if (line[0] == 0) {
    // A file without display lines is listed by its keys from now on.
    recordList.list.brief = true;
    StoreText(SlotText(slot), PaddedKey().c_str());
    return;
  }
  StoreText(SlotText(slot), line);
}

// ---- drawing ----

// The width columns of a row text from the offset, blank beyond its end.
const std::string& Visible(const char* text) {
  const std::size_t from = static_cast<std::size_t>(recordList.list.offset - 1);
  const auto width = static_cast<std::size_t>(recordList.list.geometry.width);
  const std::size_t length = std::strlen(text);
  std::string& shown = recordList.rowText;
  if (from < length)
    shown.assign(text + from, std::min(length - from, width));
  else
    shown.clear();
  shown.resize(width, ' ');
  return shown;
}

// Stored only: Redraw draws the window once when every row is in.
void WriteRow(int row, const std::string& text, uint8_t attribute) {
  std::string& attributes = recordList.rowAttributes;
  attributes.assign(text.size(), static_cast<char>(attribute));
  StoreCells(1, row, static_cast<int>(text.size()), text.c_str(), attributes.c_str(),
             recordList.list.window);
}

// The help line centred in the width.
const std::string& HelpRow(int width) {
  // The row depends on the width alone, so it is rebuilt only when that changes. The text has 44
  // characters, so at width 78 it gets 17 blanks in front, and at the minimum width of 44 it fits
  // exactly.
  if (recordList.helpWidth != width) {
    std::string help = kHelpLine.substr(0, static_cast<std::size_t>(width));
    const int lead = (width - static_cast<int>(help.size())) / 2;
    help = std::string(static_cast<std::size_t>(lead), ' ') + help;
    help.resize(static_cast<std::size_t>(width), ' ');
    recordList.helpRow = help;
    recordList.helpWidth = width;
  }
  return recordList.helpRow;
}

// The typed text stands on the bottom frame, after its corner, and the rest
// of the frame edge is redrawn after it (straight onto the screen: the frame
// is not part of the window's buffer).
void WriteTypedText() {
  Window* w = recordList.list.window;
  if (w == nullptr || !w->visible) return;
  const int row = w->viewY + w->viewHeight;
  // The view may reach past the right screen edge, so the text is limited to the columns that are
  // really on screen.
  const int room = std::min<int>(w->viewWidth, Video().columns - w->viewX + 1);
  if (row > Video().rows || room <= 0) return;
  std::string text = recordList.list.typed.substr(0, static_cast<std::size_t>(room));
  // Filling up with the frame's own edge character also wipes characters that Backspace has
  // removed from the typed text.
  text.resize(static_cast<std::size_t>(room), static_cast<char>(w->frame[kBottomEdge]));
  WriteText(AsPlainCodedText(text).c_str(), w->frameAttribute, w->viewX, row, nullptr);
}

// The view is height + 2 rows: the heading on row 1, record row n on window row n + 1, and the
// help line last. The typed text comes after RedrawWindow because it is written to the screen and
// not into the window.
void Redraw() {
  const Geometry& g = recordList.list.geometry;
  const FieldAttributeSet& colours = FieldAttributes();
  WriteRow(1, Visible(recordList.list.heading.c_str()), colours.inactive);
  for (int row = 1; row <= g.height; ++row) {
    const int slot = SlotOfRow(row);
    uint8_t attribute = row == recordList.list.middle ? colours.edit : colours.active;
    // The top bit of a text attribute makes the cell blink, here for records that were locked when
    // read.
    if (SlotRecord(slot) < 0) attribute |= kBlinkBit;
    WriteRow(row + 1, Visible(SlotText(slot)), attribute);
  }
  WriteRow(g.height + 2, HelpRow(g.width), colours.edit);
  RedrawWindow(recordList.list.window);
  WriteTypedText();
}

// ---- filling ----

void Resynchronise() {
  const int32_t target = std::abs(SlotRecord(SlotOfRow(recordList.list.middle)));
  if (target == 0) return;
  if (recordList.list.lastMovement == Movement::Down) {
    while (Slot() != target && StepBack()) {
    }
  } else if (recordList.list.lastMovement == Movement::Up) {
    while (Slot() != target && StepForward()) {
    }
  }
}

void TakeHeading() {
  char line[kListRowTextSize] = {};
  recordList.lineBuilder(line, 'H', recordList.list.file, recordList.list.key);
  recordList.list.heading.assign(kRowTextLength, ' ');
  std::memcpy(recordList.list.heading.data(), line,
              std::min<std::size_t>(std::strlen(line), kRowTextLength));
  // Empty rows keep the heading's column separators and blank out the rest, so that the column
  // lines run on through them.
  recordList.list.blankLine = recordList.list.heading;
  for (char& c : recordList.list.blankLine)
    if (static_cast<uint8_t>(c) != kColumnSeparator) c = ' ';
}

// Rebuilds all rows around the entry that belongs on the middle one. It steps back to find the
// entry for the top row, then fills downward, which leaves the index on the lowest filled row;
// hence Movement::Down at the end.
void FillList() {
  Resynchronise();
  TakeHeading();
  const int height = recordList.list.geometry.height;
  recordList.list.ringTop = 1;
  int count = recordList.list.middle;
  bool stepped = true;
  while (count != 1 && (stepped = StepBack())) --count;
  bool onEntry = true;
  // The failed step went past the first entry, so one step forward returns to it. With middle 11
  // and the third entry current, two steps succeed, count is 9, rows 1 to 8 become empty and above
  // is 2. If the step forward fails too, the index has no entries.
  if (!stepped) onEntry = StepForward();
  for (int row = 1; row < count; ++row) EmptySlot(row);
  recordList.list.above = recordList.list.middle - count;
  if (!onEntry) {
    // An empty index: nothing but empty rows.
    for (int row = count; row <= height; ++row) EmptySlot(row);
    recordList.list.above = recordList.list.below = 0;
    recordList.list.lastMovement = Movement::None;
    Redraw();
    return;
  }
  FillSlot(count);
  stepped = true;
  while (count < height && (stepped = StepForward())) FillSlot(++count);
  // Running off the end is undone, so that the index stands on the last filled row as
  // Movement::Down promises.
  if (!stepped) StepBack();
  for (int row = count + 1; row <= height; ++row) EmptySlot(row);
  recordList.list.below = count - recordList.list.middle;
  recordList.list.lastMovement = Movement::Down;
  Redraw();
}

// ---- scrolling ----

bool ScrollTowardStart() {
  // With nothing above, the middle row already holds the first entry; another scroll would leave
  // the middle row empty.
  if (recordList.list.above == 0) {
    Beep(BeepKind::Refused);
    return false;
  }
  const int height = recordList.list.geometry.height;
  // Moves ringTop back by one slot, from 1 to the highest, so the slot that held the last row
  // becomes row 1 and is refilled below. With height 21, ringTop 1 gives 20 % 21 + 1 = 21.
  recordList.list.ringTop = (recordList.list.ringTop + height - 2) % height + 1;
  if (recordList.list.lastMovement != Movement::Up) {
    // The index is on the lowest filled row and has to reach the topmost one first. With 10 rows
    // above and 10 below the middle that takes 20 steps; further scrolls in the same direction
    // need none.
    for (int i = 0; i < recordList.list.above + recordList.list.below; ++i) StepBack();
    recordList.list.lastMovement = Movement::Up;
  }
  if (StepBack()) {
    FillSlot(recordList.list.ringTop);
  } else {
    EmptySlot(recordList.list.ringTop);
    // No entry is left to bring in, so an empty row enters at the top and one filled row fewer
    // remains above. The step forward puts the index back on the first entry.
    --recordList.list.above;
    StepForward();
  }
  // The old middle entry has moved below the middle; the count grows until that half is full, at
  // middle - 1 rows.
  if (recordList.list.below < recordList.list.middle - 1) ++recordList.list.below;
  Redraw();
  return true;
}

// Mirrors ScrollTowardStart, except that the slot of row 1 is refilled before ringTop moves on;
// the move then turns that slot into the last row.
bool ScrollTowardEnd() {
  if (recordList.list.below == 0) {
    Beep(BeepKind::Refused);
    return false;
  }
  const int height = recordList.list.geometry.height;
  if (recordList.list.lastMovement != Movement::Down) {
    for (int i = 0; i < recordList.list.above + recordList.list.below; ++i) StepForward();
    recordList.list.lastMovement = Movement::Down;
  }
  if (StepForward()) {
    FillSlot(recordList.list.ringTop);
  } else {
    EmptySlot(recordList.list.ringTop);
    --recordList.list.below;
    StepBack();
  }
  recordList.list.ringTop = recordList.list.ringTop % height + 1;
  if (recordList.list.above < recordList.list.middle - 1) ++recordList.list.above;
  Redraw();
  return true;
}

// ---- typing ----

void IncrementalSearch(uint8_t key) {
  if (key == key::Backspace) {
    if (!recordList.list.typed.empty()) recordList.list.typed.pop_back();
  } else if (static_cast<int>(recordList.list.typed.size()) < kMaxTyped) {
    recordList.list.typed.push_back(static_cast<char>(key));
  }
  // Refers to one of the two strings without copying, so prefix must not be changed until the text
  // is in the key buffer.
  const std::string& search =
      recordList.list.typed.empty() ? recordList.list.prefix : recordList.list.typed;
  // The buffer still holds the key of the last step; without clearing it, the end of a longer key
  // would remain behind a shorter search text.
  std::memset(recordList.list.keyBuffer, 0, sizeof recordList.list.keyBuffer);
  std::memcpy(recordList.list.keyBuffer, search.data(),
              std::min<std::size_t>(search.size(), kMaxTyped));
  if (recordList.keyTransformer)
    recordList.keyTransformer(recordList.list.keyBuffer, recordList.list.file, recordList.list.key,
                              recordList.list.keyBuffer);
  if (!SeekKey(*recordList.list.index, Slot(), recordList.list.keyBuffer)) {
    ResetIndexPosition(*recordList.list.index);
    PrevIndexKey(*recordList.list.index, Slot(), recordList.list.keyBuffer);
  }
  // Keeps as many characters of the key buffer as were typed. With nothing typed that is none, so
  // prefix becomes empty after it has been searched.
  recordList.list.prefix.assign(
      recordList.list.keyBuffer,
      std::min(std::strlen(recordList.list.keyBuffer), recordList.list.typed.size()));
  // The search has put the index on the new middle entry. The rows still show the old place, so
  // Resynchronise inside FillList must not walk back to it.
  recordList.list.lastMovement = Movement::None;
  FillList();
}

// ---- window geometry ----

void SetMiddle() { recordList.list.middle = recordList.list.geometry.height / 2 + 1; }

// A change of height changes the ring: the index is first brought back onto
// the middle row's entry under the old geometry, then the list is filled
// around it under the new one.
void RefillAfterHeightChange(int oldHeight) {
  const int newHeight = recordList.list.geometry.height;
  recordList.list.geometry.height = oldHeight;
  // Both the height and middle must still be the old ones here, because together they locate the
  // middle row's slot in the ring.
  Resynchronise();
  recordList.list.lastMovement = Movement::None;
  recordList.list.geometry.height = newHeight;
  SetMiddle();
  FillList();
}

// Moves and sizes the list window's view to g.
void ApplyGeometry(const Geometry& g) {
  Window* w = recordList.list.window;
  MoveWindow(g.left, g.top, w);
  // ResizeView takes changes, not sizes, so the differences to the present view are passed. The 2
  // extra rows are the heading and the help line.
  ResizeView(0, 0, g.width - w->viewWidth, g.height + 2 - w->viewHeight, w);
  recordList.list.geometry = g;
}

void Zoom() {
  const int oldHeight = recordList.list.geometry.height;
  // Only the size decides whether the list counts as zoomed; its position is not compared.
  const bool full = recordList.list.geometry.width == kFullWidth &&
                    recordList.list.geometry.height == recordList.list.maxHeight;
  if (!full) {
    recordList.list.beforeZoom = recordList.list.geometry;
    ApplyGeometry(Geometry{2, 2, kFullWidth, recordList.list.maxHeight});
  } else {
    ApplyGeometry(recordList.list.beforeZoom);
  }
  // ApplyGeometry has already stored the new height, so the old one is handed over for finding the
  // middle entry in the ring.
  RefillAfterHeightChange(oldHeight);
}

// Returns null when the box cannot be opened. The modes then still work, just without the box.
Window* OpenModeBox(const char* title) {
  const Geometry& g = recordList.list.geometry;
  const std::string framed = std::string(" ") + title + " ";
  if (!OpenWindow(0, g.left + 1, g.top + 1, 19, 2, kBoxAttribute, kBoxAttribute, kShadowAttribute,
                  kSingleFrame.c_str(), kTitleTopCentred, framed.c_str()))
    return nullptr;
  Window* box = TopWindow();
  auto centred = [](const std::string& text) {
    return std::string(static_cast<std::size_t>((19 - static_cast<int>(text.size())) / 2), ' ') +
           text;
  };
  const std::string first = std::string("Use ") + "←→↑↓"_cp437.c_str();
  const std::string second = std::string(" ") + "◄─┘"_cp437.c_str() + " when finished.";
  WriteText(AsPlainCodedText(centred(first)).c_str(), 0, 1, 1, box);
  WriteText(AsPlainCodedText(centred(second)).c_str(), 0, 1, 2, box);
  ShowWindow(Visibility::Shown, box);
  return box;
}

// A column added on the right shows blanks until the rows are drawn again.
void BlankColumn(int column, int height) {
  const std::string cell(1, ' ');
  const std::string attribute(1, static_cast<char>(kListTextAttribute));
  for (int row = 1; row <= height + 2; ++row)
    WriteCells(column, row, 1, cell.c_str(), attribute.c_str(), recordList.list.window);
}

// The new size takes effect on the rows when the mode ends: until then the
// ring keeps the old height.
void ResizeMode() {
  Window* box = OpenModeBox("Resize");
  // A working copy: the list's own geometry must keep the old height while the ring is still laid
  // out for it.
  Geometry g = recordList.list.geometry;
  for (;;) {
    const uint8_t key = ReadKey();
    // An ordinary key ends the mode, as does an extended key other than the four arrows. The key
    // is used up and does not reach HandleKey.
    if (!Keyboard().lastKeyExtended) break;
    if (key == key::Up) {
      if (g.height > 6) {
        // Steps of two keep the height odd, which SetMiddle needs for equal halves. The last step
        // down goes from 7 to 5.
        g.height -= 2;
        ResizeView(0, 0, 0, -2, recordList.list.window);
      }
    } else if (key == key::Down) {
      if (g.top + g.height < recordList.list.maxHeight) {
        g.height += 2;
        ResizeView(0, 0, 0, 2, recordList.list.window);
      }
    } else if (key == key::Left) {
      if (g.width > kMinWidth) {
        --g.width;
        ResizeView(0, 0, -1, 0, recordList.list.window);
      }
    } else if (key == key::Right) {
      if (g.left + g.width - 1 < kFullWidth) {
        ++g.width;
        ResizeView(0, 0, 1, 0, recordList.list.window);
        BlankColumn(g.width, std::max(g.height, recordList.list.geometry.height));
      }
    } else {
      break;
    }
    // Changing the list window may cover the box, so it is brought to the front again.
    if (box != nullptr) RaiseWindow(box);
  }
  CloseWindow(box);
  const int oldHeight = recordList.list.geometry.height;
  recordList.list.geometry = g;
  recordList.list.beforeZoom = g;
  // The ring depends on the height alone; after a change of width it is enough to draw the rows
  // again.
  if (g.height != oldHeight)
    RefillAfterHeightChange(oldHeight);
  else
    Redraw();
}

void MoveMode() {
  Window* box = OpenModeBox("Move");
  // A reference, unlike in ResizeMode: a move leaves the ring as it is, so the position can be
  // updated with each step.
  Geometry& g = recordList.list.geometry;
  for (;;) {
    const uint8_t key = ReadKey();
    if (!Keyboard().lastKeyExtended) break;
    std::optional<WindowStep> direction;
    if (key == key::Up && g.top > 2) {
      direction = WindowStep::Up;
      --g.top;
    } else if (key == key::Down && g.top + g.height < recordList.list.maxHeight + 2) {
      direction = WindowStep::Down;
      ++g.top;
    } else if (key == key::Left && g.left > 2) {
      direction = WindowStep::Left;
      --g.left;
    } else if (key == key::Right && g.left + g.width < 80) {
      direction = WindowStep::Right;
      ++g.left;
    } else if (key != key::Up && key != key::Down && key != key::Left && key != key::Right) {
      break;
    }
    if (direction) {
      StepWindow(*direction, recordList.list.window);
      StepWindow(*direction, box);
      // The typed text is not part of the window's buffer and has to be written again at the new
      // place.
      WriteTypedText();
    }
  }
  CloseWindow(box);
  recordList.list.beforeZoom = g;
}

// ---- geometry rules and opening ----

Geometry AdjustedGeometry(int left, int top, int width, int height) {
  const int rows = Video().rows, columns = Video().columns;
  if (height % 2 == 0) --height;
  if (height < 5) height = 5;
  if (height > rows - 4) height = 21;
  if (width < kMinWidth) width = kMinWidth;
  if (width > columns - 2) width = columns - 2;
  if (left < 2) left = 2;
  if (left > columns - 4) left = columns - 4;
  if (top < 2) top = 2;
  if (top > rows - 4) top = rows - 4;
  if (left + width > columns) left = 2;
  if (top + height > rows) top = 2;
  return Geometry{left, top, width, height};
}

int MaxListHeight() {
  const int height = Video().rows - 4;
  // On a 50-line screen rows - 4 is 46, an even number; 45 keeps the middle row centred.
  return height == 46 ? 45 : height;
}

bool OpenListWindow() {
  const Geometry& g = recordList.list.geometry;
  // Opened at the largest size, then the view is reduced to the wanted one. Zooming and resizing
  // later only change how much of this window is in view.
  if (!OpenWindow(0, g.left, g.top, kFullWidth, recordList.list.maxHeight + 2, kListTextAttribute,
                  kListFrameAttribute, kShadowAttribute, kSingleFrame.c_str(), kTitleTopCentred,
                  " List of Records "))
    return false;
  recordList.list.window = TopWindow();
  ResizeView(0, 0, g.width - kFullWidth, g.height - recordList.list.maxHeight,
             recordList.list.window);
  ShowWindow(Visibility::Shown, recordList.list.window);
  return true;
}

// Horizontal scrolling is refused in keys-only mode and at either limit.
bool SidewaysRefused(bool towardEnd) {
  if (recordList.list.brief) return true;
  if (towardEnd) return recordList.list.offset + recordList.list.geometry.width >= kRowTextLength;
  return recordList.list.offset == 1;
}

// One column (or ten: byTen) toward the line's end or its start; refused
// with a beep in keys-only mode and at either limit.
void ScrollSideways(bool towardEnd, bool byTen) {
  if (SidewaysRefused(towardEnd)) {
    Beep(BeepKind::Refused);
    return;
  }
  const int width = recordList.list.geometry.width;
  if (towardEnd && !byTen)
    ++recordList.list.offset;
  else if (towardEnd)
    recordList.list.offset = recordList.list.offset + width >= 245 ? kRowTextLength - width
                                                                   : recordList.list.offset + 10;
  else if (!byTen)
    --recordList.list.offset;
  else
    recordList.list.offset = recordList.list.offset < 11 ? 1 : recordList.list.offset - 10;
  Redraw();
}

// One key of the list; false when the list is left.
bool HandleKey(uint8_t key, int32_t& result) {
  const bool extended = Keyboard().lastKeyExtended;
  // Any extended key or Enter ends the typed search, so the next character starts a new one. Tab
  // is not extended and leaves the typed text alone.
  if (extended || key == key::Enter) recordList.list.typed.clear();
  if (!extended) {
    switch (key) {
      case key::Enter:
        // The middle row is empty only when the index has no entries, and the result is then 0,
        // the same as for Esc.
        result = std::abs(SlotRecord(SlotOfRow(recordList.list.middle)));
        return false;
      case key::Esc: result = 0; return false;
      case key::Tab: ScrollSideways(true, true); return true;
      default: IncrementalSearch(key); return true;
    }
  }
  switch (key) {
    case key::F10: result = std::abs(SlotRecord(SlotOfRow(recordList.list.middle))); return false;
    case key::Up: ScrollTowardStart(); break;
    case key::Down: ScrollTowardEnd(); break;
    case key::PgUp:
      // A page is ten single scrolls and stops at the first refused one, so the beep sounds once
      // at most.
      for (int i = 0; i < kPageSteps && ScrollTowardStart(); ++i) {
      }
      break;
    case key::PgDn:
      for (int i = 0; i < kPageSteps && ScrollTowardEnd(); ++i) {
      }
      break;
    case key::Left:
    case key::ShiftTab:
    case key::CtrlLeft: ScrollSideways(false, key != key::Left); break;
    case key::Right:
    case key::CtrlRight: ScrollSideways(true, key != key::Right); break;
    case key::AltB:
      recordList.list.brief = !recordList.list.brief;
      // Keys-only mode refuses sideways scrolling, so an offset kept from the full lines could not
      // be undone there.
      recordList.list.offset = 1;
      FillList();
      break;
    case key::F1: RecordListHelp(); break;
    case key::AltZ: Zoom(); break;
    case key::AltR: ResizeMode(); break;
    case key::AltM: MoveMode(); break;
    default: break;
  }
  return true;
}

// A click on a record row: the middle row is taken (Enter); another row
// holding a record is brought to the middle, as that many Up or Down keys
// would; anywhere else the click does nothing.
bool ListClick(const MouseClick& click, uint8_t* key) {
  const Window* w = recordList.list.window;
  if (w == nullptr || click.buttons != 1) return false;
  const int row = click.row - w->viewY;  // record rows start below the heading
  if (click.column < w->viewX || click.column >= w->viewX + w->viewWidth || row < 1 ||
      row > recordList.list.geometry.height || SlotRecord(SlotOfRow(row)) == 0)
    return false;
  if (row == recordList.list.middle) {
    *key = key::Enter;
    return true;
  }
  recordList.list.typed.clear();
  // A click on row 14 with middle 11 scrolls three times toward the end. At most one of the two
  // loops runs, since the row is either below or above the middle.
  for (int step = row; step > recordList.list.middle && ScrollTowardEnd(); --step) {
  }
  for (int step = row; step < recordList.list.middle && ScrollTowardStart(); ++step) {
  }
  return false;
}

// The click handler exists only during this read, so the keys that ResizeMode and MoveMode read
// themselves come without ListClick.
uint8_t ReadListKey() {
  const ClickHandlerScope clicks(ListClick);
  return ReadKey();
}

}  // namespace

void SetListRecordReader(ListRecordReaderFunction reader) { recordList.recordReader = reader; }
void SetListLineBuilder(ListLineBuilderFunction builder) { recordList.lineBuilder = builder; }
void SetListKeyTransformer(ListKeyTransformerFunction transformer) {
  recordList.keyTransformer = transformer;
}
void SetListRecordSlot(ListRecordSlotFunction slot) { recordList.recordSlot = slot; }

// Has to run before the routines are registered: the first call clears the reader, the line
// builder and the transformer, and ListRecords makes that call itself if nobody has. Later calls
// do nothing.
void RecordListInit() {
  static bool started = false;
  if (started) return;
  started = true;
  recordList.ringBuffer = static_cast<uint8_t*>(AllocOrDie(kListRingSlots * kSlotBytes));
  std::memset(recordList.ringBuffer, 0, kListRingSlots * kSlotBytes);
  recordList.recordReader = nullptr;
  recordList.lineBuilder = nullptr;
  recordList.keyTransformer = nullptr;
}

int32_t ListRecords(int file, int key, const char* startKey, IndexFile& index, int left, int top,
                    int width, int height) {
  RecordListInit();
  if (recordList.recordReader == nullptr || recordList.lineBuilder == nullptr ||
      recordList.recordSlot == nullptr)
    return -1;
  // Starts from a fresh state on each call. Movement::None in it matters most: the ring may still
  // hold rows of an earlier list, and Resynchronise must not follow them.
  recordList.list = ListState{};
  recordList.list.file = file;
  recordList.list.key = key;
  recordList.list.index = &index;
  recordList.list.maxHeight = MaxListHeight();
  recordList.list.geometry = AdjustedGeometry(left, top, width, height);
  recordList.list.beforeZoom = recordList.list.geometry;
  SetMiddle();
  recordList.list.prefix = startKey != nullptr ? startKey : "";
  while (!recordList.list.prefix.empty() && recordList.list.prefix.back() == ' ')
    recordList.list.prefix.pop_back();
  if (recordList.list.prefix.size() > kMaxTyped) recordList.list.prefix.resize(kMaxTyped);
  if (!OpenListWindow()) return -1;
  FillList();
  DelayMs(100);
  // Keys pressed before the list was on screen are dropped, so that they neither search nor pick a
  // record.
  FlushKeyboard();
  int32_t result = -1;
  while (HandleKey(ReadListKey(), result)) {
  }
  CloseWindow(recordList.list.window);
  return result;
}

RecordListView CurrentRecordListView() {
  RecordListView view;
  view.left = recordList.list.geometry.left;
  view.top = recordList.list.geometry.top;
  view.width = recordList.list.geometry.width;
  view.height = recordList.list.geometry.height;
  view.middle = recordList.list.middle;
  view.above = recordList.list.above;
  view.below = recordList.list.below;
  view.offset = recordList.list.offset;
  view.brief = recordList.list.brief;
  // Points into the list's own string, so it holds only until the typed text changes or another
  // list starts.
  view.typed = recordList.list.typed.c_str();
  return view;
}

// Gives the stored number with its sign, so a caller who wants the plain record number must take
// the absolute value.
int32_t ListRowRecord(int row) {
  assert(row >= 1 && row <= recordList.list.geometry.height && recordList.ringBuffer != nullptr);
  return SlotRecord(SlotOfRow(row));
}

const char* ListRowText(int row) {
  assert(row >= 1 && row <= recordList.list.geometry.height && recordList.ringBuffer != nullptr);
  return SlotText(SlotOfRow(row));
}

// Writes at most 252 characters and the closing zero, so out needs 253 bytes. When every field is
// skipped the line is empty, which FillSlot takes as a file without display lines if a line
// builder passes it on.
void BuildRecordLine(char* out, const RecordLineField* fields, int count, int operatorLevel) {
  constexpr std::size_t kLimit = 252;
  std::string line;
  for (int i = 0; i < count; ++i) {
    const RecordLineField& field = fields[i];
    if (field.type == 'M' || field.accessLevel > operatorLevel) continue;
    char shown[256] = {};
    FormatField(shown, field.value, field.type, 0, 0, field.picture);
    const std::string piece = std::string(" ") + "│"_cp437.c_str() + " " + shown;
    if (line.size() + piece.size() > kLimit) {
      // The last piece is cut to what still fits: with 240 characters in the line, only 12 more
      // are taken and the remaining fields are left out.
      line += piece.substr(0, kLimit - line.size());
      break;
    }
    line += piece;
  }
  std::memcpy(out, line.c_str(), line.size() + 1);
}

}  // namespace qv
