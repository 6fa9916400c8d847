// Reminders in the running program, headless at fixed instants of the
// virtual clock: when they come, what the notice takes, what is kept.
#include "app/reminders.h"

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
#include "records/program_paths.h"
#include "records/reminder_log.h"
#include "app/startup_files.h"
#include "console/keyboard.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/input.h"
#include "platform/speaker.h"
#include "services/screen_saver.h"
#include "services/settings_block.h"
#include "tests/app/headless_program.h"
#include "tests/app/key_script.h"
#include "tests/app/record_fixture.h"
#include "tests/app/schedule_fixture.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using namespace qv::testing;

// A wall-clock time in local parts, in the order the platform's conversion takes them. It names an
// instant only together with the time zone given to StartAt.
struct When {
  int year, month, day, hour, minute, second;
};

// The conversion depends on the zone in force, so call this only after StartAt. AdvanceTo calls it
// while the script is being built, not when the step runs.
int64_t Moment(const When& w) {
  return platform::LocalTimeToCalendarSeconds({w.year, w.month, w.day, w.hour, w.minute, w.second});
}

// What a look at the screen found, at the virtual clock's moment.
struct Look {
  int64_t at;
  // True when the notice held at least one line; which items it listed is not kept.
  bool shown;
};

// A test calls StartAt first, then stores its items, then hands one whole script to Run. What must
// be seen midway is captured by Check steps into locals of the test and mostly judged after the
// loop has returned.
class RemindersTest : public ::testing::Test {
 protected:
  // Besides the clock and the directory this stores contact 1, which every call made by StoreItem
  // refers to; its name and company end up in the notice lines.
  void StartAt(const char* zone, const When& start) {
    directory_ = StartOnFreshDirectory("qv-reminders-", zone, start.year, start.month, start.day,
                                       start.hour, start.minute, start.second);
    StoreRecord(1, {{"RECORD_NO", "1"},
                    {"COMPANY", "Acme"},
                    {"LAST_NAME", "Smith"},
                    {"FIRST_NAME", "John"},
                    {"NAME", "John Smith"},
                    {"IS1OPEN", "\xFB"}});
  }
  void TearDown() override {
    if (AllFilesOpen()) CloseAllFiles();
    // The process steps out of the test's directory before it is removed, so that it is not left
    // with a working directory that no longer exists.
    fs::current_path("/");
    fs::remove_all(directory_);
  }
  // A call of contact 1.
  static int32_t StoreItem(const std::string& date, const std::string& hour, char tens, char units,
                           const std::string& amPm, const std::string& description) {
    return StoreCall("1", date, hour, tens, units, amPm, description, "John Smith", "Acme");
  }
  // Returns only when the program leaves its main loop, so a script has to end with Quit. The step
  // count is compared because checks that never ran would otherwise pass unnoticed.
  void Run(Script steps) {
    script = std::move(steps);
    MainLoop();
    EXPECT_EQ(nextStep, script.size()) << "the loop ended before its script";
  }
  // Lets the program wait `times` times, looking at each wake-up.
  static Script Waits(std::vector<Look>& looks, int times) {
    Script steps;
    for (int i = 0; i < times; ++i)
      steps +=
          Script{Idle(), Check([&looks] {
                   looks.push_back({platform::CalendarSeconds(), !ShownReminderLines().empty()});
                 })};
    return steps;
  }
  static Step AdvanceToMoment(int64_t moment) {
    return Check([moment] {
      // The clock is read when the step runs, since earlier waits have moved it by an amount the
      // script cannot know beforehand.
      const int64_t now = platform::CalendarSeconds();
      // A moment already past would give a negative difference, which the unsigned conversion
      // below would turn into an enormous jump.
      ASSERT_LE(now, moment);
      // The difference is in seconds and the clock advances in thousandths: from 8:40:00 to
      // 8:49:50 is 590 seconds, passed as 590000.
      platform::AdvanceVirtualClock(static_cast<uint64_t>(moment - now) * 1000);
    });
  }
  static Step AdvanceTo(const When& when) { return AdvanceToMoment(Moment(when)); }
  static Script Quit() { return {Key(key::AltX), Key('Y'), Key(key::Enter)}; }
  // Reads the log back from disk, so it tells what the next start would find. A failed read is
  // reported but does not stop the test, and the caller then gets whatever the log holds.
  ReminderLog StoredLog() const {
    ReminderLog log;
    std::string problem;
    EXPECT_EQ(ReadReminderLog(directory_.string(), log, problem), ReminderLogRead::Read) << problem;
    return log;
  }
  fs::path directory_;
};

