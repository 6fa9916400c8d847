/*
 * Checks the reminder log from three sides: who is still to be reminded, what trimming may forget,
 * and what the file on disk may hold. The log is a start moment, `since`, and a set of marks per
 * reminder key. The deciding and trimming tests work on a log in memory with clock times passed
 * in, so nothing waits for real time. The file tests write into a directory made anew for each
 * test, or parse text directly, and compare exact bytes, so a change of the format shows up here.
 */
#include "records/reminder_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "records/schedule_times.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// Day, contact and kind are fixed, so two keys differ only by record number and clock time.
ReminderKey KeyAt(int32_t record, int hour, int minute) {
  ReminderKey key;
  key.record = record;
  key.contact = 42;
  key.wall = {2026, 12, 22, hour, minute, 0};
  key.kind = 'C';
  return key;
}

// The due moment comes from the key's own wall time; a test that changes that time must work it
// out again, as the moved item below does.
ReminderCandidate ItemAt(int32_t record, int hour, int minute) {
  const ReminderKey key = KeyAt(record, hour, minute);
  return {key, DueMoment(key.wall)};
}

int64_t At(int hour, int minute) {
  return platform::LocalTimeToCalendarSeconds({2026, 12, 22, hour, minute, 0});
}

class ReminderLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Wall times become calendar seconds through the zone, so it is fixed before a test computes a
    // moment.
    setenv("TZ", "UTC0", 1);
    tzset();
    // The process number keeps test programs running side by side apart; what an earlier process
    // of that number left is removed first.
    directory_ = fs::temp_directory_path() / ("qv-remind-" + std::to_string(::getpid()));
    fs::remove_all(directory_);
    fs::create_directories(directory_);
  }
  void TearDown() override { fs::remove_all(directory_); }
  fs::path directory_;
};

TEST_F(ReminderLogTest, TheProgramRemindsWhatIsNotSeenAndTheToolWhatItHasNotSent) {
  ReminderLog log;
  log.since = At(8, 0);
  const ReminderCandidate nine = ItemAt(1, 9, 0);
  // 9:00 less a lead of 10 minutes is 8:50: a minute earlier nothing is due, and at 8:50 itself it
  // is.
  EXPECT_FALSE(ReminderDue(log, nine, 10, At(8, 49), ReminderWho::Program));
  EXPECT_TRUE(ReminderDue(log, nine, 10, At(8, 50), ReminderWho::Program));
  EXPECT_TRUE(ReminderDue(log, nine, 10, At(8, 50), ReminderWho::Tool));
  log.Mark(nine.key, kRemindedByTool);
  EXPECT_FALSE(ReminderDue(log, nine, 10, At(9, 5), ReminderWho::Tool)) << "sent once";
  EXPECT_TRUE(ReminderDue(log, nine, 10, At(9, 5), ReminderWho::Program))
      << "the program shows what the tool sent while it was closed";
  // Marks add up: this one joins the tool's mark, and it is the one that silences the program.
  log.Mark(nine.key, kAcknowledged);
  EXPECT_FALSE(ReminderDue(log, nine, 10, At(9, 5), ReminderWho::Program));
  EXPECT_FALSE(ReminderDue(log, ItemAt(2, 7, 59), 0, At(9, 5), ReminderWho::Program))
      << "due before reminding began";
  // The wall time is part of the key, so the marks set on 9:00 do not count for 10:00 although the
  // record is the same.
  ReminderCandidate moved = nine;
  moved.key.wall.hour = 10;
  moved.due = DueMoment(moved.key.wall);
  EXPECT_TRUE(ReminderDue(log, moved, 10, At(9, 50), ReminderWho::Program))
      << "a new time is a new reminder";
}

TEST_F(ReminderLogTest, TrimmingKeepsWhatIsStillToBeSeen) {
  ReminderLog log;
  log.since = At(8, 0);
  const ReminderCandidate eight = ItemAt(1, 8, 30), nine = ItemAt(2, 9, 0), ten = ItemAt(3, 10, 0);
  log.Mark(eight.key, kAcknowledged);
  log.Mark(nine.key, kRemindedByTool);
  log.Mark(ten.key, kAcknowledged);  // seen at its lead time, not due yet
  // `since` may move only up to the earliest item that fell due unseen. The tool's mark does not
  // count as seen, so it stops at 9:00, not at 9:55.
  TrimReminderLog(log, {eight, nine, ten}, At(9, 55));
  EXPECT_EQ(log.since, nine.due) << "9:00 fell due and is not seen";
  EXPECT_EQ(log.MarksOf(eight.key), 0) << "dropped: before since";
  EXPECT_EQ(log.MarksOf(nine.key), kRemindedByTool);
  EXPECT_EQ(log.MarksOf(ten.key), kAcknowledged);
  log.Mark(nine.key, kAcknowledged);
  TrimReminderLog(log, {eight, nine, ten}, At(9, 56));
  EXPECT_EQ(log.since, At(9, 56)) << "all seen: reminding goes on from now";
  // 10:00 is still ahead of 9:56; without its mark the program would remind of it a second time.
  EXPECT_EQ(log.MarksOf(ten.key), kAcknowledged);
  // The clock here is set back six minutes and there are no candidates; neither may lower `since`.
  TrimReminderLog(log, {}, At(9, 50));
  EXPECT_EQ(log.since, At(9, 56)) << "never back";
}

