#include "console/keyboard.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <utility>

#include "platform/clock.h"
#include "platform/display.h"
#include "platform/input.h"
#include "platform/process.h"
#include "platform/speaker.h"

namespace qv {
namespace {

// How long one KeyPressed poll may wait for input: a poll is a question
// ("is a key there?") asked between pieces of work, so it answers soon.
// Waiting for a key is WaitForKeyOrWakeUp, which sleeps until it is needed.
constexpr int kPollWaitMs = 10;
// The longest single wait the platform's input wait takes in one piece.
constexpr uint64_t kLongestTimedWaitMs = 24ull * 3600 * 1000;

// The keyboard module: the state callers read (KeyboardState) and what only
// the module itself keeps: the idle hook and its re-entry guard, the click
// handler of the loop waiting for a key, the earliest wake-up asked for and
// the once-only flags of the two start-ups.
struct KeyboardModule : KeyboardState {
  IdleHookFunction idleHook = nullptr;
  bool inIdleHook = false;
  bool keyboardStarted = false;
  bool breakStarted = false;
  int pasteTargets = 0;  // field editors waiting for a key just now
  ClickHandler clickHandler;
  // The earliest moment something shown must change while the program waits
  // (the clock item, the saver); UINT64_MAX when nothing asked.
  uint64_t wakeAt = UINT64_MAX;
};
KeyboardModule keyboard;

constexpr uint8_t kLowestToneFrequency = 18;  // the timer's divisor 0

// The idle hook does not run inside itself (the saver polls for keys).
void RunIdleHook() {
  if (!keyboard.idleHook || keyboard.inIdleHook) return;
  keyboard.inIdleHook = true;
  keyboard.idleHook();
  keyboard.inIdleHook = false;
}

void BuildCaseTables(KeyboardState& k) {
  for (int i = 0; i < 256; ++i) k.upperTable[i] = k.lowerTable[i] = static_cast<uint8_t>(i);
  for (int c = 'a'; c <= 'z'; ++c) {
    k.upperTable[c] = static_cast<uint8_t>(c - 32);
    k.lowerTable[c - 32] = static_cast<uint8_t>(c);
  }
  // Accented lower-case letters of the code page and their capitals; where
  // the code page has no capital the plain letter stands in.
  static constexpr uint8_t kUpper[][2] = {
      {0x81, 0x9A}, {0x82, 0x90}, {0x83, 0x41}, {0x84, 0x8E}, {0x85, 0x41},
      {0x86, 0x8F}, {0x87, 0x80}, {0x88, 0x45}, {0x89, 0x45}, {0x8A, 0x45},
      {0x8B, 0x49}, {0x8C, 0x49}, {0x8D, 0x49}, {0x91, 0x92}, {0x93, 0x4F},
      {0x94, 0x99}, {0x95, 0x4F}, {0x96, 0x55}, {0x97, 0x55}, {0x98, 0x59},
      {0xA0, 0x41}, {0xA1, 0x49}, {0xA2, 0x4F}, {0xA3, 0x55}, {0xA4, 0xA5}};
  for (const auto& pair : kUpper) k.upperTable[pair[0]] = pair[1];
  static constexpr uint8_t kLower[][2] = {{0x80, 0x87}, {0x8E, 0x84}, {0x8F, 0x86}, {0x90, 0x82},
                                          {0x92, 0x91}, {0x99, 0x94}, {0x9A, 0x81}, {0xA5, 0xA4}};
  for (const auto& pair : kLower) k.lowerTable[pair[0]] = pair[1];
}

bool KeyboardSwitchOff() {
  const auto& arguments = platform::Arguments();
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    if (a.size() == 2 && (a[0] == '-' || a[0] == '/') &&
        std::toupper(static_cast<unsigned char>(a[1])) == 'K')
      return true;
  }
  return false;
}

struct CaseTablesAtLoad {
  CaseTablesAtLoad() { BuildCaseTables(keyboard); }
} caseTablesAtLoad;

// The key a wheel turn stands for (the arrow keys); 0 for anything else:
// clicks have been given to the click handler before.
uint8_t WheelKey(const platform::InputEvent& event) {
  if (event.wheel < 0) return key::Up;
  if (event.wheel > 0) return key::Down;
  return 0;
}

// A click at the front of the input becomes the key its handler says it
// stands for, or goes; so that a poll never reports a key that ReadKey
// would then not find.
void ResolveClicks() {
  platform::InputEvent event;
  while (platform::PeekInput(&event) && event.kind == platform::InputEvent::Kind::Mouse &&
         event.buttons != 0) {
    platform::TakeInput(&event);
    uint8_t code = 0;
    if (!keyboard.mousePresent || !keyboard.clickHandler ||
        !keyboard.clickHandler(MouseClick{event.column, event.row, event.buttons}, &code) ||
        code == 0)
      continue;
    platform::PushFrontInput(code >= 128
                                 ? platform::InputEvent::Key(0, static_cast<uint8_t>(code & 0x7F))
                                 : platform::InputEvent::Key(code, 0));
    return;
  }
}

// A paste at the front of the input, with no field waiting for it, goes
// whole; its first character sounds the refusal once.
void DropRefusedPaste() {
  if (keyboard.pasteTargets > 0) return;
  platform::InputEvent event;
  while (platform::PeekInput(&event) && event.pasted) {
    platform::TakeInput(&event);
    if (event.pasteStart) platform::SoundTone(kRefusedPasteTone, kRefusedPasteMs);
  }
}

// What a poll does with the input that has come: clicks become their keys,
// refused pastes go, and what came meanwhile is sorted the same way, so
// that ReadKey never meets a click or a paste nobody takes.  True when a
// key is then waiting.
bool SortPendingInput() {
  keyboard.keyActivity = true;  // a click or a paste counts, even one that means nothing
  for (;;) {
    ResolveClicks();
    DropRefusedPaste();
    platform::InputEvent event;
    if (platform::PeekInput(&event)) {
      if (event.kind == platform::InputEvent::Kind::Mouse && event.buttons != 0) continue;
      return true;
    }
    if (!platform::InputWaiting(0)) return false;
  }
}

}  // namespace