// Nothing before the moment, the notice from it on (the program wakes for
// it: the looks are the program's own wake-ups).
void ExpectFirstShownAt(const std::vector<Look>& looks, int64_t moment, const char* what) {
  bool seen = false;
  for (const Look& look : looks) {
    // Looks before the moment must all be empty; those after the first sighting are not examined,
    // so the notice may be dismissed later.
    if (look.at < moment) {
      EXPECT_FALSE(look.shown) << what << ": shown early, at " << look.at;
    }
    if (look.shown && !seen) {
      seen = true;
      // One second of slack is allowed: for 8:50:00 a first sighting at 8:50:00 or 8:50:01 passes,
      // and one at 8:50:02 fails.
      EXPECT_LE(look.at, moment + 1) << what << ": the program slept past the moment";
    }
  }
  // Also fails when there were no looks at all, which the loop alone would let through.
  EXPECT_TRUE(seen) << what;
}

TEST_F(RemindersTest, AnItemAtNineWithTenMinutesLeadIsRemindedAtTenToNineAndNotAgainOnceSeen) {
  StartAt("UTC0", {2026, 12, 22, 8, 40, 0});
  StoreItem("12222026", " 9", '0', '0', "am", "Discuss the contract");
  std::vector<Look> early, later;
  std::vector<std::string> lines;
  // Tones from before the run are dropped, so that they cannot pass for the reminder's bell.
  platform::ClearToneHistory();
  Run(Script{Check([] { EXPECT_TRUE(ShownReminderLines().empty()); }),
             AdvanceTo({2026, 12, 22, 8, 49, 50})} +
      Waits(early, 6) + Check([&] {
        lines = ShownReminderLines();
        EXPECT_NE(platform::RenderText().find("Seen"), std::string::npos)
            << "at the bar the notice waits for the user\n"
            << platform::RenderText();
        EXPECT_FALSE(platform::ToneHistory().empty()) << "the bell rang";
      }) +
      Key('x') + Check([] { EXPECT_FALSE(ShownReminderLines().empty()) << "x is not an answer"; }) +
      Key(key::Enter) + Check([] { EXPECT_TRUE(ShownReminderLines().empty()); }) +
      AdvanceTo({2026, 12, 22, 8, 59, 58}) + Waits(later, 4) + Quit());
  ExpectFirstShownAt(early, Moment({2026, 12, 22, 8, 50, 0}), "the lead time");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], " 9:00 am  Call:    Discuss the contract - John Smith, Acme");
  ASSERT_FALSE(later.empty());
  // Without a look at or after 9:00 the loop below would prove nothing about a second reminder.
  EXPECT_GE(later.back().at, Moment({2026, 12, 22, 9, 0, 0})) << "the item's own time passed";
  for (const Look& look : later) EXPECT_FALSE(look.shown) << "reminded again at " << look.at;
  const ReminderLog log = StoredLog();
  // The one item leaves one mark, and Enter at the notice has turned it into an acknowledged one.
  ASSERT_EQ(log.marks.size(), 1u);
  EXPECT_EQ(log.marks.begin()->second, kAcknowledged);
}

// Announced and acknowledged are different states: an item only announced at 8:50 rings once more
// at 9:00, while the test above shows that an acknowledged one stays quiet.
TEST_F(RemindersTest, NotSeenAtTheLeadTimeItIsRemindedAgainAtItsTime) {
  StartAt("UTC0", {2026, 12, 22, 8, 49, 58});
  StoreItem("12222026", " 9", '0', '0', "am", "Discuss the contract");
  std::vector<Look> looks;
  int bells = 0;
  // The user is in a field the whole time: nothing is acknowledged.
  Run(Script{Key(key::Ins)} + Typed("Ac") + Waits(looks, 3) + Check([&] {
        // The count is taken before the history is cleared, and the clearing makes any tone found
        // after 9:00 a new one.
        bells = static_cast<int>(platform::ToneHistory().size());
        platform::ClearToneHistory();
      }) +
      AdvanceTo({2026, 12, 22, 8, 59, 58}) + Waits(looks, 3) +
      Check([&] { EXPECT_FALSE(platform::ToneHistory().empty()) << "the bell again at 9:00"; }) +
      Key(key::Esc) + Check([] { EXPECT_FALSE(ShownReminderLines().empty()); }) + Key(key::Enter) +
      Quit());
  EXPECT_GE(bells, 1);
}

