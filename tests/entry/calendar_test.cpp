#include "entry/calendar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/country.h"
#include "platform/cp437.h"
#include "platform/display.h"
#include "platform/input.h"
#include "console/keyboard.h"
#include "screen/window.h"

namespace qv {
namespace {

// The calendar pauses before each key and swallows a key typed meanwhile,
// so the tests hand it keys one at a time through the key entry points.
struct Script {
  std::vector<uint8_t> keys;
  std::size_t next = 0;
  std::vector<std::string> shots;             // the calendar's area before each key
  std::vector<int> heights;                   // the calendar window's height then
  std::vector<std::string> stored;            // dates handed to the store hook
  std::vector<std::vector<uint8_t>> screens;  // video memory before each key
  CalendarTarget target{1, 21};
};
Script script;

// Columns 37..66, rows 4..21 of the screen: the calendar and its shadow.
std::string Area() {
  std::string text;
  const uint8_t* cells = platform::VideoMemory();
  for (int row = 4; row <= 21; ++row) {
    for (int column = 37; column <= 66; ++column)
      AppendUtf8(text, kCp437ToUnicode[cells[((row - 1) * 80 + column - 1) * 2]]);
    text += "\n";
  }
  return text;
}

uint8_t ScriptedReadKey() {
  script.shots.push_back(Area());
  script.heights.push_back(TopWindow() ? TopWindow()->canvasHeight : 0);
  script.screens.emplace_back(platform::VideoMemory(), platform::VideoMemory() + 80 * 25 * 2);
  return script.next < script.keys.size() ? script.keys[script.next++] : key::Esc;
}
bool NoKeyWaiting() { return false; }
CalendarTarget ScriptedTarget() { return script.target; }
// Stands for the application's list of date fields: two fields of screen 1.
bool ScriptedAccepts(int screen, int fieldNo) {
  return screen == 1 && (fieldNo == 21 || fieldNo == 23);
}
void RecordStore(const std::string& date) { script.stored.push_back(date); }

void UseCountry(int dateOrder) {
  platform::CountryInfo info;
  info.dateOrder = dateOrder;
  platform::SetCountry(info);
  ReloadDateSettingsForTests();
}

class CalendarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::UseVirtualClock(1995, 6, 15, 10, 0, 0);
    UseCountry(0);
    WindowsInit();
    KeyboardInit();
    ReadKey = ScriptedReadKey;
    KeyPressed = NoKeyWaiting;
    SetCalendarTargetHook(ScriptedTarget);
    SetCalendarStoreHook(RecordStore);
    SetCalendarAcceptsHook(ScriptedAccepts);
    script = Script{};
  }
  void TearDown() override { KeyboardInit(); }

  // Runs the calendar at a stored date with keys; returns what was stored.
  std::string Run(const char* start, std::vector<uint8_t> keys) {
    script.keys = std::move(keys);
    ShowCalendar(DateToDayNumber(start));
    EXPECT_EQ(TopWindow(), nullptr);  // the calendar closed its window
    return script.stored.empty() ? "" : script.stored.back();
  }
};

TEST_F(CalendarTest, MonthSnapshot) {
  Run("12251990", {key::Esc});
  EXPECT_EQ(script.shots[0],
            "╔═▌F1 = ShortCut Key List.▐═╗ \n"
            "║     December 25, 1990:    ║ \n"
            "╟───┬───┬───┬───┬───┬───┬───╢ \n"
            "║Sun│Mon│TUE│Wed│Thu│Fri│Sat║ \n"
            "╟───┼───┼───┼───┼───┼───┼───╢ \n"
            "║   │   │   │   │   │   │  1║ \n"
            "╟───┼───┼───┼───┼───┼───┼───╢ \n"
            "║  2│  3│  4│  5│  6│  7│  8║ \n"
            "╟───┼───┼───┼───┼───┼───┼───╢ \n"
            "║  9│ 10│ 11│ 12│ 13│ 14│ 15║ \n"
            "╟───┼───┼───┼───┼───┼───┼───╢ \n"
            "║ 16│ 17│ 18│ 19│ 20│ 21│ 22║ \n"
            "╟───┼───┼───┼───┼───┼───┼───╢ \n"
            "║ 23│ 24│ 25│ 26│ 27│ 28│ 29║ \n"
            "╟───┼───┼───┼───┼───┼───┼───╢ \n"
            "║ 30│ 31│   │   │   │   │   ║ \n"
            "╚═══╧═══╧═══╧═══╧═══╡ Past ╞╝ \n"
            "                              \n");
  EXPECT_EQ(script.heights[0], 17);
}