void BeginPasteTarget() { ++keyboard.pasteTargets; }
void EndPasteTarget() {
  if (keyboard.pasteTargets > 0) --keyboard.pasteTargets;
}

ReadKeyFunction ReadKey = StandardReadKey;
KeyPressedFunction KeyPressed = StandardKeyPressed;

KeyboardState& Keyboard() { return keyboard; }

IdleHookFunction SetIdleHook(IdleHookFunction hook) {
  return std::exchange(keyboard.idleHook, hook);
}

ClickHandler SetClickHandler(ClickHandler handler) {
  return std::exchange(keyboard.clickHandler, std::move(handler));
}

bool StandardKeyPressed() {
  RunIdleHook();
  bool pending = platform::InputWaiting(kPollWaitMs);
  if (pending) pending = SortPendingInput();
  // Once the input is gone every wait must end: a key "is waiting", and
  // ReadKey hands out Esc, the key that leaves every box and prompt.
  return pending || platform::InputGone();
}

void WakeNoLaterThan(uint64_t monotonicMs) {
  if (monotonicMs < keyboard.wakeAt) keyboard.wakeAt = monotonicMs;
}

bool WaitForKeyOrWakeUp() {
  // A replaced entry point (a script, a test) is asked as it stands.
  if (KeyPressed != StandardKeyPressed) return KeyPressed();
  RunIdleHook();  // may ask for its next moment
  // Moments asked for before this call (the clock item's) count as much as
  // the idle hook's; each is used by one wait and then forgotten.
  const uint64_t asked = keyboard.wakeAt;
  keyboard.wakeAt = UINT64_MAX;
  // With nothing asked for, the wait lasts until input comes (or a signal:
  // a resize, the wish to end): an idle program does not wake to look.
  const uint64_t now = platform::MonotonicMs();
  int waitMs = platform::kWaitForInput;
  if (asked != UINT64_MAX)
    waitMs = asked > now ? static_cast<int>(std::min(asked - now, kLongestTimedWaitMs)) : 0;
  bool pending = platform::InputWaiting(waitMs);
  if (pending) pending = SortPendingInput();
  return pending || platform::InputGone();
}

