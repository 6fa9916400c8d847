#include "entry/field_editor.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>
#include <utility>

#include "util/dates.h"
#include "screen/colour_set.h"
#include "console/keyboard.h"
#include "screen/message_box.h"
#include "console/video.h"
#include "util/numbers.h"
#include "util/sound.h"
#include "util/strings.h"
#include "services/char_picker.h"

namespace qv {

uint8_t LastExitKey = 0;
int CurrentFieldNo = 1;
bool BackwardExit = false;
bool FieldChanged = false;

namespace {

// The active edit.  Positions in `buffer` are 1-based, as the cursor index.
struct EditState {
  int x = 1, y = 1;              // field position as given (window-relative)
  int screenX = 1, screenY = 1;  // the same on the screen
  char type = 'C';
  std::string picture;  // as given
  std::string expanded;
  int displayWidth = 0;
  Window* window = nullptr;
  std::string buffer;  // display text, literals included
  int numericWidth = 0, decimals = 0;
  int index = 1;  // cursor index
  int scrollStart = 1;
  bool done = false;
  bool clearOnFirstKey = false;
  bool atLimit = false;
  bool accepted = true;
  uint8_t key = 0;
  bool extended = false;
  uint8_t inputColour = 0x0F;
};

// The editor: the active edit, the exit keys, the wait hook its caller
// installed and the once-only flag of its start-up.
struct FieldEditor {
  EditState edit;
  CharSet exitKeys;
  FieldWaitFunction fieldWaitHook = nullptr;
  bool started = false;
};
FieldEditor editor;

constexpr int kRejectTone = 1000;
constexpr double kRejectSeconds = 0.1;
constexpr int kClickTone = 6000;
constexpr double kClickSeconds = 0.01;

int Length() { return static_cast<int>(editor.edit.buffer.size()); }
bool Numeric() { return IsNumericType(editor.edit.type); }
char DecimalSeparator() { return CurrentCountrySettings().decimalSeparator; }

bool IsPlaceholderAt(int index) {
  return index >= 1 && index <= static_cast<int>(editor.edit.expanded.size()) &&
         Contains(PicturePlaceholders(), static_cast<uint8_t>(editor.edit.expanded[index - 1]));
}
bool IsLiteralAt(int index) { return !IsPlaceholderAt(index); }
char PlaceholderAt(int index) { return editor.edit.expanded[index - 1]; }

bool Hidden() { return editor.edit.picture.find('B') != std::string::npos; }

void Reject() {
  Sound(kRejectTone, kRejectSeconds);
  editor.edit.accepted = false;
}

// ---- display ----------------------------------------------------------

int ShownWidth() { return editor.edit.displayWidth ? editor.edit.displayWidth : Length(); }

void PlaceCursor() {
  CursorState c;
  CursorOp(CursorOperation::Read, c);
  c.column =
      static_cast<uint8_t>(editor.edit.screenX + editor.edit.index - editor.edit.scrollStart);
  c.row = static_cast<uint8_t>(editor.edit.screenY);
  CursorOp(CursorOperation::Move, c);
}

// The shown part of the buffer, hidden positions as blanks.
void DrawField() {
  std::string shown;
  const int last = std::min(Length(), editor.edit.scrollStart + ShownWidth() - 1);
  for (int i = editor.edit.scrollStart; i <= last; ++i)
    shown += PlaceholderAt(i) == 'B' ? ' ' : editor.edit.buffer[i - 1];
  WriteText(AsPlainCodedText(shown).c_str(), editor.edit.inputColour, editor.edit.x, editor.edit.y,
            editor.edit.window);
}

void DrawCell(int index) {
  if (index < editor.edit.scrollStart || index >= editor.edit.scrollStart + ShownWidth()) return;
  const char c = PlaceholderAt(index) == 'B' ? ' ' : editor.edit.buffer[index - 1];
  const std::string one = AsPlainCodedText(std::string(1, c));
  WriteText(one.c_str(), editor.edit.inputColour, editor.edit.x + index - editor.edit.scrollStart,
            editor.edit.y, editor.edit.window);
}

void Redraw() {
  if (!Hidden()) DrawField();
}

// ---- cursor movement ----------------------------------------------------

// One step; a display width scrolls the shown part when the cursor leaves it.
void StepOnce(int direction) {
  editor.edit.index += direction;
  if (!editor.edit.displayWidth) return;
  if (editor.edit.index < editor.edit.scrollStart ||
      editor.edit.index >= editor.edit.scrollStart + editor.edit.displayWidth) {
    editor.edit.scrollStart += direction;
    DrawField();
  }
}

bool CanStep(int direction) {
  return direction < 0 ? editor.edit.index > 1 : editor.edit.index < Length();
}

void Click(bool quiet) {
  if (!quiet && Length() > 1) Sound(kClickTone, kClickSeconds);
}

// A numeric field turns each literal the cursor passes into the decimal
// separator.
void MarkPassedLiteral() {
  if (!Numeric() || !IsLiteralAt(editor.edit.index)) return;
  editor.edit.buffer[editor.edit.index - 1] = DecimalSeparator();
  DrawCell(editor.edit.index);
}

// Moves one position, skipping literals; returns false when no step was
// possible.  quiet: no click at the edge (End).
bool Move(int direction, bool quiet = false) {
  if (!CanStep(direction)) {
    Click(quiet);
    editor.edit.atLimit = true;
    return false;
  }
  StepOnce(direction);
  while (IsLiteralAt(editor.edit.index) && CanStep(direction)) {
    MarkPassedLiteral();
    StepOnce(direction);
  }
  if (IsLiteralAt(editor.edit.index)) {
    // A literal at the edge: back onto the nearest placeholder.
    while (IsLiteralAt(editor.edit.index) && CanStep(-direction)) StepOnce(-direction);
    Click(quiet);
  }
  editor.edit.atLimit = editor.edit.index == 1 || editor.edit.index == Length();
  return true;
}

void MoveToStart() {
  const bool scrolled = editor.edit.scrollStart != 1;
  editor.edit.index = 1;
  editor.edit.scrollStart = 1;
  if (IsLiteralAt(1)) Move(+1, true);
  if (scrolled) Redraw();
}

// Literals do not count: only typed characters end a text.
bool BlankAt(int index) { return IsLiteralAt(index) || editor.edit.buffer[index - 1] == ' '; }

bool BlanksFrom(int index) {
  for (int i = index; i <= Length(); ++i)
    if (!BlankAt(i)) return false;
  return true;
}

// Just after the last non-blank character, or the last position.
void MoveToEnd() {
  Move(+1, true);
  if (editor.edit.index == Length() && BlankAt(editor.edit.index)) {
    while (editor.edit.index > 1 && BlankAt(editor.edit.index) && Move(-1, true)) {
    }
    if (!BlankAt(editor.edit.index)) Move(+1, true);
  } else if (BlanksFrom(editor.edit.index)) {
    while (editor.edit.index < Length() && Move(+1, true)) {
    }
  } else {
    while (editor.edit.index < Length() && !BlanksFrom(editor.edit.index) && Move(+1, true)) {
    }
  }
}

// ---- word moves -------------------------------------------------------------

bool IsWordCharacter(int index) {
  return index >= 1 && index <= Length() &&
         Contains(WordCharacters(), static_cast<uint8_t>(editor.edit.buffer[index - 1]));
}

// To the start of the word before the cursor (or of the one it is in).
void MoveWordLeft() {
  if (!IsWordCharacter(editor.edit.index - 1))
    while (editor.edit.index > 1 && !IsWordCharacter(editor.edit.index - 1) && Move(-1, true)) {
    }
  while (IsWordCharacter(editor.edit.index - 1) && Move(-1, true)) {
  }
}

// To the start of the next word; at the end of the field, back onto the
// last non-blank character.
void MoveWordRight() {
  if (IsWordCharacter(editor.edit.index))
    while (IsWordCharacter(editor.edit.index) && editor.edit.index < Length() && Move(+1, true)) {
    }
  while (!IsWordCharacter(editor.edit.index) && editor.edit.index < Length() && Move(+1, true)) {
  }
  if (editor.edit.index == Length() && !IsWordCharacter(editor.edit.index))
    while (editor.edit.index > 1 && BlankAt(editor.edit.index) && Move(-1, true)) {
    }
}

// ---- buffer changes -------------------------------------------------------

std::vector<int> PlaceholdersFrom(int index) {
  std::vector<int> positions;
  for (int i = index; i <= Length(); ++i)
    if (IsPlaceholderAt(i)) positions.push_back(i);
  return positions;
}

// Inserts c at the cursor: the characters after it move right over the
// placeholder positions (literals stay), the last one falls off.
void InsertAtCursor(char c) {
  const std::vector<int> p = PlaceholdersFrom(editor.edit.index);
  for (std::size_t k = p.size(); k-- > 1;)
    editor.edit.buffer[p[k] - 1] = editor.edit.buffer[p[k - 1] - 1];
  if (!p.empty()) editor.edit.buffer[p[0] - 1] = c;
}

// Deletes the character at the cursor: the rest moves left over the
// placeholder positions and a blank enters at the end.
void DeleteAtCursor() {
  const std::vector<int> p = PlaceholdersFrom(editor.edit.index);
  for (std::size_t k = 0; k + 1 < p.size(); ++k)
    editor.edit.buffer[p[k] - 1] = editor.edit.buffer[p[k + 1] - 1];
  if (!p.empty()) editor.edit.buffer[p.back() - 1] = ' ';
}

// Del in a numeric field keeps the digits aligned: the integer part gets a
// blank at the front, the decimal part a "0" at the end.
void DeleteNumeric() {
  std::string& b = editor.edit.buffer;
  const int i = editor.edit.index - 1;
  if (editor.edit.index <= editor.edit.numericWidth - editor.edit.decimals) {
    b.erase(i, 1);
    b.insert(b.begin(), ' ');
  } else {
    b.erase(i, 1);
    b += '0';
  }
}

void BlankPlaceholders() {
  for (int i = 1; i <= Length(); ++i)
    if (IsPlaceholderAt(i)) editor.edit.buffer[i - 1] = ' ';
}

// ---- keys -------------------------------------------------------------

bool IsEndingKey() {
  if (editor.edit.extended && Contains(editor.exitKeys, editor.edit.key)) return true;
  if (editor.edit.extended) return editor.edit.key == key::ShiftTab;
  return editor.edit.key == key::Enter || editor.edit.key == key::Esc ||
         editor.edit.key == key::Tab || editor.edit.key == key::CtrlEnter;
}

uint8_t MappedExitKey(uint8_t k) {
  if (k == key::Tab) return key::Down;
  if (k == key::ShiftTab) return key::Up;
  if (k == key::CtrlEnter) return key::F10;
  return k;
}

void EditingKey() {
  editor.edit.accepted = false;
  switch (editor.edit.key) {
    case key::Left: Move(-1); break;
    case key::Backspace:
      Move(-1);
      if (editor.edit.type != 'C') break;
      if (InsertMode())
        DeleteAtCursor();
      else if (IsPlaceholderAt(editor.edit.index))
        editor.edit.buffer[editor.edit.index - 1] = ' ';
      Redraw();
      break;
    case key::Right: Move(+1); break;
    case key::Home: MoveToStart(); break;
    case key::End: MoveToEnd(); break;
    case key::CtrlLeft: MoveWordLeft(); break;
    case key::CtrlRight: MoveWordRight(); break;
    case key::Del:
      if (Numeric())
        DeleteNumeric();
      else
        DeleteAtCursor();
      Redraw();
      break;
    case key::Ins: {
      CursorState c;
      CursorOp(CursorOperation::Read, c);
      ToggleInsertCursor(c);
      break;
    }
    case key::F5:
      BlankPlaceholders();
      MoveToStart();
      Redraw();
      break;
    case key::Refused: Reject(); break;  // a character the code page lacks
    default: break;                      // no meaning here: ignored without a sound
  }
}

bool StartOfWord(int index) {
  return index == 1 ||
         Contains(WordSeparators(), static_cast<uint8_t>(editor.edit.buffer[index - 2]));
}

// The placeholder's verdict on c; may change its case.  False rejects.
bool Admit(char& c) {
  const auto u = static_cast<uint8_t>(c);
  if (!IsPlaceholderAt(editor.edit.index)) return false;
  switch (PlaceholderAt(editor.edit.index)) {
    case 'X':
    case 'B': return true;
    case 'A': return !(c >= '0' && c <= '9');
    case '#':
    case 'Z': return Contains(NumericEntryChars(), u) && (c != ' ' || editor.edit.type == 'C');
    case 'U': c = static_cast<char>(UpperChar(u)); return true;
    case 'L': c = static_cast<char>(LowerChar(u)); return true;
    case 'S':
      if (StartOfWord(editor.edit.index)) {
        const uint8_t upper = UpperChar(u), lower = LowerChar(u);
        c = static_cast<char>(u == upper ? lower : upper);
      }
      return true;
    default: return false;
  }
}

// The decimal separator typed in the integer part: what was typed before
// the cursor becomes the integer part, and the cursor goes to the decimals.
void JumpToDecimals() {
  const std::string typed = editor.edit.buffer.substr(0, editor.edit.index - 1);
  const double number = ParseReal(typed.c_str());
  char printed[kStringBuffer];
  FormatReal(printed, number, editor.edit.numericWidth, editor.edit.decimals);
  std::string text = printed;
  if (typed.find('-') != std::string::npos && number == 0) {
    // "-" before a zero integer part stays, right before the separator.
    std::string fraction =
        std::string(1, DecimalSeparator()) + std::string(editor.edit.decimals, '0');
    text = "-" + fraction;
    text.insert(0, std::max(0, editor.edit.numericWidth - static_cast<int>(text.size())), ' ');
  }
  editor.edit.buffer = text;
  editor.edit.buffer.resize(editor.edit.numericWidth, ' ');
  editor.edit.index = editor.edit.numericWidth - editor.edit.decimals + 1;
  DrawField();
}

void TypedCharacter() {
  char c = static_cast<char>(editor.edit.key);
  if (Numeric() && editor.edit.clearOnFirstKey && c != ' ' &&
      Contains(NumericEntryChars(), static_cast<uint8_t>(c))) {
    editor.edit.buffer.assign(Length(), ' ');
    editor.edit.clearOnFirstKey = false;
    DrawField();
  }
  if (!Admit(c)) {
    Reject();
    return;
  }
  if (InsertMode() && !Numeric()) {
    InsertAtCursor(c);
    Redraw();
    Move(+1);
  } else if (!Numeric() || c != DecimalSeparator()) {
    editor.edit.buffer[editor.edit.index - 1] = c;
    DrawCell(editor.edit.index);
    Move(+1);
  } else if (editor.edit.decimals > 0 &&
             editor.edit.index <= editor.edit.numericWidth - editor.edit.decimals) {
    JumpToDecimals();
  } else {
    Reject();
  }
}

// Alt-F1: a character from the picker is typed as it is, whatever it is;
// without a pick the character under the cursor is typed over itself.
void PickIntoField() {
  uint8_t picked = 0;
  if (PickCharacter(picked) == 1)
    editor.edit.key = picked;
  else
    editor.edit.key = static_cast<uint8_t>(editor.edit.buffer[editor.edit.index - 1]);
  editor.edit.extended = false;
  DrawField();
  ShowInsertModeCursor();
}

void KeyLoop() {
  editor.edit.done = false;
  LastExitKey = 0;
  editor.edit.index = 1;
  if (IsLiteralAt(1)) Move(+1, true);
  while (!editor.edit.done) {
    editor.edit.accepted = true;
    PlaceCursor();
    {
      const PasteTargetScope pastedTextComesHere;
      RunFieldWait(editor.edit.screenX + editor.edit.index - editor.edit.scrollStart,
                   editor.edit.screenY, editor.edit.window);
      editor.edit.key = ReadKey();
    }
    editor.edit.extended = Keyboard().lastKeyExtended;
    // A one-line field takes a paste's characters, never its line breaks.
    if (Keyboard().lastKeyPasted && editor.edit.key < 32) continue;
    bool picked = false;
    if (editor.edit.extended && editor.edit.key == key::AltF1) {
      PickIntoField();
      picked = true;
    }
    if (picked) {
      TypedCharacter();
    } else if (IsEndingKey()) {
      LastExitKey = MappedExitKey(editor.edit.key);
      editor.edit.done = true;
    } else if (editor.edit.extended || editor.edit.key < 32) {
      EditingKey();
    } else {
      TypedCharacter();
    }
    if (!editor.edit.done && Length() == 1 && editor.edit.accepted) editor.edit.done = true;
  }
}

// ---- entry and exit --------------------------------------------------------

// The buffer as long as the expanded picture: the formatted value, then
// blanks at placeholders and the picture's own literals.
std::string InitialBuffer(const char* value) {
  char formatted[kStringBuffer];
  FormatField(formatted, value, editor.edit.type, 0, 0, editor.edit.picture.c_str());
  std::string b = formatted;
  for (std::size_t i = b.size(); i < editor.edit.expanded.size(); ++i)
    b += IsPlaceholderAt(static_cast<int>(i) + 1) ? ' ' : editor.edit.expanded[i];
  b.resize(editor.edit.expanded.size());
  return b;
}

void StoreValue(char* value) {
  std::string stored;
  if (Numeric()) {
    if (LastExitKey == key::Esc) editor.edit.buffer = "0";
    char printed[kStringBuffer];
    FormatReal(printed, ParseReal(editor.edit.buffer.c_str()), editor.edit.numericWidth,
               editor.edit.decimals);
    stored = printed;
  } else {
    for (int i = 1; i <= Length(); ++i)
      if (IsPlaceholderAt(i)) stored += editor.edit.buffer[i - 1];
  }
  Substring(value, stored.c_str(), 0, kMaxString);
}

// A field whose window is covered by another keeps its typed text on the
// background screen too, so that it is there when the cover goes.
void WriteBackUnderCover() {
  if (!editor.edit.window || !editor.edit.window->visible || editor.edit.window == TopWindow() ||
      Hidden())
    return;
  std::string text = editor.edit.buffer;
  if (editor.edit.displayWidth) text = text.substr(0, editor.edit.displayWidth);
  WriteText(AsPlainCodedText(text).c_str(), 0, editor.edit.screenX, editor.edit.screenY,
            BackgroundWindow());
}

void UpdateFieldCounter() {
  BackwardExit = LastExitKey == key::Up;
  if (LastExitKey == 0 || LastExitKey == key::Enter || LastExitKey == key::Down)
    ++CurrentFieldNo;
  else if (LastExitKey == key::Up && CurrentFieldNo > 1)
    --CurrentFieldNo;
}

uint8_t PromptEdit(int x, int y, char* value, char type, const char* picture, int displayWidth,
                   uint8_t finalAttribute, Window* window) {
  EditField(x, y, value, type, picture, displayWidth, finalAttribute, window);
  return LastExitKey;
}

int PromptFieldLength(const char* picture, char type) { return FieldLength(picture, type); }
int PictureWidth(const char* picture) { return static_cast<int>(ExpandPicture(picture).size()); }
int PictureDecimals(const char* picture) { return DecimalPlaces(ExpandPicture(picture).c_str()); }
void PromptShow(int x, int y, const char* value, char type, const char* picture, uint8_t attribute,
                Window* window) {
  ShowField(x, y, value, type, picture, 0, 0, attribute, window);
}

}  // namespace

CharSet& ExitKeys() { return editor.exitKeys; }

FieldWaitFunction SetFieldWaitHook(FieldWaitFunction hook) {
  return std::exchange(editor.fieldWaitHook, hook);
}

void RunFieldWait(int column, int row, Window* window) {
  if (editor.fieldWaitHook) editor.fieldWaitHook(column, row, window);
}

void FieldEditorInit() {
  if (editor.started) return;
  editor.started = true;
  for (uint8_t k : {key::CtrlPgUp, key::F1, key::F2, key::F3, key::F4, key::F6, key::F7, key::F8,
                    key::F9, key::F10, key::Up, key::PgUp, key::Down, key::PgDn, key::CtrlEnd,
                    key::CtrlPgDn, key::CtrlHome})
    Include(editor.exitKeys, k);
  for (int k = key::ShiftF1; k <= key::AltF1 + 9; ++k)
    Include(editor.exitKeys, static_cast<uint8_t>(k));
  for (uint8_t k : {key::CtrlEnter, key::Tab, key::ShiftTab}) Include(editor.exitKeys, k);
  PromptFieldHooks hooks;
  hooks.fieldLength = PromptFieldLength;
  hooks.pictureWidth = PictureWidth;
  hooks.decimalPlaces = PictureDecimals;
  hooks.edit = PromptEdit;
  hooks.show = PromptShow;
  SetPromptFieldHooks(hooks);
}

bool EditField(int x, int y, char* value, char type, const char* picture, int displayWidth,
               uint8_t finalAttribute, Window* window) {
  FieldEditorInit();
  editor.edit = EditState{};
  editor.edit.x = x;
  editor.edit.y = y;
  editor.edit.type = type;
  editor.edit.picture = picture ? picture : "";
  editor.edit.window = window;
  editor.edit.displayWidth = std::max(0, displayWidth);
  editor.edit.inputColour = FieldAttributes().edit;
  BlankEmptyFields = false;
  const std::string saved = value;
  editor.edit.screenX = window ? x + window->canvasX - 1 : x;
  editor.edit.screenY = window ? y + window->canvasY - 1 : y;
  CursorState savedCursor;
  CursorOp(CursorOperation::Read, savedCursor);
  if (window) window->cursor = savedCursor;
  editor.edit.expanded = ExpandPicture(editor.edit.picture.c_str());
  editor.edit.buffer = InitialBuffer(value);
  if (Numeric()) {
    editor.edit.displayWidth = 0;
    editor.edit.clearOnFirstKey = true;
    editor.edit.numericWidth = Length();
    editor.edit.decimals = DecimalPlaces(editor.edit.expanded.c_str());
  }
  if (editor.edit.displayWidth >= Length()) editor.edit.displayWidth = 0;
  // The field in the input colour, literals visible.
  DrawField();
  ShowInsertModeCursor();
  if (Length() > 0) KeyLoop();
  StoreValue(value);
  WriteBackUnderCover();
  BlankEmptyFields = true;
  ShowField(x, y, value, type, editor.edit.picture.c_str(), 0, editor.edit.displayWidth,
            finalAttribute, window);
  UpdateFieldCounter();
  CursorOp(CursorOperation::SetShape, savedCursor);
  CursorOp(CursorOperation::Move, savedCursor);
  FieldChanged = saved != value;
  return FieldChanged;
}

}  // namespace qv