TEST_F(CalendarTest, SelectedDayAndWeekdayAreYellow) {
  Run("12251990", {key::Esc});
  const auto attribute = [](int column, int row) {  // window-relative
    return script.screens[0][((row + 2) * 80 + column + 35) * 2 + 1];
  };
  EXPECT_EQ(attribute(10, 14), 0x3E);  // 25: the selected day
  EXPECT_EQ(attribute(12, 14), 0x3E);
  EXPECT_EQ(attribute(14, 14), 0x30);  // 26
  EXPECT_EQ(attribute(10, 4), 0x3E);   // TUE
  EXPECT_EQ(attribute(6, 4), 0x30);    // Mon
  EXPECT_EQ(attribute(8, 2), 0x31);    // the date line
  EXPECT_EQ(attribute(4, 1), 0x4E);    // the hint
}

TEST_F(CalendarTest, MonthLayouts) {
  struct Case {
    const char* date;
    int firstWeekday, length, weekRows;
  };
  const Case cases[] = {
      {"02101992", 7, 29, 5},  // February 1992 starts on a Saturday: five rows
      {"03151991", 6, 31, 6},  // March 1991, 31 days from a Friday: six
      {"06011991", 7, 30, 6},  // June 1991, 30 days from a Saturday: six
      {"04301995", 7, 30, 6},  // 30 days from a Saturday: six
      {"02012000", 3, 29, 5}, {"02281900", 4, 28, 5},  // the formulas' weekday, one off before 1901
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date);
    const CalendarMonth view = CalendarMonthOf(DateToDayNumber(c.date));
    EXPECT_EQ(view.firstWeekday, c.firstWeekday);
    EXPECT_EQ(view.length, c.length);
    EXPECT_EQ(view.weekRows, c.weekRows);
  }
  Run("02101992", {key::Esc});
  Run("03151991", {key::Esc});
  EXPECT_EQ(script.heights, (std::vector<int>{15, 17}));
}