TEST_F(ReminderLogTest, WrittenAndReadBackWholeAndPrivate) {
  ReminderLog log;
  log.since = At(8, 0);
  log.Mark(KeyAt(7, 9, 0), kAcknowledged);
  // Two marks on one key must come out as one line with both letters, A before R whatever the
  // order of marking.
  log.Mark(KeyAt(8, 23, 59), kRemindedByTool);
  log.Mark(KeyAt(8, 23, 59), kAcknowledged);
  ASSERT_EQ(WriteReminderLog(directory_.string(), log), "");
  const fs::path path = directory_ / kReminderLogName;
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_FALSE(fs::exists(path.string() + ".new"));
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "QVREMIND 1\nsince " + std::to_string(At(8, 0)) +
                            "\n7 42 202612220900 C A\n8 42 202612222359 C AR\n");
  ReminderLog back;
  std::string problem;
  ASSERT_EQ(ReadReminderLog(directory_.string(), back, problem), ReminderLogRead::Read);
  EXPECT_EQ(back.since, log.since);
  EXPECT_EQ(back.marks, log.marks);
}

TEST_F(ReminderLogTest, AnythingButTheFormatIsDamagedAndReadsAsNothing) {
  const std::string good = "QVREMIND 1\nsince 100\n7 42 202612220900 C A\n";
  ReminderLog log;
  // The accepted text comes first: it shows that the bad ones fail for what was changed in them,
  // and it leaves a mark in `log` that the first failure has to clear.
  ASSERT_TRUE(ParseReminderLog(good, log));
  const std::string bad[] = {
      "",
      "QVREMIND 2\nsince 100\n",
      "QVREMIND 1\n",
      "QVREMIND 1\nsince -5\n",
      "QVREMIND 1\nsince 100",                           // cut short
      "QVREMIND 1\nsince 100\n7 42 202612220900 C A",    // cut short
      "QVREMIND 1\nsince 100\n7 42 20261222090 C A\n",   // a digit lost
      "QVREMIND 1\nsince 100\n7 42 202613220900 C A\n",  // month 13
      "QVREMIND 1\nsince 100\n0 42 202612220900 C A\n",  // no record 0
      "QVREMIND 1\nsince 100\n7 42 202612220900 C\n",    // no marks
      "QVREMIND 1\nsince 100\n7 42 202612220900 C X\n",
      "QVREMIND 1\nsince 100\n7 42 202612220900 C A \n",
      "QVREMIND 1\nsince 100\n7 99999999999 202612220900 C A\n",
      std::string("QVREMIND 1\nsince 100\n7 42 202612220900 C A\0\n", 45),
  };
  for (const std::string& text : bad) {
    EXPECT_FALSE(ParseReminderLog(text, log)) << text;
    EXPECT_TRUE(log.marks.empty()) << text;
  }
}

TEST_F(ReminderLogTest, APlantedLinkIsNeitherReadNorWrittenThrough) {
  const fs::path elsewhere = directory_ / "elsewhere";
  // The link's target is a valid log, so only the link itself can make the read report damage.
  std::ofstream(elsewhere) << "QVREMIND 1\nsince 100\n";
  fs::create_symlink(elsewhere, directory_ / kReminderLogName);
  fs::create_symlink(elsewhere, directory_ / (std::string(kReminderLogName) + ".new"));
  ReminderLog log;
  std::string problem;
  EXPECT_EQ(ReadReminderLog(directory_.string(), log, problem), ReminderLogRead::Damaged);
  EXPECT_NE(problem.find(kReminderLogName), std::string::npos) << problem;
  log.since = 200;
  // Writing succeeds in spite of both links: the log's name ends up as a plain file, and the
  // target keeps its 100 while the log reads back 200.
  ASSERT_EQ(WriteReminderLog(directory_.string(), log), "");
  std::ifstream in(elsewhere);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "QVREMIND 1\nsince 100\n") << "the link's file is untouched";
  EXPECT_FALSE(fs::is_symlink(directory_ / kReminderLogName));
  EXPECT_EQ(ReadReminderLog(directory_.string(), log, problem), ReminderLogRead::Read);
  EXPECT_EQ(log.since, 200);
}

}  // namespace
}  // namespace qv
