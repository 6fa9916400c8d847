/*
 * Checks the beeps, the timed wait for a key and the clearing of one screen row, without real
 * sound or delay. Time comes from a virtual clock, so elapsed milliseconds can be tested within
 * narrow bounds. Tones are read from a recorded history and keys are pushed into the input queue.
 * Both are emptied before each test.
 */
#include "util/sound.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/clock.h"
#include "platform/display.h"
#include "platform/input.h"
#include "platform/speaker.h"
#include "console/console.h"
#include "console/keyboard.h"
#include "util/utilities.h"

namespace qv {
namespace {

class SoundAndWaits : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::UseVirtualClock(1990, 12, 25, 9, 0, 0);
    UtilitiesInit();
    // Emptied after UtilitiesInit, so that nothing left from an earlier test or from the start-up
    // is counted.
    platform::FlushInput();
    platform::ClearToneHistory();
  }
};

TEST_F(SoundAndWaits, BeepKindsSoundTheirTones) {
  struct Case {
    int kind, frequency, durationMs;
  };
  for (const Case& c : {Case{0, 897, 500}, Case{1, 897, 500}, Case{2, 200, 50}, Case{3, 3500, 25},
                        Case{4, 30, 25}}) {
    // With the history cleared on each pass, entry 0 belongs to the kind under test.
    platform::ClearToneHistory();
    Beep(static_cast<BeepKind>(c.kind));
    // ASSERT rather than EXPECT, because the next lines index the history.
    ASSERT_EQ(platform::ToneHistory().size(), 1u) << c.kind;
    EXPECT_EQ(platform::ToneHistory()[0].frequency, c.frequency) << c.kind;
    EXPECT_EQ(platform::ToneHistory()[0].durationMs, c.durationMs) << c.kind;
  }
}

// A tone never holds up the program: however many beeps, no time passes,
// and the bell rings at most once per 200 ms.
TEST_F(SoundAndWaits, BeepsTakeNoTimeAndTheBellRingsAFewTimesASecond) {
  const uint64_t start = platform::MonotonicMs();
  // The bell count is not reset by the fixture, so the test works with differences.
  const int bellsBefore = platform::BellCount();
  for (int i = 0; i < 1000; ++i) Beep(BeepKind::Error);
  EXPECT_EQ(platform::MonotonicMs(), start);
  EXPECT_EQ(platform::ToneHistory().size(), 1000u);
  EXPECT_EQ(platform::BellCount() - bellsBefore, 1);
  // 250 ms is past the 200 ms gap, so the next beep may ring again.
  platform::AdvanceVirtualClock(250);
  Beep(BeepKind::Error);
  EXPECT_EQ(platform::BellCount() - bellsBefore, 2);
}

TEST_F(SoundAndWaits, UnknownBeepKindsAreSilent) {
  for (int kind : {5, -1, 99}) Beep(static_cast<BeepKind>(kind));
  EXPECT_TRUE(platform::ToneHistory().empty());
}

TEST_F(SoundAndWaits, WaitForKeyZeroStillWaitsOneStep) {
  const uint64_t start = platform::MonotonicMs();
  EXPECT_EQ(WaitForKey(0), 0);
  const uint64_t waited = platform::MonotonicMs() - start;
  // The wait goes in steps of about 100 ms; a zero time still takes one step, but not two.
  EXPECT_GE(waited, 100u);
  EXPECT_LT(waited, 200u);
}

TEST_F(SoundAndWaits, WaitForKeyRunsItsFullTimeWithoutAKey) {
  const uint64_t start = platform::MonotonicMs();
  // The argument is in seconds: 0.5 must last 500 ms and overrun by less than one step.
  EXPECT_EQ(WaitForKey(0.5), 0);
  const uint64_t waited = platform::MonotonicMs() - start;
  EXPECT_GE(waited, 500u);
  EXPECT_LT(waited, 600u);
}

TEST_F(SoundAndWaits, WaitForKeyEndsEarlyAndReadsThePendingKey) {
  platform::PushInput(platform::InputEvent::Key('x', 0x2D));
  const uint64_t start = platform::MonotonicMs();
  EXPECT_EQ(WaitForKey(10), 'x');
  EXPECT_LT(platform::MonotonicMs() - start, 200u);
  // The key was taken from the queue and not just seen there.
  EXPECT_FALSE(KeyPressed());
}

TEST_F(SoundAndWaits, ClearScreenLineClearsOnlyThatRow) {
  ConsoleGotoXY(1, 4);
  ConsoleWrite("line four");
  ConsoleGotoXY(1, 5);
  ConsoleWrite("line five");
  // The row is 1-based, as for ConsoleGotoXY, and the cursor ends at the start of the cleared row.
  ClearScreenLine(4);
  EXPECT_EQ(platform::RenderRow(4), std::string(80, ' '));
  EXPECT_EQ(platform::RenderRow(5).substr(0, 9), "line five");
  EXPECT_EQ(ConsoleWhereY(), 4);
  EXPECT_EQ(ConsoleWhereX(), 1);
}

}  // namespace
}  // namespace qv
