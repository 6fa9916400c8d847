// The agenda and the reminders as a new user meets them: the real program
// in a real terminal (tmux, 80 x 25) on a generated address book, its test
// clock started a few seconds before a reminder comes due.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>

#include "tests/terminal/program_fixture.h"
#include "tests/terminal/tmux_harness.h"

namespace qv::testing {
namespace {

constexpr char kReminderTitle[] = "▌Reminder▐";
constexpr char kAtTheBar[] = "◄─┘ or Esc = Seen";
constexpr char kWhileTyping[] = "Seen at the menu bar";
constexpr char kAgendaHeading[] = "Date       Time      Kind     Description";
constexpr int kLeadMinutes = 10;  // as delivered

struct UpcomingItem {
  std::string date;  // YYYY-MM-DD
  int hour = 0, minute = 0;
  std::string description;
};

class AgendaAndReminders : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    if (IsSkipped()) return;
    const CommandResult made = RunShell(kBuild + "/qvgen " + Quoted(data_) + " 200 7");
    ASSERT_EQ(made.status, 0) << made.output;
    // The first timed item from the day of the default test clock on, as
    // the exchange tool lists it.
    const CommandResult agenda =
        RunShell("TZ=UTC0 " + kBuild + "/qvio --data " + Quoted(data_) + " agenda 60");
    ASSERT_EQ(agenda.status, 0) << agenda.output;
    const std::regex day(R"(^(\d{4}-\d{2}-\d{2}) )");
    const std::regex timed(R"(^\s+(\d{1,2}):(\d{2}) (am|pm)  [A-Za-z]+: (.*) - .*$)");
    std::istringstream lines(agenda.output);
    std::string shownDay;
    for (std::string line; std::getline(lines, line) && item_.date.empty();) {
      std::smatch match;
      if (std::regex_search(line, match, day)) shownDay = match[1];
      if (!std::regex_match(line, match, timed)) continue;
      item_.date = shownDay;
      item_.hour = std::stoi(match[1]) % 12 + (match[3] == "pm" ? 12 : 0);
      item_.minute = std::stoi(match[2]);
      item_.description = match[4];
    }
    ASSERT_FALSE(item_.date.empty()) << agenda.output;
  }
  // The program started `seconds` before the item's reminder comes.
  void StartBeforeTheReminder(TmuxSession& tmux, int seconds) {
    int minutes = item_.hour * 60 + item_.minute - kLeadMinutes;
    ASSERT_GE(minutes, 1) << "the item lies too early in its day";
    char clock[32];
    std::snprintf(clock, sizeof clock, "%s %02d:%02d:%02d", item_.date.c_str(), (minutes - 1) / 60,
                  (minutes - 1) % 60, 60 - seconds);
    SessionOptions options = Options();
    options.environment.push_back("TZ=UTC0");
    options.environment.push_back(std::string("QV_TEST_CLOCK=") + clock);
    ASSERT_TRUE(tmux.Start({kProgram, data_}, options));
    WaitForMainLoop(tmux);
    ASSERT_FALSE(AreaShows(tmux, kReminderTitle)) << "too early\n" << tmux.Screen();
  }
  UpcomingItem item_;
};

// Alt-A, Enter on an item, and the contact is there with the item on
// screen 3; then, with nothing typed, the reminder comes.
TEST_F(AgendaAndReminders, FromTheAgendaToAContactThenAReminderWhileIdle) {
  ProgramSession tmux;
  ASSERT_NO_FATAL_FAILURE(StartBeforeTheReminder(tmux, 6));
  ASSERT_TRUE(tmux.SendKey("M-a"));
  WAIT_FOR(kAgendaHeading);
  WAIT_FOR("Overdue");
  // The current row is the first item: its description, from after its
  // kind to the column of contacts.
  std::string description;
  for (const std::string& line : tmux.Lines()) {
    if (line.find("! ") == std::string::npos) continue;
    for (const char* kind : {"Call:", "Meeting:", "ToDo:"}) {
      const std::size_t at = line.find(kind);
      const std::size_t column = line.find("│", at == std::string::npos ? 0 : at);
      if (at == std::string::npos || column == std::string::npos) continue;
      std::istringstream words(
          line.substr(at + std::strlen(kind), column - at - std::strlen(kind)));
      for (std::string word; words >> word && description.size() < 12;)
        description += (description.empty() ? "" : " ") + word;
    }
    break;
  }
  ASSERT_FALSE(description.empty()) << tmux.Screen();
  ASSERT_TRUE(tmux.SendKey("Enter"));
  WAIT_FOR("3 Schedule");
  WAIT_FOR_AREA(description);
  EXPECT_FALSE(AreaShows(tmux, kAgendaHeading));

  // Idle: the reminder comes at its moment, the bell with it.
  WAIT_FOR(kReminderTitle);
  WAIT_FOR(item_.description.substr(0, 30));
  WAIT_FOR(kAtTheBar);
  ASSERT_TRUE(tmux.SendKey("Enter"));
  ASSERT_TRUE(TmuxSession::WaitFor([&] { return !AreaShows(tmux, kReminderTitle); }, kWaitMs))
      << tmux.Screen();
  QuitWithAltX(tmux);
}

// A new contact being typed when the reminder comes: the notice shows, the
// field gets every key, and back at the bar the notice waits to be seen.
TEST_F(AgendaAndReminders, AReminderWhileTypingTakesNoKeysFromTheField) {
  ProgramSession tmux;
  ASSERT_NO_FATAL_FAILURE(StartBeforeTheReminder(tmux, 5));
  ASSERT_TRUE(tmux.SendKey("IC"));
  WAIT_FOR(kEditing);
  ASSERT_TRUE(tmux.SendText("Glo"));
  WAIT_FOR(kReminderTitle);
  WAIT_FOR(kWhileTyping);
  ASSERT_TRUE(tmux.SendText("bex"));
  WAIT_FOR("Globex");
  EXPECT_TRUE(AreaShows(tmux, kReminderTitle)) << "the notice stays\n" << tmux.Screen();
  ASSERT_TRUE(tmux.SendKey("F10"));
  WAIT_FOR(kAtTheBar);
  ASSERT_TRUE(tmux.SendKey("Enter"));
  ASSERT_TRUE(TmuxSession::WaitFor([&] { return !AreaShows(tmux, kReminderTitle); }, kWaitMs))
      << tmux.Screen();
  WAIT_FOR_AREA("Company: Globex");
  QuitWithAltX(tmux);
}

}  // namespace
}  // namespace qv::testing
