#include "entry/memo_editor.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "console/keyboard.h"
#include "console/video.h"
#include "entry/calendar.h"
#include "entry/field_editor.h"
#include "entry/pictures.h"
#include "screen/colour_set.h"
#include "services/help.h"
#include "util/dates.h"
#include "util/numbers.h"
#include "util/sound.h"

namespace qv {

namespace {

constexpr uint8_t kBarCharacter = 176;    // "░"
constexpr uint8_t kThumbCharacter = 219;  // "█"
constexpr int kMaxMemoRows = 50;

// The edit in progress.  Positions are 1-based, as in the layout.
struct MemoEdit {
  std::string* text = nullptr;
  MemoLayout layout;
  int x = 1, y = 1;              // as given (window-relative)
  int screenX = 1, screenY = 1;  // the same on the screen
  Window* window = nullptr;
  Window* bar = nullptr;
  int position = 1;
  int top = 1;
  int thumbRow = 1;
  uint8_t inputColour = 0x0F;
  CharSet exits;
};

// The memo editor: the edit in progress and the view it reports.
struct MemoEditor {
  MemoEdit memo;
  MemoEditView view;
};
MemoEditor memoEditor;

int Width() { return memoEditor.memo.layout.width; }
int Capacity() { return memoEditor.memo.layout.capacity; }
int LineCount() { return memoEditor.memo.layout.Lines(); }
int Rows() { return memoEditor.memo.layout.rows; }
int LineOf(int n) { return (n - 1) / Width() + 1; }
int ColumnOf(int n) { return (n - 1) % Width() + 1; }
int LineStart(int line) { return (line - 1) * Width() + 1; }
int Line() { return LineOf(memoEditor.memo.position); }
int Column() { return ColumnOf(memoEditor.memo.position); }

void UpdateView() {
  memoEditor.view = {Line(), Column(), memoEditor.memo.top, memoEditor.memo.thumbRow};
}

char& At(int n) { return (*memoEditor.memo.text)[static_cast<std::size_t>(n - 1)]; }
char& At(int line, int column) { return At(LineStart(line) + column - 1); }

std::string LineText(int line) {
  return memoEditor.memo.text->substr(static_cast<std::size_t>(LineStart(line) - 1),
                                      static_cast<std::size_t>(Width()));
}

void SetLine(int line, std::string content) {
  content.resize(static_cast<std::size_t>(Width()), ' ');
  memoEditor.memo.text->replace(static_cast<std::size_t>(LineStart(line) - 1),
                                static_cast<std::size_t>(Width()), content);
}

// Column of the line's last non-blank character, 0 for a blank line.
int LastNonBlank(int line) {
  for (int column = Width(); column >= 1; --column)
    if (At(line, column) != ' ') return column;
  return 0;
}

bool BlankFrom(int line, int column) { return LastNonBlank(line) < column; }

// A line may be opened only while the buffer's last line is blank, so that
// opening one loses no text.
bool RoomForALine() { return LastNonBlank(LineCount()) == 0; }

// Lines below `line` move down one (the buffer's last line drops off); the
// line below becomes blank.  REQUIRES line < LineCount().
void OpenLineBelow(int line) {
  for (int l = LineCount(); l > line + 1; --l) SetLine(l, LineText(l - 1));
  SetLine(line + 1, "");
}

// Lines below `line` move up over it; the last line becomes blank.
void RemoveLine(int line) {
  for (int l = line; l < LineCount(); ++l) SetLine(l, LineText(l + 1));
  SetLine(LineCount(), "");
}

// Cuts the line from column to its end and returns what was there.
std::string CutTail(int line, int column) {
  std::string tail = LineText(line).substr(static_cast<std::size_t>(column - 1));
  for (int c = column; c <= Width(); ++c) At(line, c) = ' ';
  return tail;
}

// The character at (line, column) goes; the rest of the line moves left and
// a blank enters at its end.
void DeleteWithinLine(int line, int column) {
  for (int c = column; c < Width(); ++c) At(line, c) = At(line, c + 1);
  At(line, Width()) = ' ';
}

// The leading words of the next line that fit from `column` to the end of
// `line` move up to that column, cut at a blank; what stays of the next line
// starts with its next word, and a next line left empty goes.
void PullUp(int line, int column) {
  if (line >= LineCount()) return;
  const std::string next = LineText(line + 1);
  const int used = LastNonBlank(line + 1);
  const int room = Width() - column + 1;
  int cut = 0;
  if (used <= room) {
    cut = used;
  } else {
    for (int k = room; k >= 1 && cut == 0; --k)
      if (next[static_cast<std::size_t>(k)] == ' ') cut = k;
    if (cut == 0) return;  // the first word is longer than the room
  }
  for (int k = 0; k < cut; ++k) At(line, column + k) = next[static_cast<std::size_t>(k)];
  std::string rest = next.substr(static_cast<std::size_t>(cut));
  rest.erase(0, rest.find_first_not_of(' ') == std::string::npos ? rest.size()
                                                                 : rest.find_first_not_of(' '));
  if (rest.empty())
    RemoveLine(line + 1);
  else
    SetLine(line + 1, rest);
}

bool IsWordCharacter(int n) { return Contains(WordCharacters(), static_cast<uint8_t>(At(n))); }

void WordLeft() {
  int n = memoEditor.memo.position;
  while (n > 1 && !IsWordCharacter(n - 1)) --n;
  while (n > 1 && IsWordCharacter(n - 1)) --n;
  memoEditor.memo.position = n;
}

// To the start of the next word; nowhere when no word follows.
void WordRight() {
  int n = memoEditor.memo.position;
  while (n <= Capacity() && IsWordCharacter(n)) ++n;
  while (n <= Capacity() && !IsWordCharacter(n)) ++n;
  if (n <= Capacity()) memoEditor.memo.position = n;
}

void MoveBy(int step) {
  const int n = memoEditor.memo.position + step;
  if (n >= 1 && n <= Capacity()) memoEditor.memo.position = n;
}

void End() {
  const int after = std::min(Width(), LastNonBlank(Line()) + 1);
  memoEditor.memo.position = LineStart(Line()) + (Column() == after ? Width() : after) - 1;
}

void Enter() {
  const int line = Line();
  if (line == LineCount()) return;
  if (InsertMode()) {
    if (RoomForALine()) {
      const std::string tail = CutTail(line, Column());
      OpenLineBelow(line);
      SetLine(line + 1, tail);
    } else {
      Beep(BeepKind::Refused);  // the last line holds text: nothing is pushed out
    }
  }
  memoEditor.memo.position = LineStart(line + 1);
}

void Delete() {
  if (!BlankFrom(Line(), Column()))
    DeleteWithinLine(Line(), Column());
  else
    PullUp(Line(), Column());
}

void Backspace() {
  if (memoEditor.memo.position == 1) return;
  if (Column() > 1) {
    --memoEditor.memo.position;
    DeleteWithinLine(Line(), Column());
    return;
  }
  // A blank stands between the previous line's text and the words joined
  // to it: a line break made by word wrap or Enter is undone as such.
  const int previous = Line() - 1;
  const int used = LastNonBlank(previous);
  const bool separate = used > 0 && At(Line(), 1) != ' ';
  const int column = used + (separate ? 2 : 1);
  if (column > Width()) {
    memoEditor.memo.position = LineStart(previous) + Width() - 1;
    return;
  }
  memoEditor.memo.position = LineStart(previous) + column - 1;
  PullUp(previous, column);
}

// Typing at the last column in the middle of a word: a line opens below and
// the word (from after the last blank or hyphen before the cursor) moves
// down, the cursor after it; a word as long as the line stays.
void WordWrap(char c) {
  const int line = Line();
  OpenLineBelow(line);
  if (InsertMode() && At(memoEditor.memo.position) != ' ')
    SetLine(line + 1, std::string(1, At(memoEditor.memo.position)));
  At(memoEditor.memo.position) = c;
  int breakColumn = 0;
  for (int column = Width() - 1; column >= 1 && breakColumn == 0; --column)
    if (At(line, column) == ' ' || At(line, column) == '-') breakColumn = column;
  if (breakColumn == 0) {
    memoEditor.memo.position = LineStart(line + 1);
    return;
  }
  const std::string word = CutTail(line, breakColumn + 1);
  SetLine(line + 1, word + LineText(line + 1));
  memoEditor.memo.position = LineStart(line + 1) + static_cast<int>(word.size());
}

void Type(char c) {
  const int line = Line(), column = Column();
  if (column == Width() && line < LineCount() && c != ' ' && RoomForALine()) {
    WordWrap(c);
    return;
  }
  if (InsertMode()) {
    if (At(line, Width()) != ' ') {
      if (line == LineCount() || !RoomForALine()) {
        Beep(BeepKind::Refused);  // the line is full and no line can open
        return;
      }
      const std::string tail = CutTail(line, column);
      OpenLineBelow(line);
      SetLine(line + 1, tail);
    } else {
      for (int k = Width(); k > column; --k) At(line, k) = At(line, k - 1);
    }
  }
  At(memoEditor.memo.position) = c;
  MoveBy(+1);
}

void EditingKey(uint8_t key, bool extended) {
  if (!extended) {
    switch (key) {
      case key::Backspace: Backspace(); break;
      case key::Tab:
        memoEditor.memo.position = std::min(Capacity(), memoEditor.memo.position + kMemoTabWidth);
        break;
      case key::Enter: Enter(); break;
      default: break;
    }
    return;
  }
  switch (key) {
    case key::Left: MoveBy(-1); break;
    case key::Right: MoveBy(+1); break;
    case key::Up: MoveBy(-Width()); break;
    case key::Down: MoveBy(+Width()); break;
    case key::PgUp:
      for (int k = 1; k < Rows(); ++k) MoveBy(-Width());
      break;
    case key::PgDn:
      for (int k = 1; k < Rows(); ++k) MoveBy(+Width());
      break;
    case key::Home: memoEditor.memo.position = LineStart(Line()); break;
    case key::End: End(); break;
    case key::CtrlLeft: WordLeft(); break;
    case key::CtrlRight: WordRight(); break;
    case key::CtrlHome:
      memoEditor.memo.position = 1;
      memoEditor.memo.top = 1;
      break;
    case key::CtrlEnd:
      memoEditor.memo.position = LineStart(LineCount());
      memoEditor.memo.top = std::max(1, LineCount() - Rows() + 1);
      break;
    case key::ShiftTab:
      memoEditor.memo.position = std::max(1, memoEditor.memo.position - kMemoTabWidth);
      break;
    case key::Ins: {
      CursorState c;
      CursorOp(CursorOperation::Read, c);
      ToggleInsertCursor(c);
      break;
    }
    case key::F5: CutTail(Line(), Column()); break;
    case key::Refused: Beep(BeepKind::Refused); break;  // a character the code page lacks
    case key::Del: Delete(); break;
    default: break;
  }
}

// ---- display -----------------------------------------------------------------

// The top line follows the cursor by as little as keeps it shown.
void KeepCursorShown() {
  if (Line() < memoEditor.memo.top) memoEditor.memo.top = Line();
  if (Line() > memoEditor.memo.top + Rows() - 1) memoEditor.memo.top = Line() - Rows() + 1;
}

int ThumbRow() {
  const int lastTop = std::max(1, LineCount() - Rows() + 1);
  if (memoEditor.memo.top <= 1) return 1;
  if (memoEditor.memo.top >= lastTop) return Rows();
  const double row =
      RoundHalfUp(static_cast<double>(memoEditor.memo.top + Rows()) * Rows() / LineCount());
  return std::clamp(static_cast<int>(row), 1, Rows());
}

void DrawThumb() {
  const int row = ThumbRow();
  if (memoEditor.memo.bar == nullptr) {
    memoEditor.memo.thumbRow = row;
    return;
  }
  const char bar[2] = {static_cast<char>(kBarCharacter), 0};
  const char thumb[2] = {static_cast<char>(kThumbCharacter), 0};
  WriteText(bar, 0, 1, memoEditor.memo.thumbRow, memoEditor.memo.bar);
  const uint8_t bright = static_cast<uint8_t>((FieldAttributes().inactive & 0xF0) | 0x0F);
  WriteText(thumb, bright, 1, row, memoEditor.memo.bar);
  memoEditor.memo.thumbRow = row;
}

void OpenScrollBar() {
  const uint8_t colour = FieldAttributes().inactive;
  if (OpenWindow(0, memoEditor.memo.screenX + Width(), memoEditor.memo.screenY, 1, Rows(), colour,
                 colour, 0, nullptr, 0, nullptr) == 0) {
    memoEditor.memo.bar = nullptr;
    return;
  }
  memoEditor.memo.bar = TopWindow();
  const std::string fill(static_cast<std::size_t>(Rows()), static_cast<char>(kBarCharacter));
  WriteText(AsPlainCodedText(fill).c_str(), colour, 1, 1, memoEditor.memo.bar);
  ShowWindow(Visibility::Shown, memoEditor.memo.bar);
  memoEditor.memo.thumbRow = 1;
}

void PlaceCursor() {
  CursorState c;
  CursorOp(CursorOperation::Read, c);
  c.column = static_cast<uint8_t>(memoEditor.memo.screenX + Column() - 1);
  c.row = static_cast<uint8_t>(memoEditor.memo.screenY + Line() - memoEditor.memo.top);
  CursorOp(CursorOperation::Move, c);
}

// The calendar at today, with nowhere to store a date: a memo takes none.
void CalendarWithoutTarget() {
  const CalendarTargetFunction target = SetCalendarTargetHook(nullptr);
  const CalendarStoreFunction store = SetCalendarStoreHook(nullptr);
  ShowCalendar(TodayDayNumber());
  SetCalendarTargetHook(target);
  SetCalendarStoreHook(store);
}

// Keys until an exit key; returns it (Ctrl-Enter as F10).
uint8_t KeyLoop() {
  for (;;) {
    KeepCursorShown();
    ShowMemoText(*memoEditor.memo.text, memoEditor.memo.layout, memoEditor.memo.top,
                 memoEditor.memo.x, memoEditor.memo.y, memoEditor.memo.inputColour,
                 memoEditor.memo.window);
    DrawThumb();
    UpdateView();
    PlaceCursor();
    uint8_t key = 0;
    {
      // A paste's characters are typed into the memo, its line breaks are Enter.
      const PasteTargetScope pastedTextComesHere;
      RunFieldWait(memoEditor.memo.screenX + Column() - 1,
                   memoEditor.memo.screenY + Line() - memoEditor.memo.top, memoEditor.memo.window);
      key = ReadKey();
    }
    const bool extended = Keyboard().lastKeyExtended;
    if (!extended && key == key::Esc) return key;
    if (!extended && key == key::CtrlEnter) return key::F10;
    if (extended && Contains(memoEditor.memo.exits, key)) return key;
    if (extended || key < 32)
      EditingKey(key, extended);
    else
      Type(static_cast<char>(key));
  }
}

}  // namespace

MemoLayout MemoLayoutOf(const char* picture) {
  MemoLayout layout;
  if (picture == nullptr) return layout;
  const char* star = std::strchr(picture, '*');
  if (star == nullptr || star == picture) return layout;
  const std::string widthPicture = std::string(picture, star) + "X";
  const std::string expanded = ExpandPicture(widthPicture.c_str());
  char* end = nullptr;
  const long rows = std::strtol(star + 1, &end, 10);
  const int width = static_cast<int>(expanded.size());
  if (expanded == kBadPicture || width < 1 || width > 255 || end == star + 1 || *end != 0 ||
      rows < 1 || rows > kMaxMemoRows)
    return layout;
  layout.width = width;
  layout.rows = static_cast<int>(rows);
  layout.capacity = kMemoBufferLimit - kMemoBufferLimit % width;
  return layout;
}

void ShowMemoText(const std::string& text, const MemoLayout& layout, int top, int x, int y,
                  uint8_t attribute, Window* window) {
  if (attribute == 0)
    attribute = DefaultFieldAttribute ? DefaultFieldAttribute : FieldAttributes().active;
  if (attribute == 255) attribute = 0;  // characters only
  const auto width = static_cast<std::size_t>(layout.width);
  // One line's room for every row: a memo is shown at every move to
  // another record.
  std::string line(width, ' ');
  for (int row = 0; row < layout.rows; ++row) {
    const std::size_t start = static_cast<std::size_t>(top - 1 + row) * width;
    const std::size_t taken = start < text.size() ? std::min(width, text.size() - start) : 0;
    if (taken > 0) std::memcpy(line.data(), text.data() + start, taken);
    std::fill(line.begin() + static_cast<std::ptrdiff_t>(taken), line.end(), ' ');
    std::replace(line.begin(), line.end(), '\0', ' ');  // bytes 1 to 31 show their glyphs
    WritePlainText(line.data(), static_cast<int>(width), attribute, x, y + row, window);
  }
}

CharSet MemoExitKeys() {
  CharSet exits = ExitKeys();
  for (uint8_t k :
       {key::Up, key::Down, key::PgUp, key::PgDn, key::CtrlEnd, key::CtrlHome, key::ShiftTab})
    Exclude(exits, k);
  for (uint8_t k : {key::Esc, key::CtrlPgUp, key::CtrlPgDn}) Include(exits, k);
  return exits;
}

uint8_t EditMemoText(std::string& text, const MemoLayout& layout, int x, int y,
                     uint8_t finalAttribute, Window* window, Window* helpWindow) {
  text.resize(static_cast<std::size_t>(layout.capacity), ' ');
  memoEditor.memo = MemoEdit{};
  memoEditor.view = MemoEditView{};
  memoEditor.memo.text = &text;
  memoEditor.memo.layout = layout;
  memoEditor.memo.x = x;
  memoEditor.memo.y = y;
  memoEditor.memo.window = window;
  memoEditor.memo.screenX = window ? x + window->canvasX - 1 : x;
  memoEditor.memo.screenY = window ? y + window->canvasY - 1 : y;
  memoEditor.memo.inputColour = FieldAttributes().edit;
  memoEditor.memo.exits = MemoExitKeys();
  CursorState savedCursor;
  CursorOp(CursorOperation::Read, savedCursor);
  uint8_t key = key::Esc;
  if (layout.width > 0 && layout.rows > 0) {
    OpenScrollBar();
    ShowInsertModeCursor();
    for (;;) {
      key = KeyLoop();
      if (key == key::F1)
        EditMenuHelp(helpWindow);
      else if (key == key::F2)
        CalendarWithoutTarget();
      else
        break;
      ShowInsertModeCursor();
    }
    KeepCursorShown();
    DrawThumb();
    UpdateView();
    if (memoEditor.memo.bar != nullptr) CloseWindow(memoEditor.memo.bar);
    ShowMemoText(text, layout, 1, x, y, finalAttribute, window);
  }
  CursorOp(CursorOperation::SetShape, savedCursor);
  CursorOp(CursorOperation::Move, savedCursor);
  memoEditor.memo.text = nullptr;
  LastExitKey = key;
  BackwardExit = key == key::CtrlPgUp;
  return key;
}

MemoEditView CurrentMemoEditView() { return memoEditor.view; }

}  // namespace qv
