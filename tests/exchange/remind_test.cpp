// qvio remind as a timer runs it: the tool started again and again at
// chosen instants of its test clock on one data directory.
#include "exchange/remind.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../app/record_fixture.h"
#include "exchange/data_directory.h"
#include "platform/files.h"
#include "records/reminder_log.h"
#include "run_tool.h"

namespace qv {
namespace {

using testing::BuiltProgram;
using testing::Quoted;
using testing::ReadWholeFile;
using testing::RunCommand;
using testing::ScratchDirectory;

// A description no shell could take as it stands.
const std::string kNasty = "Call back; $(touch PWNED) `touch PWNED` 'it''s' \"x\" $HOME";

// Three items on one day, belonging to one contact, are stored before a test starts. The tool runs
// as a separate process each time, so what one run knows of an earlier one has to come from the
// directories under scratch_.
class RemindTool : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(config_);
    std::filesystem::create_directories(data_);  // new files are made only in a directory there
    std::string reason;
    ASSERT_TRUE(OpenDataDirectory(data_, DataAccess::Write, reason)) << reason;
    testing::StoreRecord(1, {{"RECORD_NO", "1"},
                             {"COMPANY", "Acme"},
                             {"LAST_NAME", "Smith"},
                             {"FIRST_NAME", "John"},
                             {"NAME", "John Smith"}});
    // The order of these calls matters: a later test names the 9:30 item by its record number, 2.
    // The 7:00 item is there to lie before the first run at 8:00.
    Item("12222026", " 9", "0", "am", "Discuss the contract");
    Item("12222026", " 9", "3", "am", kNasty);
    Item("12222026", " 7", "0", "am", "Before the first run");
    // The directory must be let go before a test starts the tool, because a run that finds the
    // files held does nothing and still ends with 0.
    CloseDataDirectory();
  }
  // The time is given in the pieces the record stores: a two-character hour padded with a blank,
  // then tens and units of the minutes. The units are fixed at 0, so " 9" with "3" and "am" is
  // 9:30 am.
  static void Item(const std::string& date, const std::string& hour, const std::string& tens,
                   const std::string& amPm, const std::string& description) {
    testing::StoreRecord(3, {{"RECORD_NO", "1"},
                             {"WHDY", date},
                             {"HR", hour},
                             {"TMIN", tens},
                             {"MIN", "0"},
                             {"AM", amPm},
                             {"WHT", "Call:"},
                             {"DSC", description},
                             {"NAME", "John Smith"},
                             {"CO", "Acme"}});
  }
  // One run at the given local time of 22 December 2026.
  testing::RunResult RemindAt(const std::string& time, const std::string& arguments = "") {
    // The run starts inside the scratch directory, so a relative "touch PWNED" from kNasty would
    // leave its file where the test looks for it. TZ and XDG_CONFIG_HOME keep the machine's own
    // zone and the user's own settings out of the result.
    return RunCommand("cd " + Quoted(scratch_.Path()) + " && TZ=UTC0 XDG_CONFIG_HOME=" +
                      Quoted(config_) + " QV_TEST_CLOCK='2026-12-22 " + time + "' " +
                      BuiltProgram("qvio") + " --data " + Quoted(data_) + " remind " + arguments);
  }
  // The command appends one line per item: the time it was given, then its
  // two arguments, then the description from the environment.
  std::string Appender() const {
    // Two shells read this. The script is quoted as a whole for the shell of RunCommand, and the
    // path in it is quoted again for the inner sh. The last word becomes $0 of sh -c, so that the
    // arguments the tool adds arrive as $1 and $2.
    return "--run sh -c " +
           Quoted(
               "printf '%s|%s|%s|%s\\n' \"$QV_REMIND_TIME\" \"$1\" \"$2\" "
               "\"$QV_REMIND_DESCRIPTION\" >> " +
               Quoted(told_)) +
           " appender";
  }
  // Before the command has first run there is no file to open; the loop then reads nothing and the
  // result is empty, which the tests count as nothing told.
  std::vector<std::string> Told() const {
    std::vector<std::string> lines;
    std::ifstream in(told_);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // Must stay the first member: the three paths below are built from it, and members are
  // initialised in the order they are declared.
  ScratchDirectory scratch_;
  std::string data_ = scratch_ / "data";
  std::string config_ = scratch_ / "config";
  std::string told_ = scratch_ / "told.txt";
};

TEST_F(RemindTool, EveryDueItemIsToldExactlyOnceOverRepeatedRuns) {
  // No settings are written here, and the items come ten minutes ahead. 08:49:59 and 08:50:00 lie
  // on either side of the moment for 9:00; 09:19:00 and 09:20:05 do so for 9:30.
  const char* runs[] = {"08:00:00", "08:49:59", "08:50:00", "08:50:30", "08:55:00",
                        "09:19:00", "09:20:05", "09:31:00", "12:00:00"};
  std::vector<std::size_t> toldAfter;
  for (const char* time : runs) {
    const testing::RunResult run = RemindAt(time, Appender());
    EXPECT_EQ(run.exitCode, 0) << time << ": " << run.output;
    // The file is appended to, so this is a running total, and an item told twice would show as an
    // extra step in it.
    toldAfter.push_back(Told().size());
  }
  EXPECT_EQ(toldAfter, (std::vector<std::size_t>{0, 0, 1, 1, 1, 1, 2, 2, 2}))
      << "9:00 at 8:50, 9:30 at 9:20, 7:00 (before the first run) never";
  const std::vector<std::string> lines = Told();
  ASSERT_EQ(lines.size(), 2u);
  // The first part is the time of the item, 09:00, not that of the run at 08:50 which told it.
  EXPECT_EQ(lines[0],
            "09:00|9:00 am Call: Discuss the contract|John Smith, Acme - Tuesday, December 22, "
            "2026|Discuss the contract");
  EXPECT_EQ(lines[1], "09:30|9:30 am Call: " + kNasty +
                          "|John Smith, Acme - Tuesday, December 22, 2026|" + kNasty)
      << "the text reaches the command as it is";
  EXPECT_FALSE(std::filesystem::exists(scratch_ / "PWNED")) << "nothing in it was run";
}

TEST_F(RemindTool, AFailedCommandIsTriedAgainAndWhatTheProgramShowedIsNotTold) {
  // The lead time comes from the settings the program keeps: 0 here.
  std::filesystem::create_directories(config_ + "/quorvantel");
  const unsigned char blocks[] = {0x94, 'Z', 'V', 'P', 'S', 'K', 'L', '_', 0, 0, 150, 0,
                                  0x94, 'Q', 'V', 'R', 'M', 'N', 'D', '_', 0, 0, 0,   0};
  // The length is passed because the block holds zero bytes. The stream is a temporary, closed at
  // the end of the statement, so the file is complete before the tool starts.
  std::ofstream(config_ + "/quorvantel/settings.blk", std::ios::binary)
      .write(reinterpret_cast<const char*>(blocks), sizeof blocks);
  // This run sets the point from which items count; without it the 9:00 item would lie before the
  // first run and never be told.
  ASSERT_EQ(RemindAt("08:00:00").exitCode, 0);
  // With no lead time the 9:00 item is due here and the 9:30 one is not, so both failing runs try
  // the same single item.
  const testing::RunResult failed = RemindAt("09:00:10", "--run false");
  EXPECT_EQ(failed.exitCode, 1) << failed.output;
  EXPECT_NE(failed.output.find("false ended with status 1"), std::string::npos) << failed.output;
  const testing::RunResult missing = RemindAt("09:00:20", "--run /nowhere/notify");
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.output.find("cannot run /nowhere/notify"), std::string::npos) << missing.output;
  // Seen in the program meanwhile: the 9:30 item.
  ReminderLog log;
  std::string problem;
  // The log is read first so that the mark is added to what the earlier runs recorded.
  ASSERT_EQ(ReadReminderLog(data_, log, problem), ReminderLogRead::Read) << problem;
  ReminderKey seen;
  // The key must equal the one the tool forms for this item, or the mark would not apply and the
  // run at 09:45 would print the 9:30 item too.
  seen.record = 2;
  seen.contact = 1;
  seen.wall = {2026, 12, 22, 9, 30, 0};
  seen.kind = 'C';
  log.Mark(seen, kAcknowledged);
  ASSERT_EQ(WriteReminderLog(data_, log), "");
  // Both items are past their time now. The 9:00 one is still owed after two failed commands, the
  // 9:30 one is acknowledged, so one line is printed. Without --run the text goes to standard
  // output.
  const testing::RunResult printed = RemindAt("09:45:00");
  EXPECT_EQ(printed.exitCode, 0) << printed.output;
  EXPECT_EQ(printed.output, "2026-12-22  9:00 am  Call: Discuss the contract - John Smith, Acme\n");
  EXPECT_EQ(RemindAt("09:46:00").output, "") << "told once";
}