TEST_F(CalendarTest, MoveKeys) {
  struct Case {
    const char* start;
    std::vector<uint8_t> keys;
    const char* stored;
  };
  const Case cases[] = {
      {"01311991", {key::PgDn}, "03021991"},
      {"03021991", {key::PgUp}, "01311991"},
      {"12311990", {key::Right}, "01011991"},
      {"12251990", {key::Left, key::Up}, "12171990"},
      {"12251990", {key::Down, key::Down}, "01081991"},
      {"12251990", {key::CtrlPgDn}, "12251991"},
      {"12251991", {key::CtrlPgUp}, "12251990"},
      {"12251990", {key::End}, "12241995"},
      {"12251990", {key::Home}, "12261985"},
      {"12251990", {key::CtrlEnd}, "12222000"},
      {"12222000", {key::CtrlHome}, "12251990"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    script.stored.clear();
    script.next = 0;
    std::vector<uint8_t> keys = c.keys;
    keys.push_back(key::Enter);
    EXPECT_EQ(Run(c.start, keys), c.stored);
  }
}

// Keys sent as one burst (or at the speed of key repeat) are all taken: ten
// Right keys move ten days.
TEST_F(CalendarTest, EveryKeyOfABurstCounts) {
  ReadKey = StandardReadKey;
  KeyPressed = StandardKeyPressed;
  script.target = {1, 21};
  for (int i = 0; i < 10; ++i) platform::PushInput(platform::InputEvent::Key(0xE0, 0x4D));  // Right
  platform::PushInput(platform::InputEvent::Key(13, 0x1C));
  ShowCalendar(DateToDayNumber("12251990"));
  ASSERT_EQ(script.stored.size(), 1u);
  EXPECT_EQ(script.stored[0], "01041991");
}

TEST_F(CalendarTest, OnlyEnterStoresAndOnlyIntoFieldsThatTakeADate) {
  EXPECT_EQ(Run("12251990", {key::Right, key::Esc}), "");
  EXPECT_EQ(Run("12251990", {key::Right, 'x'}), "");
  struct Case {
    int screen, fieldNo;
    bool stored;
  };
  // The target's screen and field reach the application's list as they are.
  const Case cases[] = {
      {1, 21, true}, {1, 23, true}, {1, 22, false}, {2, 21, false}, {3, 21, false}};
  for (const Case& c : cases) {
    script.stored.clear();
    script.next = 0;
    script.target = {c.screen, c.fieldNo};
    EXPECT_EQ(Run("12251990", {key::Enter}), c.stored ? "12251990" : "")
        << c.screen << " " << c.fieldNo;
  }
  script.target = {1, 21};
  SetCalendarAcceptsHook(nullptr);
  script.stored.clear();
  script.next = 0;
  EXPECT_EQ(Run("12251990", {key::Enter}), "") << "no list of date fields: no field takes one";
  SetCalendarAcceptsHook(ScriptedAccepts);
  SetCalendarStoreHook(nullptr);
  Run("12251990", {key::Enter});  // no hook: nothing to store into, no crash
}

TEST_F(CalendarTest, PastTodayFutureHintAndKeyList) {
  Run("06151995", {key::Right, key::Left, key::Left, key::F1, key::Right, key::Enter});
  const auto bottom = [](const std::string& shot, int row) {
    std::size_t at = 0;
    for (int i = 1; i < row; ++i) at = shot.find('\n', at) + 1;
    return shot.substr(at, shot.find('\n', at) - at);
  };
  ASSERT_EQ(script.shots.size(), 6u);
  EXPECT_NE(bottom(script.shots[0], 15).find("╡Today!╞"), std::string::npos);
  EXPECT_NE(bottom(script.shots[0], 1).find("F1 = ShortCut Key List."), std::string::npos);
  EXPECT_NE(bottom(script.shots[1], 15).find("╡Future╞"), std::string::npos);
  EXPECT_EQ(bottom(script.shots[1], 1), "╔═══════════════════════════╗ ");
  EXPECT_NE(bottom(script.shots[3], 15).find("╡ Past ╞"), std::string::npos);
  EXPECT_EQ(bottom(script.shots[4], 5), "╟───────────────────────────╢ ");
  EXPECT_EQ(bottom(script.shots[4], 6), "║`Esc' for Calendar - THEN: ║ ");
  EXPECT_EQ(bottom(script.shots[4], 12), "║ 6.Enter/Esc   Choose/Exit ║ ");
  EXPECT_EQ(bottom(script.shots[4], 13), "╟───────────────────────────╢ ");
  EXPECT_EQ(bottom(script.shots[5], 4), "║Sun│Mon│Tue│WED│Thu│Fri│Sat║ ");
  // The key that removed the list did not move the date.
  EXPECT_EQ(script.stored, (std::vector<std::string>{"06141995"}));
}

TEST_F(CalendarTest, OtherDateOrdersLayTheMonthOutAlike) {
  for (int order : {1, 2}) {
    SCOPED_TRACE(order);
    UseCountry(order);
    const CalendarMonth view = CalendarMonthOf(DateToDayNumber(ComposeStoredDate(25, 12, 1990)));
    EXPECT_EQ(view.firstWeekday, 7);
    EXPECT_EQ(view.length, 31);
    script.stored.clear();
    script.next = 0;
    EXPECT_EQ(Run(ComposeStoredDate(31, 1, 1991).c_str(), {key::PgDn, key::Enter}),
              ComposeStoredDate(2, 3, 1991));
  }
}

}  // namespace
}  // namespace qv