// 8:55 lies between the lead at 8:50 and the item at 9:00. Had the save lost the announcement, the
// item would look newly due there and ring again.
TEST_F(RemindersTest, ASaveAfterTheLeadTimeDoesNotRemindAgainBeforeItsTime) {
  StartAt("UTC0", {2026, 12, 22, 8, 49, 58});
  StoreItem("12222026", " 9", '0', '0', "am", "Discuss the contract");
  std::vector<Look> looks;
  int bellsAtTheLead = 0;
  // Announced at 8:50 while a new contact is typed; its save reads the
  // schedule again, which must keep what was announced.
  Run(Script{Key(key::Ins)} + Typed("Ac") + Waits(looks, 3) + Check([&] {
        bellsAtTheLead = static_cast<int>(platform::ToneHistory().size());
        platform::ClearToneHistory();
      }) +
      Key(key::F10) + AdvanceTo({2026, 12, 22, 8, 55, 0}) + Waits(looks, 2) +
      Check([] { EXPECT_TRUE(platform::ToneHistory().empty()) << "the bell again before 9:00"; }) +
      Key(key::Enter) + Quit());
  EXPECT_GE(bellsAtTheLead, 1);
}

TEST_F(RemindersTest, WhileAFieldIsTypedTheNoticeTakesNoKeys) {
  StartAt("UTC0", {2026, 12, 22, 8, 49, 55});
  StoreItem("12222026", " 9", '0', '0', "am", "Discuss the contract");
  std::vector<Look> looks;
  std::string during;
  Run(Script{Key(key::Ins)} + Typed("Glo") + Waits(looks, 4) + Check([&] {
        // A failed assertion here leaves only this step and the script goes on; the text in
        // "during" then stays empty and the checks after the run fail too.
        ASSERT_FALSE(ShownReminderLines().empty()) << platform::RenderText();
        during = platform::RenderText();
      }) +
      Typed("bex") + Check([] {
        EXPECT_NE(platform::RenderText().find("Globex"), std::string::npos)
            << "the field has every key\n"
            << platform::RenderText();
        EXPECT_FALSE(ShownReminderLines().empty()) << "the notice stays";
      }) +
      Key(key::F10) + Check([] {
        EXPECT_NE(platform::RenderText().find("Seen"), std::string::npos)
            << "back at the bar the notice waits for the user\n"
            << platform::RenderText();
      }) +
      Key(key::Enter) + Quit());
  EXPECT_NE(during.find("Seen at the menu bar"), std::string::npos) << during;
  EXPECT_NE(during.find("Glo"), std::string::npos) << "the field stays in view\n" << during;
  bool stored = false;
  // The new contact's record number is not known, so every live record is searched. Contact 1 is
  // Acme and cannot match, and comparing only the start ignores whatever follows the name in the
  // field.
  for (int32_t n : LiveRecords(1)) {
    ReadInto(1, n);
    if (FieldText(1, "COMPANY").rfind("Globex", 0) == 0) stored = true;
  }
  EXPECT_TRUE(stored) << "the new contact kept every key typed";
}

TEST_F(RemindersTest, WhatFellDueWhileTheProgramWasClosedIsShownAtTheStart) {
  StartAt("UTC0", {2026, 12, 22, 9, 30, 0});
  StoreItem("12222026", " 9", '0', '0', "am", "Discuss the contract");
  // Whatever its text says, 7:30 today is later than noon yesterday, where the log begins, so this
  // call counts as missed as well.
  StoreItem("12222026", " 7", '3', '0', "am", "Before reminding began");
  StoreItem("12212026", " 4", '0', '0', "pm", "Yesterday");
  ReminderLog log;
  log.since = Moment({2026, 12, 21, 12, 0, 0});  // the last run began then
  // The log has to be on disk before Run, because the program decides at its start what fell due
  // since the last run.
  ASSERT_EQ(WriteReminderLog(directory_.string(), log), "");
  std::vector<std::string> lines;
  Run(Script{Check([&] { lines = ShownReminderLines(); }), Key(key::Enter),
             Check([] { EXPECT_TRUE(ShownReminderLines().empty()); })} +
      Quit());
  // The items were stored as 9:00, 7:30 and yesterday but are listed by time, and only the one
  // from another day carries its date.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "12/21/2026  4:00 pm  Call:    Yesterday - John Smith, Acme");
  EXPECT_EQ(lines[1], " 7:30 am  Call:    Before reminding began - John Smith, Acme");
  EXPECT_EQ(lines[2], " 9:00 am  Call:    Discuss the contract - John Smith, Acme");
  // With nothing left unacknowledged, the log's starting point moves from noon yesterday up to the
  // present, so the next start would not list these items again.
  EXPECT_EQ(StoredLog().since, platform::CalendarSeconds()) << "everything seen";
}