TEST_F(RemindTool, WhileTheProgramHoldsTheFilesThereIsNothingToDo) {
  ASSERT_EQ(RemindAt("08:00:00").exitCode, 0);
  // Taken after a first run, so that there is a log to compare with.
  const std::string before = ReadWholeFile(data_ + "/" + kReminderLogName);
  int error = 0;
  // The program holds its files as this open does: read/write, exclusive.
  const int handle = platform::OpenFile((data_ + "/LS1.DAT").c_str(), 2, &error);
  ASSERT_GE(handle, 0);
  // At 08:55 the 9:00 item has been due for five minutes, so the silence comes from the held file
  // and not from an empty schedule.
  const testing::RunResult run = RemindAt("08:55:00", Appender());
  platform::CloseFile(handle, &error);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output, "") << "the program reminds by itself";
  EXPECT_TRUE(Told().empty());
  // The untouched log is what lets the run at 08:56 still find the item untold.
  EXPECT_EQ(ReadWholeFile(data_ + "/" + kReminderLogName), before);
  EXPECT_EQ(RemindAt("08:56:00", Appender()).exitCode, 0);
  EXPECT_EQ(Told().size(), 1u) << "the next run catches up";
}

TEST(RemindArguments, RunNeedsACommandAndNothingElseIsTaken) {
  for (const char* arguments : {"--run", "--now", "extra"}) {
    // Bad arguments end with status 2, which sets them apart from the 1 of a command that failed.
    // The data directory named here plays no part in that.
    const testing::RunResult run =
        RunCommand(BuiltProgram("qvio") + " --data /nonexistent remind " + arguments);
    EXPECT_EQ(run.exitCode, 2) << arguments << ": " << run.output;
  }
}

}  // namespace
}  // namespace qv