namespace {

// A keystroke already at the front of the input was sorted by the wait
// that woke for it, whose idle work is done again at the next wait: it is
// taken without waiting once more.
bool KeystrokeWaiting() {
  if (KeyPressed != StandardKeyPressed) return false;
  platform::InputEvent event;
  return platform::PeekInput(&event) && event.kind == platform::InputEvent::Kind::Key &&
         !event.pasted;
}

}  // namespace

uint8_t StandardReadKey() {
  for (;;) {
    if (KeystrokeWaiting())
      keyboard.keyActivity = true;
    else
      while (!WaitForKeyOrWakeUp()) {
      }
    platform::InputEvent event;
    if (!platform::TakeInput(&event)) {
      if (!platform::InputGone()) continue;
      keyboard.lastKeyExtended = keyboard.lastKeyFromMouse = false;
      return key::Esc;
    }
    keyboard.lastKeyExtended = keyboard.lastKeyPasted = false;
    if (event.pasted) {
      if (keyboard.pasteTargets == 0) continue;  // its field has gone meanwhile
      keyboard.lastKeyFromMouse = false;
      keyboard.lastKeyPasted = true;
      return event.character;
    }
    if (event.kind == platform::InputEvent::Kind::Mouse) {
      if (!keyboard.mousePresent) continue;
      const uint8_t code = WheelKey(event);
      if (code == 0) continue;
      keyboard.lastKeyFromMouse = true;
      keyboard.lastKeyExtended = true;
      keyboard.lastMouseKey = code;
      return code;
    }
    keyboard.lastKeyFromMouse = false;
    keyboard.ctrlHeld = keyboard.altHeld = false;
    if (event.character == 0 || event.character == 0xE0) {
      keyboard.lastKeyExtended = true;
      return static_cast<uint8_t>(event.scan | 0x80);
    }
    return event.character;
  }
}

void KeyboardInit() {
  if (keyboard.keyboardStarted) return;
  keyboard.keyboardStarted = true;
  ReadKey = StandardReadKey;
  KeyPressed = StandardKeyPressed;
  keyboard.idleHook = nullptr;
  keyboard.inIdleHook = keyboard.keyActivity = keyboard.lastKeyExtended = false;
  keyboard.lastKeyFromMouse = keyboard.ctrlHeld = keyboard.altHeld = false;
  keyboard.lastMouseKey = 0;
  keyboard.enhanced = !KeyboardSwitchOff();
  // A terminal reports clicks when asked to; the headless backend has none.
  keyboard.mousePresent = platform::DisplayIsTerminal();
  // The system has no country case map of its own: the built-in table stands.
  BuildCaseTables(keyboard);
}

void BreakAndErrorInit() {
  if (keyboard.breakStarted) return;
  keyboard.breakStarted = true;
  platform::InstallSignalHandlers();
}

void FlushKeyboard() { platform::FlushInput(); }

void KeyLockStatus(char* text) {
  // A terminal cannot read the lock keys: they all read as off.
  std::memset(text, ' ', 15);
  text[15] = 0;
}

uint8_t UpperChar(uint8_t c) { return keyboard.lastKeyExtended ? c : keyboard.upperTable[c]; }

uint8_t LowerChar(uint8_t c) { return keyboard.lastKeyExtended ? c : keyboard.lowerTable[c]; }

void UpperString(char* dest, const char* src) {
  keyboard.lastKeyExtended = false;
  std::size_t i = 0;
  for (; src[i]; ++i)
    dest[i] = static_cast<char>(keyboard.upperTable[static_cast<uint8_t>(src[i])]);
  dest[i] = 0;
}

void Tone(int frequency) {
  platform::SpeakerStart(frequency <= kLowestToneFrequency ? kLowestToneFrequency : frequency);
}

void SpeakerOff() { platform::SpeakerStop(); }

void DelayMs(int ms) {
  platform::PresentFrame();
  platform::CheckTermination();
  platform::SleepMs(ms);
  platform::CheckTermination();
}

}  // namespace qv