TEST_F(RemindersTest, AnItemAddedWhileTheProgramRunsIsRemindedToo) {
  StartAt("UTC0", {2026, 12, 22, 8, 49, 30});
  std::vector<Look> looks;
  // Screen 3, a new call for today at the 9:00 am a new item starts with.
  Run(Script{Check([] { RunScreenCommand(ScreenCommand::ShowScreen3); }), Key(key::Ins)} +
      Typed("Call:") + Script{Key(key::Enter), Key(key::Esc)} + Typed("12222026") +
      Script{Key(key::F10)} + Typed("Added at the last minute") + Script{Key(key::F10)} +
      Waits(looks, 12) + Check([] {
        const std::vector<std::string> lines = ShownReminderLines();
        ASSERT_EQ(lines.size(), 1u) << platform::RenderText();
        EXPECT_NE(lines[0].find("Added at the last minute"), std::string::npos) << lines[0];
      }) +
      Key(key::Enter) + Quit());
  // The item did not exist when the program started, so the wake-up at 8:50 shows that saving it
  // also set the next reminder.
  ExpectFirstShownAt(looks, Moment({2026, 12, 22, 8, 50, 0}), "the new item");
}

// There is no log yet, so the start at 9:30 is the limit. The 9:00 item is past and is left out;
// the 9:35 item's lead time of 9:25 is past too, but the item itself is still ahead, so it shows
// at once.
TEST_F(RemindersTest, AFirstStartRemindsNothingOlderThanItself) {
  StartAt("UTC0", {2026, 12, 22, 9, 30, 0});
  StoreItem("12222026", " 9", '0', '0', "am", "Long past");
  StoreItem("12222026", " 9", '3', '5', "am", "Soon");
  std::vector<std::string> lines;
  Run(Script{Check([&] { lines = ShownReminderLines(); }), Key(key::Enter)} + Quit());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("Soon"), std::string::npos);
  // The log now exists, which gives the next start a point to count from.
  EXPECT_TRUE(fs::exists(directory_ / kReminderLogName));
}

TEST_F(RemindersTest, TheSaverGivesWayToAReminder) {
  StartAt("UTC0", {2026, 12, 22, 8, 49, 0});
  StoreItem("12222026", " 9", '0', '0', "am", "Discuss the contract");
  // With this delay the jump from 8:49:00 to 8:49:10 without a key is long enough to bring the
  // saver on.
  SetSaverDelay(5);
  bool saverSeen = false;
  std::string firstShown;
  Script waits;
  for (int i = 0; i < 60; ++i)
    waits += Script{Idle(), Check([&] {
                      // Only the first screen with the notice is kept, since the saver may cover
                      // the later ones during so many waits.
                      if (firstShown.empty() && !ShownReminderLines().empty())
                        firstShown = platform::RenderText();
                    })};
  Run(Script{AdvanceTo({2026, 12, 22, 8, 49, 10}), Idle(), Check([&] {
               saverSeen =
                   platform::RenderText().find("Quorvantel Screen Saver") != std::string::npos;
             }),
             AdvanceTo({2026, 12, 22, 8, 49, 59})} +
      waits + Key(' ') + Key(key::Enter) + Quit());  // the saver may have come back
  EXPECT_TRUE(saverSeen);
  ASSERT_FALSE(firstShown.empty());
  EXPECT_EQ(firstShown.find("Quorvantel Screen Saver"), std::string::npos) << firstShown;
  EXPECT_NE(firstShown.find("Discuss the contract"), std::string::npos) << firstShown;
}

