#include "entry/timed_notice.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/clock.h"
#include "platform/display.h"
#include "platform/input.h"
#include "console/keyboard.h"
#include "screen/window.h"
#include "util/memory.h"

namespace qv {
namespace {

uint8_t AttributeAt(int column, int row) {
  return platform::VideoMemory()[((row - 1) * 80 + column - 1) * 2 + 1];
}

// Rows 3 and 4 of the screen and the colours of the frame and the text, as
// the notice waits.
struct Shown {
  std::string frameRow, textRow;
  uint8_t frameAttribute = 0, textAttribute = 0;
};
Shown shown;

// The notice polls for keys while it waits: note the screen on the first
// poll, then press a key.
void NoteScreenThenPress() {
  if (shown.frameRow.empty())
    shown = Shown{platform::RenderRow(3), platform::RenderRow(4), AttributeAt(21, 3),
                  AttributeAt(23, 4)};
  platform::PushInput(platform::InputEvent::Key('k', 0x25));
}

class TimedNoticeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::UseVirtualClock(2026, 12, 22, 10, 0, 0);
    shown = Shown{};
  }
  void TearDown() override { platform::SetStarvedInputHook(nullptr); }
};

TEST_F(TimedNoticeTest, FramedRedBoxOnRowFourCentredOnColumnFortyOne) {
  WindowsInit();
  KeyboardInit();
  platform::SetStarvedInputHook(NoteScreenThenPress);
  const std::string before = platform::RenderText();
  ShowTimedNotice("ERROR", "Bad Index File, Cannot Delete Record", 0);
  // 36 characters of text and 2 more for the box: columns 22..59 inside the
  // frame, the text on row 4.
  const std::string frame = "╔═══════════════▌ERROR▐════════════════╗";
  const std::string text = "║ Bad Index File, Cannot Delete Record ║";
  EXPECT_EQ(shown.frameRow, std::string(20, ' ') + frame + std::string(20, ' '));
  EXPECT_EQ(shown.textRow, std::string(20, ' ') + text + std::string(20, ' '));
  EXPECT_EQ(shown.frameAttribute, 79);
  EXPECT_EQ(shown.textAttribute, 79);
  // Waiting for a key leaves the key to the caller, and the screen comes back.
  ASSERT_TRUE(KeyPressed());
  EXPECT_EQ(ReadKey(), 'k');
  EXPECT_EQ(platform::RenderText(), before);
}

TEST_F(TimedNoticeTest, ATimedNoticeWaitsItsSecondsUnlessAKeyEndsItAndSwallowsIt) {
  WindowsInit();
  KeyboardInit();
  const uint64_t start = platform::MonotonicMs();
  ShowTimedNotice("", "Saved", 4);
  EXPECT_GE(platform::MonotonicMs() - start, 4000u);
  platform::SetStarvedInputHook(NoteScreenThenPress);
  ShowTimedNotice("", "Saved", 4);
  platform::InputEvent pending;
  EXPECT_FALSE(platform::PeekInput(&pending)) << "the key that ended the wait was read";
}

TEST_F(TimedNoticeTest, WithoutAWindowTheTextGoesToRowTwentyFiveAtOnce) {
  platform::StartHeadlessDisplay(50, true);
  WindowsInit();
  KeyboardInit();
  SetAllocationLimitForTests(0);
  const uint64_t start = platform::MonotonicMs();
  ShowTimedNotice("ERROR", "No room", 4);
  ClearAllocationLimitForTests();
  EXPECT_EQ(platform::MonotonicMs(), start) << "no wait without a box";
  EXPECT_EQ(platform::RenderRow(25), " " + std::string(36, ' ') + "No room" + std::string(36, ' '));
  EXPECT_EQ(AttributeAt(2, 25), 79);
  EXPECT_EQ(platform::RenderRow(50), std::string(80, ' '));
}

}  // namespace
}  // namespace qv
