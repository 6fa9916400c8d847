#include "entry/clock_hook.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "console/keyboard.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/input.h"
#include "screen/window.h"
#include "screen/window_file.h"

namespace qv {
namespace {

using platform::InputEvent;

constexpr int kStatusRow = 25;
constexpr int kTimeColumn = 34;
constexpr uint64_t kClockLateMs = 5;  // the clock item wakes this long after the minute

// Every empty poll of the wait is noted with the status row as shown; at
// keyAtMs the keys are typed, all in the very poll that wakes for the clock.
uint64_t keyAtMs = 0;
std::vector<uint64_t> wakeTimes;
std::string rowWhenKeysCame;
void TypeAtTheWakeUp() {
  const uint64_t now = platform::MonotonicMs();
  wakeTimes.push_back(now);
  if (now < keyAtMs || !rowWhenKeysCame.empty()) return;
  rowWhenKeysCame = platform::RenderRow(kStatusRow);
  for (uint8_t c : {'A', ' ', '1'}) platform::PushInput(InputEvent::Key(c, 0));
  platform::PushInput(InputEvent::Key('\r', 0x1C));
}

TEST(ClockHook, WakesAtTheMinuteAndKeepsEveryKeyTypedAtThatMoment) {
  platform::UseVirtualClock(2026, 12, 22, 10, 0, 47);
  WindowsInit();
  KeyboardInit();
  platform::FlushInput();
  StatusItems& items = ScreenStatusItems();
  items.time = StatusItem{kTimeColumn, kStatusRow, 1};  // hh:mm am
  SetStatusWindow(nullptr);
  const uint64_t start = platform::MonotonicMs();
  const uint64_t minuteChange = start + 13'000;
  keyAtMs = minuteChange + kClockLateMs;
  platform::SetStarvedInputHook(TypeAtTheWakeUp);

  ClockHook(0, 0, nullptr);
  std::string typed;
  for (int i = 0; i < 4; ++i) typed += static_cast<char>(ReadKey());
  platform::SetStarvedInputHook(nullptr);
  items.time = StatusItem{};

  EXPECT_EQ(typed, "A 1\r") << "no key typed as the wait woke is lost";
  EXPECT_EQ(wakeTimes.back(), keyAtMs) << "the wait woke for the clock, not some seconds later";
  EXPECT_LE(wakeTimes.size(), 5u);
  EXPECT_NE(rowWhenKeysCame.find("10:01 am"), std::string::npos) << rowWhenKeysCame;
}

}  // namespace
}  // namespace qv
