/*
 * Tests the agenda at two levels. The first test hands made-up items and a fixed present moment
 * straight to the row builder and compares the rows as text. The second starts from a fresh
 * directory with stored contacts and calls, then drives the main loop with a script in which
 * checks run between key presses. Both pin the time zone to UTC and the day to December 22, 2026,
 * so headings such as "today" come out the same on every run.
 */
#include "app/agenda.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "records/application_files.h"
#include "app/main_loop.h"
#include "app/screen_commands.h"
#include "app/screen_state.h"
#include "tests/records/test_files.h"
#include "records/program_paths.h"
#include "app/record_state.h"
#include "app/startup_files.h"
#include "console/keyboard.h"
#include "menu/menu_runner.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/input.h"
#include "services/screen_saver.h"
#include "tests/app/headless_program.h"
#include "tests/app/key_script.h"
#include "tests/app/record_fixture.h"
#include "tests/app/schedule_fixture.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using namespace qv::testing;

// Dates are eight digits, month, day, then year. A negative hour makes an item without a time:
// `timed` is false and the wall clock hour becomes 0, so -1 never reaches `wall`. The day number
// and the wall date come from the same string and so agree.
ScheduledItem Item(int32_t record, const char* date, int hour, int minute,
                   const std::string& description) {
  ScheduledItem item;
  item.record = record;
  item.date = date;
  item.day = DateToDayNumber(date);
  const DateParts parts = ReadDateParts(date);
  item.timed = hour >= 0;
  item.wall = {parts.year, parts.month, parts.day, item.timed ? hour : 0, minute, 0};
  item.kind = "Call:";
  item.description = description;
  item.name = "John Smith";
  item.company = "Acme";
  return item;
}

TEST(AgendaRows, OverdueFirstAndMarkedThenEachDayUnderItsHeading) {
  // The zone has to be in force before the local time below is turned into seconds, and a changed
  // TZ is certain to be picked up only after tzset().
  setenv("TZ", "UTC0", 1);
  tzset();
  DatesInit();
  const int64_t now = platform::LocalTimeToCalendarSeconds({2026, 12, 22, 9, 30, 0});
  // The items go in out of date order, so the order of the rows is the builder's work. Two are
  // edge cases: record 4 is due at 9:30, exactly the present moment, and counts as overdue, while
  // record 3 is for today without a time and does not.
  const std::vector<AgendaRow> rows = BuildAgendaRows(
      {Item(1, "12242026", 9, 0, "In two days"), Item(2, "12222026", 10, 0, "Later today"),
       Item(3, "12222026", -1, 0, "Any time today"), Item(4, "12222026", 9, 30, "Just now"),
       Item(5, "12212026", 16, 0, "Yesterday"), Item(6, "12232026", 9, 0, "Tomorrow"),
       Item(7, "11302026", -1, 0, "Last month")},
      now);
  std::vector<std::string> shape;
  for (const AgendaRow& row : rows) {
    // Trailing padding is cut so that only visible text is compared, and a two-character prefix
    // folds the row's flags into the same string.
    std::string text = row.text;
    while (!text.empty() && text.back() == ' ') text.pop_back();
    shape.push_back((row.heading ? "# " : row.overdue ? "! " : "  ") + text);
  }
  const std::vector<std::string> expected = {
      "#  Overdue",
      "!    11/30/2026           Call:    Last month               \xB3 John Smith, Acme",
      "!    12/21/2026  4:00 pm  Call:    Yesterday                \xB3 John Smith, Acme",
      "!    12/22/2026  9:30 am  Call:    Just now                 \xB3 John Smith, Acme",
      "#  Tuesday, December 22, 2026.  today",
      "                          Call:    Any time today           \xB3 John Smith, Acme",
      "                10:00 am  Call:    Later today              \xB3 John Smith, Acme",
      "#  Wednesday, December 23, 2026.  tomorrow",
      "                 9:00 am  Call:    Tomorrow                 \xB3 John Smith, Acme",
      "#  Thursday, December 24, 2026.",
      "                 9:00 am  Call:    In two days              \xB3 John Smith, Acme",
  };
  EXPECT_EQ(shape, expected);
  // Row 0 is the "Overdue" heading, so row 1 is the oldest overdue item, record 7. Row 4 is
  // today's heading, so row 5 is record 3, the untimed item placed ahead of the 10:00 one.
  EXPECT_EQ(rows[1].record, 7);
  EXPECT_EQ(rows[5].record, 3);

  const std::vector<AgendaRow> none = BuildAgendaRows({}, now);
  // An empty agenda still yields one heading row. The size is asserted, not just expected, because
  // the next lines index that row.
  ASSERT_EQ(none.size(), 1u);
  EXPECT_TRUE(none[0].heading);
  EXPECT_NE(none[0].text.find(kNothingScheduled), std::string::npos);
}

class AgendaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    directory_ = StartOnFreshDirectory("qv-agenda-", "UTC0", 2026, 12, 22, 8, 0);
    for (const auto& [number, company] : {std::pair{"1", "Acme"}, std::pair{"2", "Globex"}})
      StoreRecord(1, {{"RECORD_NO", number},
                      {"COMPANY", company},
                      {"LAST_NAME", "Smith"},
                      {"FIRST_NAME", "John"},
                      {"NAME", std::string("John Smith of ") + company},
                      {"IS1OPEN", "\xFB"}});
    // Reminders are not wanted here: they all come due later in the day.
    StoreItem("1", "12222026", " 4", "pm", "Acme's call");
    // Kept because this call, second by date of the three, is the one the script picks.
    globexItem_ = StoreItem("2", "12232026", " 3", "pm", "Globex's call");
    StoreItem("2", "12242026", " 3", "pm", "Globex again");
  }
  // The working directory is moved away before the tree is deleted, in case it lies inside it.
  void TearDown() override {
    if (AllFilesOpen()) CloseAllFiles();
    fs::current_path("/");
    fs::remove_all(directory_);
  }
  static int32_t StoreItem(const std::string& contact, const std::string& date,
                           const std::string& hour, const std::string& amPm,
                           const std::string& description) {
    return StoreCall(contact, date, hour, '0', '0', amPm, description);
  }
  // The script has to end with the keys that quit the program. Comparing the position with the
  // script's length catches a loop that returned early and left later checks unrun.
  void Run(Script steps) {
    script = std::move(steps);
    MainLoop();
    EXPECT_EQ(nextStep, script.size()) << "the loop ended before its script";
  }
  static std::string Contact() { return FieldText(1, "COMPANY"); }
  fs::path directory_;
  int32_t globexItem_ = 0;
};

TEST_F(AgendaTest, EnterGoesToTheItemsContactOnScreenThreeAndBackIsOneCommandAway) {
  Run(Script{Check([] { EXPECT_EQ(Contact().rfind("Acme", 0), 0u); }), Key(kAgendaKey), Check([] {
               const std::string screen = platform::RenderText();
               EXPECT_NE(screen.find(kAgendaTitle), std::string::npos) << screen;
               EXPECT_NE(screen.find("Tuesday, December 22, 2026.  today"), std::string::npos);
               EXPECT_NE(screen.find("Globex again"), std::string::npos);
             }),
             Key(key::Down), Key(key::Enter), Check([&] {
               EXPECT_EQ(CurrentScreen, 3);
               // Compares the record number, so landing on the contact's other call would fail.
               EXPECT_EQ(File(3).currentRecordNo, globexItem_);
               EXPECT_EQ(Contact().rfind("Globex", 0), 0u) << "the contact came with it";
               // This text belongs to the December 24 call, not the chosen one, so it can stand
               // for the agenda's list having gone.
               EXPECT_EQ(platform::RenderText().find("Globex again"), std::string::npos)
                   << platform::RenderText();
             }),
             Check([] { RunScreenCommand(ScreenCommand::PreviousContact); }),
             Check([] { EXPECT_EQ(Contact().rfind("Acme", 0), 0u) << "previous contact"; }),
             // From the Browse pull-down; Esc leaves everything as it was.
             Key('b'), Key('a'),
             Check([] { EXPECT_NE(platform::RenderText().find(kAgendaTitle), std::string::npos); }),
             Key(key::End), Key(key::Esc), Check([] {
               EXPECT_EQ(platform::RenderText().find("Globex again"), std::string::npos)
                   << "the agenda is closed (the pull-down still offers it)";
               EXPECT_EQ(Contact().rfind("Acme", 0), 0u);
               EXPECT_EQ(CurrentScreen, 3);
             }),
             Key(key::AltX), Key('Y'), Key(key::Enter)});
}

}  // namespace
}  // namespace qv
