#include "services/screen_saver.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/clock.h"
#include "platform/display.h"
#include "platform/input.h"
#include "console/keyboard.h"
#include "screen/window.h"

namespace qv {
namespace {

int saverRuns = 0;

// Stands in for the wandering box: notes the run and presses a key.
bool CountingSaver() {
  ++saverRuns;
  platform::PushInput(platform::InputEvent::Key('k', 0x25));
  return true;
}

class SaverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WindowsInit();
    KeyboardInit();
    SetSaverRoutine(CountingSaver);
    SetIdleHook(SaverIdle);
    saverRuns = 0;
  }
  // One poll of the keyboard after the given quiet seconds.
  void PollAfter(int seconds) {
    platform::AdvanceVirtualClock(static_cast<uint64_t>(seconds) * 1000);
    KeyPressed();
  }
};

TEST_F(SaverTest, StartsOnlyAfterTheDelayAndSwallowsTheKey) {
  platform::UseVirtualClock(2026, 12, 22, 10, 0, 0);
  SetSaverDelay(5);
  PollAfter(0);  // the first poll starts the timing
  PollAfter(5);
  EXPECT_EQ(saverRuns, 0) << "five seconds do not exceed a delay of five";
  PollAfter(1);
  EXPECT_EQ(saverRuns, 1);
  platform::InputEvent pending;
  EXPECT_FALSE(platform::PeekInput(&pending)) << "the key that ended the saver is taken";
  PollAfter(1);
  EXPECT_EQ(saverRuns, 1) << "the key restarted the timing";
}

TEST_F(SaverTest, DelayZeroNeverStarts) {
  platform::UseVirtualClock(2026, 12, 22, 10, 0, 0);
  SetSaverDelay(0);
  PollAfter(0);
  PollAfter(10000);
  EXPECT_EQ(saverRuns, 0);
}

TEST_F(SaverTest, AKeyCountsAsActivity) {
  platform::UseVirtualClock(2026, 12, 22, 10, 0, 0);
  SetSaverDelay(5);
  PollAfter(0);
  platform::AdvanceVirtualClock(4000);
  platform::PushInput(platform::InputEvent::Key('a', 0x1E));
  KeyPressed();
  ReadKey();
  PollAfter(0);  // the poll after the key resets the timing
  PollAfter(4);
  EXPECT_EQ(saverRuns, 0);
}

TEST_F(SaverTest, StartsAtOnceAfterMidnight) {
  platform::UseVirtualClock(2026, 12, 22, 23, 59, 58);
  SetSaverDelay(600);
  PollAfter(0);
  PollAfter(4);  // 00:00:02: the times of day are far apart
  EXPECT_EQ(saverRuns, 1);
}

TEST_F(SaverTest, TheScreenAndCursorComeBackExactly) {
  platform::UseVirtualClock(2026, 12, 22, 10, 0, 0);
  SetSaverDelay(5);
  SetSaverRoutine(RunSaver);
  ASSERT_EQ(OpenWindow(0, 10, 5, 30, 4, 0x1F, 0x1E, 8, kSingleFrame.c_str(), 1, "Before"), 1);
  ShowWindow(Visibility::Shown, TopWindow());
  platform::Cursor().column = 12;
  platform::Cursor().row = 7;
  const std::string before = platform::RenderText();
  std::string during;
  static std::string* capture = &during;
  capture = &during;
  PollAfter(0);
  // The saver polls for keys while it shows: look at the screen, then press one.
  platform::SetStarvedInputHook([] {
    if (capture->empty()) *capture = platform::RenderText();
    platform::PushInput(platform::InputEvent::Key(' ', 0x39));
  });
  PollAfter(6);
  EXPECT_NE(during.find("Quorvantel Screen Saver"), std::string::npos) << during;
  EXPECT_EQ(during.find("Before"), std::string::npos);
  EXPECT_EQ(platform::RenderText(), before);
  EXPECT_EQ(platform::Cursor().column, 12);
  EXPECT_EQ(platform::Cursor().row, 7);
  platform::SetStarvedInputHook(nullptr);
}

// The box's first journey: a column, then a row, drawn in that order from
// the generator seeded with the calendar time mod 37.  The saver polls for
// keys only between journeys, so the second poll sees the box arrived.
TEST_F(SaverTest, TheBoxWandersToTheColumnDrawnFirstThenTheRow) {
  platform::UseVirtualClock(2026, 12, 22, 10, 0, 0);
  SetSaverDelay(5);
  SetSaverRoutine(RunSaver);
  PollAfter(0);
  std::srand(static_cast<unsigned>((platform::CalendarSeconds() + 6) % 37));
  const int boxWidth = 27, boxHeight = 3;
  const int column = std::rand() % (80 - boxWidth - 3) + 2;
  const int row = std::rand() % (25 - boxHeight - 3) + 2;
  static int polls = 0, arrivedColumn = 0, arrivedRow = 0;
  polls = arrivedColumn = arrivedRow = 0;
  platform::SetStarvedInputHook([] {
    if (++polls != 2) return;
    arrivedColumn = TopWindow()->viewX;
    arrivedRow = TopWindow()->viewY;
    platform::PushInput(platform::InputEvent::Key(' ', 0x39));
  });
  PollAfter(6);
  platform::SetStarvedInputHook(nullptr);
  EXPECT_EQ(arrivedColumn, column);
  EXPECT_EQ(arrivedRow, row);
}

// A saver display that could not be shown (no window for its box) ends
// without a key: the screen stays, no key is taken, and the timing is not
// restarted, so the next poll tries again.
TEST_F(SaverTest, ASaverThatCannotShowLeavesScreenKeysAndTimingAlone) {
  platform::UseVirtualClock(2026, 12, 22, 10, 0, 0);
  SetSaverDelay(5);
  static int attempts = 0;
  attempts = 0;
  SetSaverRoutine([] {
    ++attempts;
    return false;
  });
  ASSERT_EQ(OpenWindow(0, 10, 5, 30, 4, 0x1F, 0x1E, 8, kSingleFrame.c_str(), 1, "Before"), 1);
  ShowWindow(Visibility::Shown, TopWindow());
  const std::string before = platform::RenderText();
  PollAfter(0);
  PollAfter(6);
  EXPECT_EQ(attempts, 1);
  EXPECT_EQ(platform::RenderText(), before);
  platform::PushInput(platform::InputEvent::Key('a', 0x1E));
  PollAfter(0);
  EXPECT_EQ(attempts, 2) << "the timing was not restarted";
  ASSERT_TRUE(KeyPressed());
  EXPECT_EQ(ReadKey(), 'a') << "the key typed meanwhile reaches the program";
}

}  // namespace
}  // namespace qv
