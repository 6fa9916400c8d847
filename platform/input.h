// Terminal input as the PC keyboard BIOS would have delivered it: a keystroke
// is a character byte and a scan code (character 0 or E0h marks an extended
// key); mouse reports are button presses and wheel turns.
#pragma once

#include <cstdint>

namespace qv::platform {

struct InputEvent {
  enum class Kind : uint8_t { Key, Mouse };
  Kind kind = Kind::Key;
  uint8_t character = 0;  // Key: the character byte (0 or E0h for extended keys)
  uint8_t scan = 0;       // Key: the PC scan code
  uint8_t buttons = 0;    // Mouse: bit 0 left, bit 1 right, bit 2 middle
  int8_t wheel = 0;       // Mouse: -1 wheel up, +1 wheel down, 0 none
  int16_t column = 0;     // Mouse: where the pointer was, 1-based; 0 unknown
  int16_t row = 0;
  // Key: the character came in a bracketed paste, not from a keystroke;
  // pasteStart marks the first character of each paste.
  bool pasted = false;
  bool pasteStart = false;

  static InputEvent Key(uint8_t character, uint8_t scan) {
    InputEvent e;
    e.character = character;
    e.scan = scan;
    return e;
  }
  static InputEvent Pasted(uint8_t character, bool first) {
    InputEvent e = Key(character, 0);
    e.pasted = true;
    e.pasteStart = first;
    return e;
  }
  static InputEvent Mouse(uint8_t buttons, int8_t wheel, int column = 0, int row = 0) {
    InputEvent e;
    e.kind = Kind::Mouse;
    e.buttons = buttons;
    e.wheel = wheel;
    e.column = static_cast<int16_t>(column);
    e.row = static_cast<int16_t>(row);
    return e;
  }
};

// The wait of InputWaiting that ends only with input or a signal.
constexpr int kWaitForInput = -1;
// True when an event is queued; when none is, the backend is given up to
// waitMs (or, with kWaitForInput, as long as it takes) to deliver one
// (poll(2), never a spin).
bool InputWaiting(int waitMs);
// No input will ever come again: the program is ending (a signal, or the
// terminal went away).  Key waits then return at once instead of waiting.
bool InputGone();
bool PeekInput(InputEvent* event);
bool TakeInput(InputEvent* event);
void FlushInput();
void PushInput(const InputEvent& event);
// Puts an event back in front of the queue (a click the keyboard turned
// into the key it stands for).
void PushFrontInput(const InputEvent& event);

// For the headless backend: called whenever a test program waits on an empty
// queue; it may push more input.  Without one, a headless program that waits
// for input that never comes is ended with a message after a long while of
// virtual time, so a test can never hang.
using StarvedInputHook = void (*)();
void SetStarvedInputHook(StarvedInputHook hook);

}  // namespace qv::platform
