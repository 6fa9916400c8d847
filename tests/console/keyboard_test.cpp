#include "console/keyboard.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/clock.h"
#include "platform/display.h"
#include "platform/input.h"
#include "platform/speaker.h"

namespace qv {
namespace {

using platform::InputEvent;

// The character and scan code go in; the code and the extended flag are what ReadKey should make
// of them.
struct KeyCase {
  uint8_t character;
  uint8_t scan;
  uint8_t code;
  bool extended;
};

TEST(ReadKey, TurnsKeystrokesIntoCodes) {
  KeyboardInit();
  const KeyCase cases[] = {
      {0xE0, 0x48, key::Up, true},  // grey arrow
      {0x00, 0x48, key::Up, true},  // keypad arrow
      {0xC8, 0x00, 200, false},     // the character 200 typed
      {0xE0, 0x00, 128, true},      // Alt-keypad 224
      {0x00, 0x3B, key::F1, true},      {0x00, 0x44, key::F10, true},
      {0x00, 0x85, key::F11, true},     {0x00, 0x84, key::CtrlPgUp, true},
      {0x00, 0x2D, key::AltX, true},    {0x00, 0x0F, key::ShiftTab, true},
      {0x00, 0x54, key::ShiftF1, true}, {0x00, 0x71, key::AltF1 + 9, true},
      {'a', 0x1E, 'a', false},          {13, 0x1C, key::Enter, false},
      {0x82, 0x00, 0x82, false},  // e acute from the code page
  };
  // All keystrokes are queued before the first is read, so the loop below also checks that they
  // come out in order and that the extended flag is set anew for each.
  for (const KeyCase& c : cases) platform::PushInput(InputEvent::Key(c.character, c.scan));
  for (const KeyCase& c : cases) {
    EXPECT_EQ(ReadKey(), c.code) << int(c.character) << "/" << int(c.scan);
    EXPECT_EQ(Keyboard().lastKeyExtended, c.extended) << int(c.code);
  }
}

// A click means what the waiting loop's handler says lies under the
// pointer, or nothing; the wheel is Up and Down everywhere.
std::vector<MouseClick> clicks;
// Records each click it is asked about, so that a test can count the questions. It sets *key only
// when it returns true; on false the click is to be dropped.
bool ClickOnColumnTenIsF3(const MouseClick& click, uint8_t* key) {
  clicks.push_back(click);
  if (click.column != 10) return false;
  *key = key::F3;
  return true;
}

TEST(ReadKey, ClicksMeanWhatTheHandlerSaysAndTheWheelIsUpAndDown) {
  KeyboardInit();
  Keyboard().mousePresent = true;
  // Without a handler a click is nothing, not Enter or Esc.
  platform::PushInput(InputEvent::Mouse(1, 0, 10, 5));
  platform::PushInput(InputEvent::Mouse(2, 0, 10, 5));
  platform::PushInput(InputEvent::Mouse(0, -1));
  platform::PushInput(InputEvent::Mouse(0, 1));
  // The two clicks were queued before the wheel turns, yet the first key read is Up, so both have
  // been dropped.
  EXPECT_EQ(ReadKey(), key::Up);
  EXPECT_TRUE(Keyboard().lastKeyExtended);
  EXPECT_TRUE(Keyboard().lastKeyFromMouse);
  EXPECT_EQ(ReadKey(), key::Down);
  EXPECT_EQ(Keyboard().lastMouseKey, key::Down);

  {
    const ClickHandlerScope scope(ClickOnColumnTenIsF3);
    platform::PushInput(InputEvent::Mouse(1, 0, 3, 7));   // refused: goes
    platform::PushInput(InputEvent::Mouse(4, 0, 10, 8));  // taken
    // The refused click is first in the queue, so KeyPressed has to look past it to find the one
    // that was taken.
    EXPECT_TRUE(KeyPressed());
    EXPECT_EQ(ReadKey(), key::F3);
    EXPECT_TRUE(Keyboard().lastKeyExtended);
    // KeyPressed and ReadKey have both run by now, but two clicks gave only two questions: a click
    // already turned into a key is not put to the handler again.
    ASSERT_EQ(clicks.size(), 2u);
    EXPECT_EQ(clicks[0].column, 3);
    EXPECT_EQ(clicks[0].row, 7);
    EXPECT_EQ(clicks[1].buttons, 4);
    // A refused click alone is no pending key: a timed wait is not held up.
    platform::PushInput(InputEvent::Mouse(1, 0, 3, 7));
    EXPECT_FALSE(KeyPressed());
  }
  platform::PushInput(InputEvent::Mouse(1, 0, 10, 5));
  platform::PushInput(InputEvent::Key('z', 0x2C));
  EXPECT_EQ(ReadKey(), 'z') << "the handler is gone with its scope";
  EXPECT_FALSE(Keyboard().lastKeyFromMouse);
}

void PushPaste(const char* text) {
  for (const char* c = text; *c; ++c)
    platform::PushInput(InputEvent::Pasted(static_cast<uint8_t>(*c), c == text));
}

TEST(ReadKey, PastedTextReachesOnlyAFieldWaitingForIt) {
  KeyboardInit();
  platform::ClearToneHistory();
  // No field waits: both pastes go, one tone each, and the key typed after
  // them is the next key; a poll sees no key while only a paste waits.
  PushPaste("rdy");
  EXPECT_FALSE(KeyPressed());
  PushPaste("x");
  platform::PushInput(InputEvent::Key('q', 0x10));
  EXPECT_EQ(ReadKey(), 'q');
  EXPECT_FALSE(Keyboard().lastKeyPasted);
  ASSERT_EQ(platform::ToneHistory().size(), 2u);
  EXPECT_EQ(platform::ToneHistory()[0].frequency, kRefusedPasteTone);

  // A field waits: the characters come, marked as pasted.
  platform::ClearToneHistory();
  PushPaste("ab");
  {
    const PasteTargetScope field;
    EXPECT_TRUE(KeyPressed());
    EXPECT_EQ(ReadKey(), 'a');
    EXPECT_TRUE(Keyboard().lastKeyPasted);
  }
  // The field has gone before the rest was read: the rest goes silently
  // (the paste's one tone belongs to its start).
  platform::PushInput(InputEvent::Key('z', 0x2C));
  EXPECT_EQ(ReadKey(), 'z');
  EXPECT_TRUE(platform::ToneHistory().empty());
}

int idleCalls = 0;
bool nestedPollSawHook = false;

void IdleHookThatPolls() {
  ++idleCalls;
  // A nested poll (the screen saver polls for keys) must not re-enter.
  const int before = idleCalls;
  KeyPressed();
  // True only if the poll above ran this hook again: the count was 1 before it, and a second entry
  // would have made it 2.
  nestedPollSawHook = idleCalls != before;
}

TEST(KeyPressed, RunsTheIdleHookOnceAndFlagsActivity) {
  platform::UseVirtualClock(2026, 12, 22, 9, 0, 0);
  KeyboardInit();
  SetIdleHook(IdleHookThatPolls);
  EXPECT_FALSE(KeyPressed());
  EXPECT_EQ(idleCalls, 1);
  EXPECT_FALSE(nestedPollSawHook);
  EXPECT_FALSE(Keyboard().keyActivity);
  platform::PushInput(InputEvent::Key('q', 0x10));
  EXPECT_TRUE(KeyPressed());
  EXPECT_TRUE(Keyboard().keyActivity);
  FlushKeyboard();
  EXPECT_FALSE(KeyPressed());
}

// A key wait sleeps in one call until something must change: a minute of
// waiting wakes a handful of times, and a moment asked for is kept.
int emptyPolls = 0;
uint64_t keyAtMs = 0;
std::vector<uint64_t> wakeTimes;
// Called each time a wait finds no input, so it counts the wakes and notes their times. The key is
// pushed only once the virtual clock has reached keyAtMs.
void KeyAfterAMinute() {
  ++emptyPolls;
  wakeTimes.push_back(platform::MonotonicMs());
  if (platform::MonotonicMs() >= keyAtMs) platform::PushInput(InputEvent::Key('k', 0x25));
}
uint64_t askedFor = 0;
void HookAskingForAMoment() {
  // Asks only while the moment is still ahead; once it has passed, the wait runs on to the key
  // undisturbed.
  if (platform::MonotonicMs() < askedFor) WakeNoLaterThan(askedFor);
}

TEST(ReadKey, WaitsInOneCallUntilAKeyOrTheMomentAskedFor) {
  platform::UseVirtualClock(2026, 12, 22, 9, 0, 0);
  KeyboardInit();
  platform::FlushInput();
  keyAtMs = platform::MonotonicMs() + 60'000;
  platform::SetStarvedInputHook(KeyAfterAMinute);
  EXPECT_EQ(ReadKey(), 'k');
  EXPECT_LE(emptyPolls, 15) << "a 10 ms poll would have woken 6,000 times";

  emptyPolls = 0;
  wakeTimes.clear();
  const uint64_t start = platform::MonotonicMs();
  // The moment lies before the key at 2,000 ms, so the wait must wake for it alone. wakeTimes[0]
  // is the first empty poll and wakeTimes[1] the wake that was asked for.
  askedFor = start + 1'234;
  keyAtMs = start + 2'000;
  SetIdleHook(HookAskingForAMoment);
  EXPECT_EQ(ReadKey(), 'k');
  // Both hooks are taken out here, or they would go on running in the waits of later tests.
  SetIdleHook(nullptr);
  platform::SetStarvedInputHook(nullptr);
  ASSERT_GE(wakeTimes.size(), 2u);
  EXPECT_EQ(wakeTimes[1], askedFor) << "woken at the moment the idle hook asked for";
}

TEST(CaseTables, MapLettersAndLeaveExtendedKeysAlone) {
  KeyboardInit();
  Keyboard().lastKeyExtended = false;
  EXPECT_EQ(UpperChar('q'), 'Q');
  EXPECT_EQ(UpperChar(0x81), 0x9A);
  // 0x85 has no capital of its own in the table and becomes a plain A, unlike 0x81 and 0xA4, whose
  // capitals are 0x9A and 0xA5.
  EXPECT_EQ(UpperChar(0x85), 'A');
  EXPECT_EQ(UpperChar(0xA4), 0xA5);
  EXPECT_EQ(LowerChar(0x9A), 0x81);
  EXPECT_EQ(LowerChar('Q'), 'q');
  EXPECT_EQ(LowerChar(0x83), 0x83);
  Keyboard().lastKeyExtended = true;
  EXPECT_EQ(UpperChar(key::F1 - 0x80 + 'a' - 'a'), key::F1 - 0x80) << "unchanged while extended";
  // The flag decides, not the character: even a plain x stays as it is while the last key was
  // extended. UpperString then has to clear the flag, or it would change nothing.
  EXPECT_EQ(UpperChar('x'), 'x');
  char out[16];
  UpperString(out, "abc\x87");
  EXPECT_STREQ(out, "ABC\x80");
  EXPECT_FALSE(Keyboard().lastKeyExtended);
}

TEST(KeyLockStatus, ReadsAllLocksOff) {
  char text[16];
  KeyLockStatus(text);
  EXPECT_EQ(std::strlen(text), 15u);
  EXPECT_STREQ(text, "               ");
}

TEST(Speaker, LongTonesRingTheBellShortOnesAreSilent) {
  platform::UseVirtualClock(2026, 12, 22, 9, 0, 0);
  platform::ClearToneHistory();
  // Three tones of 500, 25 and 0 ms are all recorded, but only the long one rings the bell.
  Tone(897);
  DelayMs(500);
  SpeakerOff();
  Tone(3500);
  DelayMs(25);
  SpeakerOff();
  Tone(10);
  SpeakerOff();
  ASSERT_EQ(platform::ToneHistory().size(), 3u);
  EXPECT_EQ(platform::ToneHistory()[0].durationMs, 500);
  // The PC timer divides 1,193,182 Hz by at most 16 bits, about 18.2 Hz, so the 10 asked for is
  // raised to 18.
  EXPECT_EQ(platform::ToneHistory()[2].frequency, 18) << "the lowest timer tone";
  EXPECT_EQ(platform::BellCount(), 1);
  DelayMs(50);
  Tone(897);
  DelayMs(500);
  SpeakerOff();
  EXPECT_EQ(platform::BellCount(), 2);
}

TEST(DelayMs, SleepsOnTheClock) {
  platform::UseVirtualClock(2026, 12, 22, 9, 0, 0);
  const uint64_t before = platform::MonotonicMs();
  // The time is measured on the virtual clock, so it can be compared exactly.
  DelayMs(4000);
  EXPECT_EQ(platform::MonotonicMs() - before, 4000u);
}

}  // namespace
}  // namespace qv
