/*
 * Runs the cascading delete against real record files holding two contacts and checks what is
 * left. The fixture stores both contacts with their sub-records, memo chains and counts; a test
 * then loads contact 1 and deletes either that contact or single sub-records below it. Results are
 * read back from the files, so the expected values depend on the quantities stored in SetUp.
 */
#include "app/delete_ops.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/record_state.h"
#include "record_fixture.h"
#include "tests/records/test_files.h"
#include "app/record_start.h"

namespace qv::testing {
namespace {

using DeleteCascadeTest = RecordFilesTest;

// Right-aligns the number in ten columns, as record numbers read back from a field: 2 becomes nine
// blanks and "2". The text must not exceed ten characters, since the subtraction is unsigned.
std::string Number(int n) {
  std::string text = std::to_string(n);
  return std::string(10 - text.size(), ' ') + text;
}

int32_t StoreContact(int number, const std::string& company) {
  return StoreRecord(
      1, {{"RECORD_NO", std::to_string(number)}, {"COMPANY", company}, {"IS1OPEN", "\xFB"}});
}

Fields Item(int contact, const char* day) {
  return {
      {"RECORD_NO", std::to_string(contact)}, {"WHDY", day}, {"WHT", "Call:"}, {"COUNTER", "1"}};
}

// A memo chain of `pieces` records hung on the record's first memo field.
void GiveMemo(int file, int32_t record, int pieces) {
  // The whole buffer is written back below, so the record has to be read in first. Each chain is
  // stored before the record that refers to it.
  ReadInto(file, record);
  FieldTable& table = File(file).Table();
  for (int i = 0; i < table.fieldCount; ++i)
    if (table.fields[i].type == 'M')
      SetMemoReference(table.fields[i], StoreMemoChain(file, pieces));
  WriteRecord(*File(file).DataHandle(), record, File(file).Buffer());
}

// The counts have to match the sub-records SetUp stores, because the tests expect them to go down
// from there.
void SetCounts(int32_t contact, const char* scheduled, const char* categories,
               const char* history) {
  ReadInto(1, contact);
  SetField(1, "OPEN3COUNT", scheduled);
  SetField(1, "OPEN4COUNT", categories);
  SetField(1, "OPEN7COUNT", history);
  WriteRecord(*File(1).DataHandle(), contact, File(1).Buffer());
}

// Loading a contact also brings up its sub-records in the other files, which the sub-record test
// relies on. A failed ASSERT leaves only this helper; the calling test goes on.
void MakeCurrent(int file, int32_t record) {
  File(file).currentRecordNo = record;
  LastOk = true;
  LoadRecord(File(file));
  ASSERT_TRUE(File(file).recordPresent);
}

// The values of a field over the live records of a file.
std::vector<std::string> Values(int file, const char* field) {
  // Each read replaces the file's buffer, so a record loaded before this call is no longer the one
  // in it.
  std::vector<std::string> values;
  for (int32_t n : LiveRecords(file)) {
    ReadInto(file, n);
    values.push_back(FieldText(file, field));
  }
  return values;
}

// Contact 1 with two scheduled items, a category, three history items, a
// second address and both note pages, each memo with a chain; contact 2
// with one of a kind, which must all stay.
class DeleteContactTest : public DeleteCascadeTest {
 protected:
  void SetUp() override {
    DeleteCascadeTest::SetUp();
    // Contact 2 goes in first, which is why its item comes before contact 1's when file 3 is
    // listed.
    const int32_t other = StoreContact(2, "Beta");
    StoreRecord(3, Item(2, "03141995"));
    StoreRecord(4, {{"RECORD_NO", "2"}, {"CTGRY", "Customers"}, {"COUNTER", "1"}});
    StoreRecord(7, Item(2, "01011995"));
    GiveMemo(5, StoreRecord(5, {{"RECORD_NO", "2"}}), 1);
    GiveMemo(1, other, 1);
    SetCounts(other, "1", "1", "1");

    contact_ = StoreContact(1, "Acme");
    for (const char* day : {"03151995", "03161995"}) StoreRecord(3, Item(1, day));
    StoreRecord(4, {{"RECORD_NO", "1"}, {"CTGRY", "Customers"}, {"COUNTER", "1"}});
    for (const char* day : {"01011995", "01021995", "01031995"}) StoreRecord(7, Item(1, day));
    StoreRecord(2, {{"RECORD_NO", "1"}, {"CITY2", "Boston"}});
    GiveMemo(5, StoreRecord(5, {{"RECORD_NO", "1"}}), 2);
    GiveMemo(6, StoreRecord(6, {{"RECORD_NO", "1"}}), 3);
    GiveMemo(1, contact_, 2);
    SetCounts(contact_, "2", "1", "3");
    PrepareRecordState();
  }
  int32_t contact_ = 0;
};

TEST_F(DeleteContactTest, AContactGoesWithEverythingItHasAndNothingElse) {
  MakeCurrent(1, contact_);
  DeleteRecordCascade(File(1));
  EXPECT_EQ(Values(1, "RECORD_NO"), std::vector{Number(2)});
  // An empty file would pass this loop; the sizes checked after it show that contact 2's records
  // survived.
  for (int file = 2; file <= 7; ++file)
    for (const std::string& number : Values(file, "RECORD_NO"))
      EXPECT_EQ(number, Number(2)) << "file " << file;
  EXPECT_EQ(Values(3, "RECORD_NO").size(), 1u);
  EXPECT_EQ(Values(7, "RECORD_NO").size(), 1u);
  EXPECT_EQ(ChainRecords(1).size(), 1u) << "only the other contact's memo";
  EXPECT_EQ(ChainRecords(5).size(), 1u);
  EXPECT_TRUE(ChainRecords(6).empty());
  // Memo pieces are live records of the same file: one contact and one piece make 2.
  EXPECT_EQ(LiveRecordCount(*File(1).DataHandle()), 2) << "the other contact and its memo";
  ExpectIndexesConsistent();
}

TEST_F(DeleteContactTest, ASubRecordGoesAloneAndItsContactCountsOneLess) {
  MakeCurrent(1, contact_);
  ASSERT_TRUE(File(3).recordPresent) << "the contact's first scheduled item";
  DeleteRecordCascade(File(3));
  ReadInto(1, contact_);
  EXPECT_EQ(FieldText(1, "OPEN3COUNT"), "    1");
  // One of the two items remains, so the mark stays; it turns blank only for file 4, whose count
  // drops from 1 to 0.
  EXPECT_EQ(FieldText(1, "IS3OPEN"), "\xFB");
  ASSERT_TRUE(File(4).recordPresent);
  DeleteRecordCascade(File(4));
  ReadInto(1, contact_);
  EXPECT_EQ(FieldText(1, "OPEN4COUNT"), "    0");
  EXPECT_EQ(FieldText(1, "IS4OPEN"), " ");
  EXPECT_EQ(Values(3, "RECORD_NO"), (std::vector{Number(2), Number(1)}));
  // A record with a memo takes its chain along.
  MakeCurrent(1, contact_);
  // Contact 2 has nothing in file 6, so the file must end up empty, all three memo pieces
  // included.
  DeleteRecordCascade(File(6));
  EXPECT_TRUE(ChainRecords(6).empty());
  EXPECT_TRUE(Values(6, "RECORD_NO").empty());
  ExpectIndexesConsistent();
}

}  // namespace
}  // namespace qv::testing
