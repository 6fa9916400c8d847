/*
 * Checks moving between contacts and between the items of their sub-files, on 120 generated
 * contacts and on empty files. The expected order comes from ItemsOf or from walking key 1
 * directly, and is compared with the current record, its row and the beeps after each step. For
 * list screens a recorder takes the place of the field painter and notes which record stood in the
 * file's slot for each row. A direct walk shares the index position with navigation, so a test has
 * to place itself again afterwards.
 */
#include "app/navigation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <utility>

#include "app/trace_back.h"
#include "browsing_fixture.h"
#include "services/screen_saver.h"
#include "services/settings_block.h"
#include "util/dates.h"
#include "tests/records/test_files.h"
#include "app/screen_state.h"
#include "app/screen_commands.h"
#include "app/screen_switch.h"
#include "app/positioning.h"
#include "app/record_start.h"

namespace qv {
namespace {

using testing::BrowsingTest;

// What the rows of a list screen were painted with: per row offset, the
// record number standing in the file's slot and its key 1.
struct PaintedRow {
  int32_t record;
  std::string key;
};
// Keyed by row offset from 0. A row painted twice replaces its entry, so the size counts different
// rows, not paint calls.
std::map<int, PaintedRow> paintedRows;
int paintedFile = 0;
// Fields of the other files painted on the same screen are passed over, leaving the list's own
// rows. The key is built at once from the file's buffer, because the next row puts another record
// there.
void RecordPaintedRow(int file, int screen, int rowOffset) {
  if (file != screen || file != paintedFile) return;
  char key[kKeyBufferSize];
  BuildKey(key, File(file), 1);
  paintedRows[rowOffset] = {File(file).currentRecordNo, key};
}

class NavigationTest : public BrowsingTest {
 protected:
  void SetUp() override { OpenGenerated(120); }
  // Makes contact number n current from screen 1.
  void GoToContact(long n) {
    CurrentScreen = 1;
    GoToRecord(ContactRecord(n));
    ASSERT_EQ(ContactNumber(), n);
  }
  // ShowScreen with a blank shows the screen already set in CurrentScreen, where '+' and '-' would
  // step to a neighbour.
  void OnScreen(int screen) {
    CurrentScreen = screen;
    ShowScreen(' ');
  }
};

TEST_F(NavigationTest, StartsOnTheFirstContactOfKeyOneWithEverySubFileOnItsFirstRecord) {
  char key[kKeyBufferSize];
  int32_t first = 0;
  // After a reset the next key is the first in the index, which gives the expected contact without
  // using the navigation under test.
  ResetIndexPosition(*File(1).KeyHandle(1));
  NextIndexKey(*File(1).KeyHandle(1), first, key);
  EXPECT_EQ(CurrentScreen, 1);
  EXPECT_EQ(File(1).currentRecordNo, first);
  EXPECT_TRUE(File(1).recordPresent);
  for (int file = 2; file <= 7; ++file) {
    const std::vector<int32_t> items = ItemsOf(file, ContactNumber());
    EXPECT_EQ(File(file).recordPresent, !items.empty()) << "file " << file;
    if (!items.empty()) {
      EXPECT_EQ(File(file).currentRecordNo, items.front()) << "file " << file;
    }
  }
  EXPECT_TRUE(File(8).recordPresent) << "the categories list";
}

TEST_F(NavigationTest, PreparingTheRecordStateTakesOnlyAUsableStoredSaverDelay) {
  // A stored 1 would start the saver every second: the delivered delay
  // stands in for it; 0 (off) and 5..600 are taken as they are.
  for (const auto& [stored, used] : {std::pair{1, 150}, {0, 0}, {5, 5}, {601, 150}}) {
    // The value is stored before PrepareRecordState, which takes the delay from the settings.
    StoreSettings(0, stored);
    PrepareRecordState();
    EXPECT_EQ(SaverDelay(), used) << "stored " << stored;
  }
}

TEST_F(NavigationTest, AnotherContactShowsItsEarliestScheduledItemAndNewestHistoryItem) {
  // Step through contacts until one has several of both.
  for (int step = 0; step < 120; ++step) {
    NextOrPreviousContact('N');
    if (ItemsOf(3, ContactNumber()).size() >= 2 && ItemsOf(7, ContactNumber()).size() >= 2) break;
  }
  const long contact = ContactNumber();
  const std::vector<int32_t> scheduled = ItemsOf(3, contact), history = ItemsOf(7, contact);
  ASSERT_GE(scheduled.size(), 2u);
  ASSERT_GE(history.size(), 2u);
  EXPECT_EQ(File(3).currentRecordNo, scheduled.front());
  EXPECT_EQ(File(7).currentRecordNo, history.front());
  // Earliest and newest by the stored date itself, not by the index.
  auto dateOf = [&](int file, int32_t record) {
    ReadRecord(*File(file).DataHandle(), record, File(file).Buffer());
    return DateSortKey(FieldText(file, "WHDY"));
  };
  std::vector<std::string> dates3, dates7;
  for (int32_t r : scheduled) dates3.push_back(dateOf(3, r));
  for (int32_t r : history) dates7.push_back(dateOf(7, r));
  EXPECT_EQ(dates3.front(), *std::min_element(dates3.begin(), dates3.end()));
  EXPECT_EQ(dates7.front(), *std::max_element(dates7.begin(), dates7.end()));
}

TEST_F(NavigationTest, AContactWithoutSubRecordsShowsEmptyScreensWhereNextAndPreviousBeep) {
  GoToContact(51);  // qvgen leaves every 50th contact from 1 alone
  for (int screen = 2; screen <= 7; ++screen) {
    OnScreen(screen);
    EXPECT_FALSE(File(screen).recordPresent) << "screen " << screen;
    for (char direction : {'N', 'P'}) {
      // Cleared for each direction, so a beep from N cannot pass for the one expected from P.
      platform::ClearToneHistory();
      NextOrPrevious(direction);
      EXPECT_TRUE(StepBeeped()) << "screen " << screen << " " << direction;
      EXPECT_FALSE(File(screen).recordPresent);
      EXPECT_EQ(ContactNumber(), 51);
    }
  }
}

TEST_F(NavigationTest, NextOnTheLastOfThreeScheduledItemsBeepsAndStays) {
  const std::vector<int32_t> items = ItemsOf(3, 53);
  ASSERT_EQ(items.size(), 3u);
  GoToContact(53);
  OnScreen(3);
  EXPECT_EQ(File(3).currentRecordNo, items[0]);
  NextOrPrevious('N');
  NextOrPrevious('N');
  EXPECT_EQ(File(3).currentRecordNo, items[2]);
  // Rows count from 1, so the third item, items[2], stands on row 3.
  EXPECT_EQ(File(3).currentRow, 3);
  platform::ClearToneHistory();
  NextOrPrevious('N');
  EXPECT_TRUE(StepBeeped());
  EXPECT_EQ(File(3).currentRecordNo, items[2]);
  EXPECT_EQ(File(3).currentRow, 3);
  // Had the refused step moved the index past the end, this step back would land on items[2] again
  // instead of items[1].
  NextOrPrevious('P');
  EXPECT_EQ(File(3).currentRecordNo, items[1]) << "the index stayed on the third item";
  LastRecord();
  EXPECT_EQ(File(3).currentRecordNo, items[2]);
  EXPECT_EQ(File(3).currentRow, 3);
  FirstRecord();
  EXPECT_EQ(File(3).currentRecordNo, items[0]);
  EXPECT_EQ(File(3).currentRow, 1);
}

TEST_F(NavigationTest, TwentyItemsWithTheEighteenthCurrentShowItemsFiveToEighteen) {
  const std::vector<int32_t> items = ItemsOf(3, 57);
  GoToContact(57);
  ASSERT_EQ(items.size(), 20u);
  OnScreen(3);
  InstallScreenFieldsPainter(RecordPaintedRow);
  paintedFile = 3;
  paintedRows.clear();
  // items[17] is the eighteenth item. With 14 rows and that item on the last, the first row holds
  // items[4], since 17 - 13 = 4.
  GoToRecord(items[17]);
  ASSERT_EQ(paintedRows.size(), 14u);
  for (int row = 0; row < 14; ++row)
    EXPECT_EQ(paintedRows[row].record, items[static_cast<std::size_t>(row + 4)])
        << "row " << row + 1;
  EXPECT_EQ(File(3).currentRow, 14);
  EXPECT_EQ(File(3).currentRecordNo, items[17]);
  // Scrolling on past row 14 moves the rows by one; the current one stays
  // on row 14.  Back up past row 1 likewise.
  paintedRows.clear();
  NextOrPrevious('N');
  EXPECT_EQ(paintedRows[0].record, items[5]);
  EXPECT_EQ(paintedRows[13].record, items[18]);
  EXPECT_EQ(File(3).currentRow, 14);
  // From items[18] on row 14, thirteen steps climb to row 1 at items[5], and the other five scroll
  // the list until items[0] is on top.
  for (int i = 0; i < 18; ++i) NextOrPrevious('P');
  EXPECT_EQ(File(3).currentRecordNo, items[0]);
  EXPECT_EQ(File(3).currentRow, 1);
  EXPECT_EQ(paintedRows[0].record, items[0]);
  InstallScreenFieldsPainter(nullptr);
}

TEST_F(NavigationTest, AShortListPaintsItsRecordsThenEmptyRows) {
  const std::vector<int32_t> items = ItemsOf(3, 53);
  GoToContact(53);
  InstallScreenFieldsPainter(RecordPaintedRow);
  // The recorder is ready before the screen is shown, because showing it is what paints the rows.
  paintedFile = 3;
  paintedRows.clear();
  OnScreen(3);
  InstallScreenFieldsPainter(nullptr);
  ASSERT_EQ(paintedRows.size(), 14u);
  for (int row = 0; row < 3; ++row)
    EXPECT_EQ(paintedRows[row].record, items[static_cast<std::size_t>(row)]);
  // Three items fill offsets 0 to 2, so offset 3 is the first empty row. Its key begins with
  // contact number 0, right-aligned in ten columns.
  EXPECT_EQ(paintedRows[3].key.substr(0, 10), "         0") << "a cleared record";
  EXPECT_EQ(File(3).currentRecordNo, items[0]) << "the current record is put back after painting";
  char key[kKeyBufferSize];
  int32_t next = 0;
  NextIndexKey(*File(3).KeyHandle(1), next, key);
  EXPECT_EQ(next, items[1]) << "key 1 stands on the current record again";
}

TEST_F(NavigationTest, PreviousContactTwiceReturnsToTheStart) {
  const long start = ContactNumber();
  RunScreenCommand(ScreenCommand::NextRecord);
  const long second = ContactNumber();
  ASSERT_NE(second, start);
  // Each call swaps the current contact with the one left last: from the second back to the start,
  // then to the second, then to the start again.
  RunScreenCommand(ScreenCommand::PreviousContact);
  EXPECT_EQ(ContactNumber(), start);
  RunScreenCommand(ScreenCommand::PreviousContact);
  EXPECT_EQ(ContactNumber(), second);
  RunScreenCommand(ScreenCommand::PreviousContact);
  EXPECT_EQ(ContactNumber(), start);
  // Key 1 stands on the contact returned to: the next contact is the second.
  RunScreenCommand(ScreenCommand::NextRecord);
  EXPECT_EQ(ContactNumber(), second);
}

TEST_F(NavigationTest, ContactsStepInKeyOneOrderAndBeepAtEitherEnd) {
  std::vector<int32_t> order;
  char key[kKeyBufferSize];
  int32_t reference = 0;
  IndexFile& index = *File(1).KeyHandle(1);
  ResetIndexPosition(index);
  // The walk ends when NextIndexKey clears LastOk and leaves the index at its end, so FirstRecord
  // must follow before any step is tested.
  for (NextIndexKey(index, reference, key); LastOk; NextIndexKey(index, reference, key))
    order.push_back(reference);
  FirstRecord();
  ASSERT_EQ(File(1).currentRecordNo, order.front());
  platform::ClearToneHistory();
  NextOrPrevious('P');
  EXPECT_TRUE(StepBeeped());
  EXPECT_EQ(File(1).currentRecordNo, order.front());
  for (std::size_t i = 1; i < order.size(); ++i) {
    NextOrPrevious('N');
    // An assertion rather than an expectation, because after one wrong step the rest would be off
    // as well.
    ASSERT_EQ(File(1).currentRecordNo, order[i]) << "step " << i;
  }
  platform::ClearToneHistory();
  NextOrPrevious('N');
  EXPECT_TRUE(StepBeeped());
  EXPECT_EQ(File(1).currentRecordNo, order.back()) << "the last contact stays";
  NextOrPrevious('P');
  EXPECT_EQ(File(1).currentRecordNo, order[order.size() - 2]);
  LastRecord();
  EXPECT_EQ(File(1).currentRecordNo, order.back());
}

class EmptyFilesTest : public BrowsingTest {
 protected:
  void SetUp() override { OpenEmpty(); }
};

TEST_F(EmptyFilesTest, NoContactMeansNothingPresentAndEveryStepBeeps) {
  EXPECT_FALSE(File(1).recordPresent);
  // The commands are given by number and cast. With no contact in the file each must beep and
  // leave file 1 without a record; PreviousContact, run after them, is checked for the record
  // alone.
  for (int command : {1, 2, 4, 5}) {
    platform::ClearToneHistory();
    RunScreenCommand(static_cast<ScreenCommand>(command));
    EXPECT_TRUE(StepBeeped()) << "command " << command;
    EXPECT_FALSE(File(1).recordPresent);
  }
  RunScreenCommand(ScreenCommand::PreviousContact);
  EXPECT_FALSE(File(1).recordPresent);
}

}  // namespace
}  // namespace qv
