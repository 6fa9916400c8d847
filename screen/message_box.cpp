/*
 * Draws one-line dialogs on the window stack: message box, alert, note and prompt. Each opens a
 * window, which starts hidden on top of the stack, fetches it with TopWindow, writes its text and
 * then shows it, so the text appears in one go. The message box and the prompt close their window
 * before returning, while a note stays open and is remembered through NoteWindow. The prompt
 * computes a layout, then loops over an edit function supplied through hooks, which must be
 * installed before it can take input.
 */
#include "screen/message_box.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "screen/colour_set.h"
#include "console/console.h"
#include "console/keyboard.h"
#include "util/numbers.h"
#include "util/sound.h"
#include "util/strings.h"

namespace qv {

namespace {

PromptFieldHooks promptField;

int Columns() { return Video().columns; }
int Rows() { return Video().rows; }

int CursorRow() {
  CursorState c;
  CursorOp(CursorOperation::Read, c);
  return c.row;
}

std::string Cut(const char* text, int limit) {
  std::string s = text ? text : "";
  if (static_cast<int>(s.size()) > limit) s.resize(limit);
  return s;
}

// d = 78 - length: d - d/2 blanks before, d/2 after; a longer text as it is.
std::string CentreInMessageLine(const std::string& message) {
  // A 5-character message gives d = 73: 37 blanks before it and 36 after.
  const int d = kMessageWidth - static_cast<int>(message.size());
  if (d <= 0) return message;
  return std::string(d - d / 2, ' ') + message + std::string(d / 2, ' ');
}

void WaitForMessage(double seconds) {
  if (seconds > 0.01) {
    WaitForKey(seconds);
    return;
  }
  // Polls without reading, so the key stays pending; Alert relies on this to fetch it afterwards.
  while (!KeyPressed()) {
  }
}

struct Corner {
  int column, row;
};

struct Span {
  int left, top, right, bottom;
};

// Edges are inclusive, so sharing a single cell counts as touching.
bool Touches(const Span& a, const Span& b) {
  return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

// The corner for a note of `width` cells, or false when all touch `near`.
bool NoteCorner(const Span& near, int width, Corner& corner) {
  // Tries top right, top left, bottom left, then bottom right. Each test builds on the failed one
  // before it: the second corner is tried only when near reaches the top row, so columns alone are
  // compared there, and the third compares rows alone. With 80 columns and a width of 20,
  // rightColumn is 61.
  const int c = Columns(), r = Rows();
  const int rightColumn = c - width + 1;
  corner = {rightColumn, 1};
  if (!(near.top <= 1 && near.right >= rightColumn)) return true;
  corner = {1, 1};
  if (!(near.left < width)) return true;
  corner = {1, r};
  if (!(near.bottom >= r)) return true;
  corner = {rightColumn, r};
  const Span note{rightColumn, r, c, r};
  return rightColumn >= 1 && !Touches(note, near);
}

}  // namespace

void SetPromptFieldHooks(const PromptFieldHooks& hooks) { promptField = hooks; }

void MessageBox(const char* title, const char* message, double seconds) {
  const int cursorRow = CursorRow();
  // Leaves room for text, frame and shadow below the cursor. On 25 rows, cursor row 20 puts the
  // text on row 22, the frame on 21 to 23 and the shadow on 24; from cursor row 21 on, the text
  // goes to row 3.
  const int row = cursorRow <= Rows() - 5 ? cursorRow : 1;
  const std::string text = CentreInMessageLine(message ? message : "");
  const std::string heading =
      title && *title ? Cut((" " + std::string(title) + " ").c_str(), kTitleLimit) : "";
  if (!OpenWindow(0, 2, row + 2, kMessageWidth, 1, kMessageBoxAttribute, kMessageBoxTextAttribute,
                  kMessageBoxShadowAttribute, kSingleFrame.c_str(), kTitleTopCentred,
                  heading.c_str())) {
    // Column 2 to the last column, and no further: the console would wrap
    // and scroll the screen.
    ConsoleGotoXY(2, 25);
    ConsoleWrite(Cut(text.c_str(), Columns() - 1).c_str());
    return;
  }
  Window* box = TopWindow();
  WriteText(text.c_str(), kMessageBoxTextAttribute, 1, 1, box);
  ShowWindow(Visibility::Shown, box);
  WaitForMessage(seconds);
  CloseWindow(box);
}

uint8_t Alert(const char* message) {
  Beep(BeepKind::Error);
  MessageBox("", message, 0);
  return ReadKey();
}

void ShowNote(const Window* nearWindow, const char* text) {
  // The near window may be the old note itself (the top window when a note
  // replaces a note): take its place before the old note is freed.
  Span near{1, 25, 1, 25};
  if (nearWindow)
    near = {nearWindow->canvasX, nearWindow->canvasY,
            nearWindow->canvasX + nearWindow->canvasWidth - 1,
            nearWindow->canvasY + nearWindow->canvasHeight - 1};
  // Happens before the text is checked, so an empty text, or one that finds no free corner, still
  // removes the old note.
  if (NoteWindow()) CloseWindow(NoteWindow());
  const std::string note = Cut(text, kNoteTextLimit);
  if (note.empty()) return;
  // Two cells for the mark on each side: 10 characters give width 14, with text in cells 3 to 12
  // and the closing mark from 13.
  const int width = static_cast<int>(note.size()) + 4;
  Corner corner;
  if (!NoteCorner(near, width, corner)) return;
  // No frame and no shadow, so the note covers just the one row that NoteCorner tested.
  if (!OpenWindow(0, corner.column, corner.row, width, 1, kNoteAttribute, kNoteAttribute, 0,
                  nullptr, 0, ""))
    return;
  Window* w = TopWindow();
  WriteText("\x10 ", kNoteMarkAttribute, 1, 1, w);
  WriteText(note.c_str(), kNoteAttribute, 3, 1, w);
  WriteText(" \x11", kNoteMarkAttribute, width - 1, 1, w);
  ShowWindow(Visibility::Shown, w);
  NoteWindow() = w;
}

namespace {

// The prompt's layout and its working value.
struct PromptLayout {
  std::string label;    // " label : "
  std::string picture;  // never empty
  int length = 1;       // value characters
  int visible = 1;      // field cells shown
  int width = 1;        // window width
  int column = 1;       // window column
};

PromptLayout LayOutPrompt(char type, const char* label, const char* defaultValue,
                          const char* picture) {
  PromptLayout p;
  p.label = " " + Cut(label, kPromptLabelLimit) + " : ";
  const std::string given = picture ? picture : "";
  // A length of 0, from an empty picture or from the hook, falls back to the default's length.
  p.length = given.empty() ? 0 : promptField.fieldLength(given.c_str(), type);
  if (p.length == 0) p.length = static_cast<int>(std::strlen(defaultValue ? defaultValue : ""));
  // A field needs at least one character, and a picture count stops at 255.
  p.length = std::clamp(p.length, 1, kMaxString);
  p.picture = given.empty() ? std::to_string(p.length) + "X" : given;
  const int labelWidth = static_cast<int>(p.label.size());
  // Literals in the picture can make the field wider on screen than its value is long.
  const int fieldWidth = std::max(p.length, promptField.pictureWidth(p.picture.c_str()));
  p.width = labelWidth + fieldWidth;
  if (p.width > kMessageWidth) {
    p.width = kMessageWidth;
    // The longest label takes 74 cells with its blanks and colon, so at least 4 remain for the
    // field.
    p.visible = kMessageWidth - labelWidth;
    p.column = 2;
  } else {
    p.visible = fieldWidth;
    // On 80 columns a width of 20 gives column 31, leaving 30 cells on either side.
    p.column = (Columns() - p.width + 1) / 2 + 1;
  }
  return p;
}

// value must hold length + 1 bytes; the clamp to 255 in LayOutPrompt keeps this within the
// 256-byte buffers.
void PadValue(char* value, int length) {
  PadString(value, value, length, true);
  value[length] = 0;
}

void StartingValue(char* value, char type, const char* defaultValue, const PromptLayout& p) {
  const char* given = defaultValue ? defaultValue : "";
  if (type == 'N') {
    FormatReal(value, ParseReal(given), p.length, promptField.decimalPlaces(p.picture.c_str()));
  } else {
    Substring(value, given, 0, p.length);
    PadValue(value, p.length);
  }
}

// All five are required because the prompt calls them without further null checks.
bool HooksInstalled() {
  return promptField.fieldLength && promptField.pictureWidth && promptField.decimalPlaces &&
         promptField.edit && promptField.show;
}

// Returns the key that ended the prompt.
uint8_t EditUntilAnswered(char* value, char type, const PromptLayout& p, const char* errorMessage,
                          PromptValidator validator, PromptHelpAction helpAction, Window* box) {
  const int fieldColumn = static_cast<int>(p.label.size()) + 1;
  const uint8_t fieldAttribute = FieldAttributes().active;
  for (;;) {
    const uint8_t key = promptField.edit(fieldColumn, 1, value, type, p.picture.c_str(), p.visible,
                                         fieldAttribute, box);
    bool accepted = true;
    // Esc and F1 bypass the validator and leave accepted true; F1 then matches no ending key
    // below, so editing resumes.
    if (key != key::Esc && key != key::F1) {
      accepted = validator ? validator(value) : true;
      // The validator may have changed the value in place, so it is padded to full length and
      // drawn again.
      PadValue(value, p.length);
      promptField.show(fieldColumn, 1, value, type, p.picture.c_str(), fieldAttribute, box);
    }
    if (key == key::F1) {
      if (helpAction) helpAction();
    } else if (errorMessage && *errorMessage && !accepted && key != key::Esc) {
      Alert(errorMessage);
    }
    // Ctrl-Enter ends even on a rejected value, though only after the error message has been
    // shown.
    if (key == key::Esc || key == key::CtrlEnter) return key;
    if (accepted && (key == key::Enter || key == key::F10)) return key;
  }
}

}  // namespace

char* Prompt(char* result, char type, const char* label, const char* defaultValue,
             const char* picture, const char* errorMessage, PromptValidator validator,
             PromptHelpAction helpAction) {
  char value[kStringBuffer] = {};
  if (!HooksInstalled()) {
    Substring(result, defaultValue ? defaultValue : "", 0, kMaxString);
    return result;
  }
  const PromptLayout p = LayOutPrompt(type, label, defaultValue, picture);
  // Done before the window opens, so that if opening fails the caller still gets the padded
  // default.
  StartingValue(value, type, defaultValue, p);
  CursorState saved;
  CursorOp(CursorOperation::Read, saved);
  // On 25 rows, cursor row 22 gives row 24 with the frame ending on 25; cursor row 23 gives row
  // 21, above the cursor.
  const int row = saved.row < Rows() - 2 ? saved.row + 2 : saved.row - 2;
  if (OpenWindow(0, p.column, row, p.width, 1, kPromptAttribute, kPromptFrameAttribute,
                 kMessageBoxShadowAttribute, kDoubleFrame.c_str(), 0, "")) {
    Window* box = TopWindow();
    WriteText(p.label.c_str(), kPromptAttribute, 1, 1, box);
    ShowWindow(Visibility::Shown, box);
    const uint8_t key = EditUntilAnswered(value, type, p, errorMessage, validator, helpAction, box);
    CloseWindow(box);
    // Must follow CloseWindow, which hides the cursor and moves it to the position of the next
    // window on the stack.
    CursorOp(CursorOperation::Move, saved);
    CursorOp(CursorOperation::SetShape, saved);
    if (key == key::Esc) {
      // Takes the default's own text, even for type 'N', where StartingValue had reformatted it.
      Substring(value, defaultValue ? defaultValue : "", 0, p.length);
      PadValue(value, p.length);
    }
  }
  std::strcpy(result, value);
  return result;
}

}  // namespace qv