TEST_F(RemindersTest, TheLeadTimeIsAskedAndKeptWithTheSettings) {
  StartAt("UTC0", {2026, 12, 22, 8, 30, 0});
  StoreItem("12222026", " 9", '0', '0', "am", "Discuss the contract");
  Run(Script{Check([] { EXPECT_TRUE(ShownReminderLines().empty()); }), Key('o'), Key('r'),
             Check([] {
               EXPECT_NE(platform::RenderText().find(kLeadQuestion), std::string::npos)
                   << platform::RenderText();
             }),
             Key(key::Home), Key('3'), Key('0'), Key(' '), Key(' '), Key(key::Enter), Check([] {
               // With 30 minutes the reminder for 9:00 falls at 8:30, the very time of the start,
               // so the notice must appear without the clock being moved.
               EXPECT_EQ(SettingsReminderLead(), 30);
               EXPECT_FALSE(ShownReminderLines().empty()) << "9:00 is 30 minutes away";
             }),
             Key(key::Enter)} +
      Quit());
  // The value in memory is changed to 10 first, so that a 30 after loading can only have come from
  // the stored settings.
  StoreReminderLead(10);
  LoadSettingsBlock();
  EXPECT_EQ(SettingsReminderLead(), 30) << "kept for the next start";
}

// Across midnight and the nights the clock changes: the reminder comes
// the lead before the item in real time.
struct Crossing {
  const char* what;
  const char* zone;
  When start;
  // Date, hour, minute digits and half of the day are written as StoreItem takes them.
  const char* date;
  const char* hour;
  char tens, units;
  const char* amPm;
  // In minutes of elapsed time, which on a night of a clock change differs from what subtracting
  // on the clock face gives.
  int lead;
  // The expected local time. For 3:30 after the lost hour, 60 minutes back is 1:30, as 2:30 does
  // not exist that night; for 3:30 after the repeated hour, 120 minutes back is the first 2:30,
  // not 1:30.
  When reminded;
};

class RemindersAcrossTest : public RemindersTest, public ::testing::WithParamInterface<Crossing> {};

TEST_P(RemindersAcrossTest, TheReminderComesTheLeadBefore) {
  const Crossing& c = GetParam();
  StartAt(c.zone, c.start);
  // The case's name doubles as the item's description and as the label in failure messages.
  StoreItem(c.date, c.hour, c.tens, c.units, c.amPm, c.what);
  StoreReminderLead(c.lead);
  std::vector<Look> looks;
  // Each start must lie at least 30 seconds before the reminder, or the advance would have to go
  // backwards. The 30 seconds are taken off after conversion to calendar seconds, so a clock
  // change cannot distort them.
  Run(Script{Check([] { EXPECT_TRUE(ShownReminderLines().empty()); }),
             AdvanceToMoment(Moment(c.reminded) - 30)} +
      Waits(looks, 40) + Key(key::Enter) + Quit());
  ExpectFirstShownAt(looks, Moment(c.reminded), c.what);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Crossings, RemindersAcrossTest,
    ::testing::Values(
        //       what                               zone                          start                       date        hour tens units am  lead reminded
        Crossing{"12:05 am, the evening before",    "UTC0",                       {2026, 12, 22, 23, 54, 0}, "12232026", "12", '0', '5', "am", 10, {2026, 12, 22, 23, 55, 0}},
        Crossing{"midnight of the new year",        "CET-1CEST,M3.5.0,M10.5.0/3", {2026, 12, 31, 23, 58, 0}, "01012027", "12", '0', '0', "am",  1, {2026, 12, 31, 23, 59, 0}},
        Crossing{"3:30 am after the lost hour",     "CET-1CEST,M3.5.0,M10.5.0/3", {2027, 3, 28, 1, 29, 0},   "03282027", " 3", '3', '0', "am", 60, {2027, 3, 28, 1, 30, 0}},
        Crossing{"3:30 am after the repeated hour", "CET-1CEST,M3.5.0,M10.5.0/3", {2027, 10, 31, 1, 0, 0},   "10312027", " 3", '3', '0', "am", 120, {2027, 10, 31, 2, 30, 0}}),
    [](const ::testing::TestParamInfo<Crossing>& info) {
      return "Case" + std::to_string(info.index);
    });
// clang-format on

}  // namespace
}  // namespace qv
