// The library's small dialogs: the message box (a red line near the cursor
// that waits for a key or a few seconds), the alert (a message box with a
// beep that returns the key), the note (a red strip in a screen corner that
// stays until replaced) and the prompt (a one-line question with an edit
// field, validation and help).
//
// Texts are CP437 and are written as coded text (an FFh byte starts an
// escape).  Texts longer than their line are cut.
#pragma once

#include <cstdint>

#include "screen/window.h"

namespace qv {

inline constexpr uint8_t kMessageBoxAttribute = 0x4E;      // yellow on red
inline constexpr uint8_t kMessageBoxTextAttribute = 0x4F;  // bright white on red
inline constexpr uint8_t kMessageBoxShadowAttribute = 0x08;
inline constexpr uint8_t kNoteAttribute = 0x4F;
inline constexpr uint8_t kNoteMarkAttribute = 0xCF;  // blinking bright white on red
inline constexpr uint8_t kPromptAttribute = 0x4E;
inline constexpr uint8_t kPromptFrameAttribute = 0x40;  // black on red
inline constexpr int kMessageWidth = 78;
inline constexpr int kNoteTextLimit = 76;
inline constexpr int kPromptLabelLimit = 70;

// Shows message under the title (may be empty).  seconds > 0.01: closes
// after that many seconds or at the first key, which is taken; seconds <=
// 0.01: closes as soon as a key is pending and leaves it for the caller.
// Without a window the message goes to the console line 25 at column 2 and
// the call returns at once.
void MessageBox(const char* title, const char* message, double seconds);
// The error beep, a message box without title, then the key that closed it.
uint8_t Alert(const char* message);
// Replaces the note: the old one goes, a non-empty text is shown in the
// first screen corner that nearWindow (null: a cell at column 1, row 25)
// leaves free.  Nothing is shown when every corner touches it.
void ShowNote(const Window* nearWindow, const char* text);

// The prompt's edit field comes from the data-entry layer above this one:
// the field editor's start-up installs the five together.  A prompt
// without them takes no input.
struct PromptFieldHooks {
  // The number of value characters a picture holds for a type letter.
  int (*fieldLength)(const char* picture, char type) = nullptr;
  // The number of screen cells the picture shows (literals included).
  int (*pictureWidth)(const char* picture) = nullptr;
  int (*decimalPlaces)(const char* picture) = nullptr;
  // Edits value (a 256-byte buffer) at window-relative (x, y) and returns
  // the key that ended the edit.
  uint8_t (*edit)(int x, int y, char* value, char type, const char* picture, int displayWidth,
                  uint8_t finalAttribute, Window* window) = nullptr;
  void (*show)(int x, int y, const char* value, char type, const char* picture, uint8_t attribute,
               Window* window) = nullptr;
};
void SetPromptFieldHooks(const PromptFieldHooks& hooks);

// Receives the edited value (may change it in place); true accepts it.
using PromptValidator = bool (*)(char* value);
using PromptHelpAction = void (*)();

// Asks for one value.  type 'N' is numeric, any other letter text; picture
// may be empty (a text field as long as the default); errorMessage is shown
// with Alert when the validator rejects the value (empty: no message);
// validator and helpAction may be null (every value accepted, F1 does
// nothing).  Enter and F10 end on an accepted value, Esc (the default comes
// back) and Ctrl-Enter end on any.  result must hold 256 bytes; returns it.
// The ending key stays in the field editor's last-key result.
char* Prompt(char* result, char type, const char* label, const char* defaultValue,
             const char* picture, const char* errorMessage, PromptValidator validator,
             PromptHelpAction helpAction);

}  // namespace qv
