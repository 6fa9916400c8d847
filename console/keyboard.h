// The keyboard, mouse and speaker.  Every key of the system comes through the
// two replaceable entry points ReadKey and KeyPressed, one byte per key: an
// ordinary key is its character, a key without one (function and cursor keys)
// is its PC scan code OR 80h, with lastKeyExtended set.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

namespace qv {

namespace key {
inline constexpr uint8_t Backspace = 8, Tab = 9, CtrlEnter = 10, Enter = 13, Esc = 27;
inline constexpr uint8_t F1 = 187, F2 = 188, F3 = 189, F4 = 190, F5 = 191, F6 = 192, F7 = 193,
                         F8 = 194, F9 = 195, F10 = 196, F11 = 133, F12 = 134;
inline constexpr uint8_t ShiftF1 = 212, CtrlF1 = 222, AltF1 = 232;  // .. F10 = +9
inline constexpr uint8_t Home = 199, Up = 200, PgUp = 201, Left = 203, Right = 205, End = 207,
                         Down = 208, PgDn = 209, Ins = 210, Del = 211;
inline constexpr uint8_t ShiftTab = 143, CtrlLeft = 243, CtrlRight = 244, CtrlEnd = 245,
                         CtrlPgDn = 246, CtrlHome = 247, CtrlPgUp = 132;
inline constexpr uint8_t AltR = 147, AltZ = 172, AltX = 173, AltV = 175, AltB = 176, AltM = 178,
                         AltL = 166;
// An extended key no keyboard has: a character was typed (or pasted) that
// the code page lacks.  The editors refuse it with a tone; elsewhere it is
// an extended key without a meaning, and ignored.
inline constexpr uint8_t Refused = 255;
}  // namespace key

using ReadKeyFunction = uint8_t (*)();
using KeyPressedFunction = bool (*)();
using IdleHookFunction = void (*)();

// The entry points; every module calls keys through them.
extern ReadKeyFunction ReadKey;
extern KeyPressedFunction KeyPressed;

struct KeyboardState {
  bool keyActivity = false;
  bool lastKeyExtended = false;
  bool lastKeyFromMouse = false;
  bool lastKeyPasted = false;  // the last key came in a paste (a field takes it)
  bool ctrlHeld = false;
  bool altHeld = false;
  bool mousePresent = false;
  uint8_t lastMouseKey = 0;
  bool enhanced = true;
  uint8_t upperTable[256] = {};
  uint8_t lowerTable[256] = {};
};
KeyboardState& Keyboard();

// Run by every StandardKeyPressed poll (never from within itself); the
// services' start-up installs the screen saver's idle routine.  Without it
// a poll only looks for input.  Returns the hook it replaces.
IdleHookFunction SetIdleHook(IdleHookFunction hook);

// Start-up, once: entry points, flags, "K" switch, mouse, case tables, no
// idle hook.
void KeyboardInit();
// Ctrl-Break and Ctrl-C are ordinary keys; failing system calls simply fail.
void BreakAndErrorInit();

// The mouse.  A click means what lies under the pointer, and only the loop
// that waits for the key knows what that is: it installs a click handler
// around its own key wait (ClickHandlerScope), which turns a click into the
// key it stands for (Enter on a menu item, a day, a list row, after making
// it current) or refuses it.  A click no handler takes does nothing.  The
// wheel is Up and Down everywhere.  Nested loops (a prompt opened from a
// menu) see no handler unless they install their own.
struct MouseClick {
  int column = 0, row = 0;  // screen position, 1-based
  uint8_t buttons = 0;      // bit 0 left, bit 1 right, bit 2 middle
};
// Returns true and sets *key when the click stands for a key.  A handler
// may carry the loop's own state (a lambda capturing the box it serves).
using ClickHandler = std::function<bool(const MouseClick& click, uint8_t* key)>;
// Returns the handler it replaces.
ClickHandler SetClickHandler(ClickHandler handler);
class ClickHandlerScope {
 public:
  explicit ClickHandlerScope(ClickHandler handler)
      : previous_(SetClickHandler(std::move(handler))) {}
  ~ClickHandlerScope() { SetClickHandler(std::move(previous_)); }
  ClickHandlerScope(const ClickHandlerScope&) = delete;
  ClickHandlerScope& operator=(const ClickHandlerScope&) = delete;

 private:
  ClickHandler previous_;
};

// Pasted text (the terminal's bracketed paste) goes only into a field being
// edited: a field editor holds a PasteTargetScope around its key wait, and
// ReadKey then hands out the pasted characters with lastKeyPasted set.
// Without one, a paste is dropped as it arrives, with one refusal tone for
// the whole paste, so that pasted letters never run commands.
void BeginPasteTarget();
void EndPasteTarget();
class PasteTargetScope {
 public:
  PasteTargetScope() { BeginPasteTarget(); }
  ~PasteTargetScope() { EndPasteTarget(); }
  PasteTargetScope(const PasteTargetScope&) = delete;
  PasteTargetScope& operator=(const PasteTargetScope&) = delete;
};
// The tone a refused paste sounds (once per paste).
inline constexpr int kRefusedPasteTone = 1000;
inline constexpr int kRefusedPasteMs = 100;

// Waiting for a key in one call: runs the idle hook, then sleeps until a key
// arrives, a signal comes, or the earliest moment asked for with
// WakeNoLaterThan (at most a few seconds), so that a program that waits
// costs nothing.  True when a key is pending (or the input is gone).  With
// KeyPressed replaced, asks KeyPressed instead.  ReadKey waits through it.
bool WaitForKeyOrWakeUp();
// Asks the current wait to end by monotonicMs (platform clock) because
// something shown must change then: the clock item, the saver.  Called by
// the idle hook and by loops that keep items up to date just before they
// wait; the next wait uses every moment asked for until it sleeps, then
// forgets them.
void WakeNoLaterThan(uint64_t monotonicMs);

// The standard entry points (what KeyboardInit installs).
bool StandardKeyPressed();
uint8_t StandardReadKey();

void FlushKeyboard();
// "CAPS"/4 blanks, " NUM "/5 blanks, "SCROLL"/6 blanks: 15 characters + NUL.
void KeyLockStatus(char* text);
uint8_t UpperChar(uint8_t c);
uint8_t LowerChar(uint8_t c);
void UpperString(char* dest, const char* src);

void Tone(int frequency);
void SpeakerOff();
// Sleeps ms milliseconds (presenting the frame first); never spins.
void DelayMs(int ms);

}  // namespace qv
