/*
 * Drives the upkeep of the index files as records are added, edited, removed, counted and
 * relinked, and checks after most steps that indexes and data still agree. The functions under
 * test work on the record in a file's buffer, so a test first stores, reads or sets the fields it
 * needs there. For an edit the order is fixed: build the old keys, change the fields, build the
 * new keys, insert the changed ones, remove the old ones, then write the record.
 */
#include "records/record_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/record_fixture.h"
#include "tests/records/test_files.h"

namespace qv::testing {
namespace {

using RecordKeysTest = RecordFilesTest;

// Right-justifies a number in ten places as RECORD_NO holds it: 11 becomes eight blanks and "11".
// The text must not exceed ten characters, or the unsigned subtraction wraps.
std::string Number(int n) {
  std::string text = std::to_string(n);
  return std::string(10 - text.size(), ' ') + text;
}

// Returns the record's position in the data file, which is not the contact number passed in; later
// calls need the position.
int32_t StoreContact(RecordFilesTest& t, int number, const std::string& company = "Acme") {
  return t.Store(1, {{"RECORD_NO", std::to_string(number)},
                     {"COMPANY", company},
                     {"LAST_NAME", "Smith"},
                     {"NAME", "John Smith"},
                     {"IS1OPEN", "\xFB"}});
}

// The record and its keys go, as a deletion leaves them.
void Remove(RecordFilesTest& t, int file, int32_t number) {
  // The keys to remove are worked out from the buffer, so the record has to be loaded before its
  // keys go, and its keys have to go before the data does.
  t.Read(file, number);
  RemoveRecordKeys(File(file), number);
  DeleteRecord(*File(file).DataHandle(), number);
}

TEST_F(RecordKeysTest, NextContactNumberIsOneAboveTheHighestOnFile) {
  char next[kKeyBufferSize];
  EXPECT_EQ(NextContactNumber(next, File(kContactFile)), Number(1)) << "empty file";
  struct Case {
    const char* name;
    int removed;  // 0: none
    int expected;
  };
  // The highest number on file decides, not the count or the gaps: without contact 2 the next is 2
  // again, while without contact 1 it stays 3.
  for (const Case& c :
       {Case{"both kept", 0, 3}, Case{"last removed", 2, 2}, Case{"first removed", 1, 3}}) {
    SCOPED_TRACE(c.name);
    const int32_t one = StoreContact(*this, 1);
    const int32_t two = StoreContact(*this, 2);
    if (c.removed == 1) Remove(*this, 1, one);
    if (c.removed == 2) Remove(*this, 1, two);
    EXPECT_EQ(NextContactNumber(next, File(kContactFile)), Number(c.expected));
    ExpectIndexesConsistent();
    // Empties the file so that the next case starts from no contacts.
    for (int32_t n : LiveRecords(1)) Remove(*this, 1, n);
  }
  // Numbers compare as numbers, not as text: 10 is above 9.
  for (int n = 9; n <= 10; ++n) StoreContact(*this, n);
  // Compared as left-justified text "9" would beat "10", and the answer would be 10, a number
  // already in use.
  EXPECT_EQ(NextContactNumber(next, File(kContactFile)), Number(11));
}

TEST_F(RecordKeysTest, RefusedKeyTakesBackTheKeysInsertedBeforeIt) {
  StoreContact(*this, 1, "Acme");
  // A second contact with the same number: key 1 goes in, key 2 is refused.
  File(1).Clear();
  SetStatus(File(1).Buffer(), 0);
  SetField(1, "RECORD_NO", "1");
  SetField(1, "COMPANY", "Other");
  int32_t number = 0;
  InsertRecord(*File(1).DataHandle(), number, File(1).Buffer());
  // none stays empty, so every key of the new record counts as changed and is inserted.
  RecordKeys none, keys;
  BuildRecordKeys(keys, File(1));
  // The result is the number of the refused key, or 0 when all went in.
  EXPECT_EQ(InsertChangedKeys(File(1), number, none, keys), 2);
  // A refusal takes back keys but not the data record, which the caller has to delete; left in
  // place, it would be a record without keys.
  DeleteRecord(*File(1).DataHandle(), number);
  ExpectIndexesConsistent();
}

TEST_F(RecordKeysTest, ScheduledItemsOfOneContactAreUniqueByDateTimeAndKind) {
  StoreContact(*this, 1);
  const Fields item = {{"RECORD_NO", "1"}, {"WHDY", "03141995"}, {"HR", " 9"},    {"TMIN", "0"},
                       {"MIN", "0"},       {"AM", "am"},         {"WHT", "Call:"}};
  Store(3, item);
  struct Case {
    const char* field;
    const char* value;
    int refusedKey;
  };
  // Key 1 is made of the contact number, date, time and first letter of WHT. DSC is no part of it,
  // so the first case collides with the stored item; "Meeting:" passes because M differs from C.
  const Case cases[] = {{"DSC", "only the description differs", 1},
                        {"MIN", "1", 0},
                        {"WHT", "Meeting:", 0},
                        {"RECORD_NO", "2", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    File(3).Clear();
    for (const auto& [name, value] : item) SetField(3, name, value);
    SetField(3, c.field, c.value);
    int32_t number = 0;
    InsertRecord(*File(3).DataHandle(), number, File(3).Buffer());
    RecordKeys none, keys;
    BuildRecordKeys(keys, File(3));
    EXPECT_EQ(InsertChangedKeys(File(3), number, none, keys), c.refusedKey);
    // Accepted items stay on file, so later cases are checked against them as well.
    if (c.refusedKey != 0) DeleteRecord(*File(3).DataHandle(), number);
    ExpectIndexesConsistent();
  }
}

TEST_F(RecordKeysTest, EditReplacesExactlyTheKeysThatChanged) {
  const int32_t contact = StoreContact(*this, 1);
  RecordKeys old;
  // Taken before the fields change, since the old keys cannot be rebuilt from an edited buffer.
  BuildRecordKeys(old, File(1));
  SetField(1, "LAST_NAME", "Jones");
  SetField(1, "CITY", "Boston");
  RecordKeys fresh;
  BuildRecordKeys(fresh, File(1));
  // The new keys go in before the old ones come out, so a refusal at this point leaves the record
  // findable as it was.
  ASSERT_EQ(InsertChangedKeys(File(1), contact, old, fresh), 0);
  RemoveChangedOldKeys(File(1), contact, old, fresh);
  WriteRecord(*File(1).DataHandle(), contact, File(1).Buffer());
  ExpectIndexesConsistent();

  // A category edited into one the contact already has is refused, and the
  // keys inserted before the refusal go again: the old ones stand.
  const int32_t first = Store(4, {{"RECORD_NO", "1"}, {"CTGRY", "Customers"}});
  Store(4, {{"RECORD_NO", "1"}, {"CTGRY", "Suppliers"}});
  // The buffer still holds the second category, so the first is loaded again before its keys are
  // built.
  Read(4, first);
  BuildRecordKeys(old, File(4));
  SetField(4, "CTGRY", "Suppliers");
  BuildRecordKeys(fresh, File(4));
  EXPECT_EQ(InsertChangedKeys(File(4), first, old, fresh), 1);
  // Drops the refused edit from the buffer; it was never written to the file.
  Read(4, first);
  ExpectIndexesConsistent();
}

TEST_F(RecordKeysTest, CountsFollowTheCountersAndSetTheMark) {
  StoreContact(*this, 1);
  // COUNTER is the amount by which one call moves the contact's count, up for '+' and down for
  // '-'.
  SetField(3, "COUNTER", "1");
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(CountIntoContact(File(3), '+'));
  EXPECT_EQ(FieldText(1, "OPEN3COUNT"), "    3");
  EXPECT_EQ(FieldText(1, "IS3OPEN"), "\xFB");
  CountIntoContact(File(3), '-');
  EXPECT_EQ(FieldText(1, "OPEN3COUNT"), "    2");
  SetField(7, "COUNTER", "1");
  CountIntoContact(File(7), '+');
  // Back at 0 the mark turns blank again, whereas the count of 2 above is still open.
  CountIntoContact(File(7), '-');
  EXPECT_EQ(FieldText(1, "OPEN7COUNT"), "    0");
  EXPECT_EQ(FieldText(1, "IS7OPEN"), " ");
  // File 2 keeps no count in the contact, which the false result reports.
  EXPECT_FALSE(CountIntoContact(File(2), '+'));
}

TEST_F(RecordKeysTest, CompanyAndNameReachScheduledItemsAndCategoriesNotHistory) {
  StoreContact(*this, 2, "Other");
  const int32_t otherItem = Store(3, {{"RECORD_NO", "2"}, {"CO", "Other"}, {"WHT", "Call:"}});
  StoreContact(*this, 1, "Acme");
  std::vector<int32_t> items;
  for (const char* day : {"03141995", "03151995"})
    items.push_back(
        Store(3, {{"RECORD_NO", "1"}, {"CO", "Acme"}, {"WHDY", day}, {"WHT", "Call:"}}));
  const int32_t category =
      Store(4, {{"RECORD_NO", "1"}, {"COMPANY", "Acme"}, {"CTGRY", "Customers"}});
  const int32_t history = Store(7, {{"RECORD_NO", "1"}, {"CO", "Acme"}, {"WHT", "Call:"}});
  Read(1, LiveRecords(1).back());
  SetField(1, "COMPANY", "Zenith");
  SetField(1, "NAME", "J. Smith");
  // The new company and name are taken from the contact in the buffer, which is not written here.
  // Scheduled items hold the company in CO, categories in COMPANY, and both have to follow.
  CascadeCompanyAndName(ApplicationFiles());
  for (int32_t item : items) {
    Read(3, item);
    EXPECT_EQ(FieldText(3, "CO").substr(0, 6), "Zenith");
    EXPECT_EQ(FieldText(3, "NAME").substr(0, 8), "J. Smith");
  }
  Read(4, category);
  EXPECT_EQ(FieldText(4, "COMPANY").substr(0, 6), "Zenith");
  // History keeps the company as it was when the entry was made.
  Read(7, history);
  EXPECT_EQ(FieldText(7, "CO").substr(0, 4), "Acme");
  Read(3, otherItem);
  EXPECT_EQ(FieldText(3, "CO").substr(0, 5), "Other");
  ExpectIndexesConsistent();
}

TEST_F(RecordKeysTest, RelinkedChildrenFollowANewContactNumber) {
  StoreContact(*this, 5);
  Store(3, {{"RECORD_NO", "5"}, {"WHDY", "03141995"}, {"WHT", "Call:"}});
  Store(3, {{"RECORD_NO", "5"}, {"WHDY", "03151995"}, {"WHT", "Call:"}});
  Store(7, {{"RECORD_NO", "5"}, {"WHT", "Call:"}});
  Read(1, LiveRecords(1).front());
  char oldLink[kKeyBufferSize];
  // Built from the contact's RECORD_NO, so it has to be saved before that field changes;
  // afterwards the children under 5 could no longer be looked up.
  LinkPrefix(oldLink, File(3));
  SetField(1, "RECORD_NO", "9");
  // Relinking moves a child's key out of the old number's range, so the two items in file 3 show
  // that the walk does not stop after the first.
  for (int file : {3, 7}) RelinkChildren(ApplicationFiles(), File(file), oldLink);
  for (int file : {3, 7})
    for (int32_t n : LiveRecords(file)) {
      Read(file, n);
      EXPECT_EQ(FieldText(file, "RECORD_NO"), Number(9)) << file;
    }
  ExpectIndexesConsistent();
}

}  // namespace
}  // namespace qv::testing
