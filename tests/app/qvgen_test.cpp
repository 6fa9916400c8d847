// The generator's files: sound by the engine's checker, the same for the same
// seed, and with the keys, counters and marks the record operations keep.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>

#include "browsing_fixture.h"
#include "engine/checker.h"
#include "records/own_files_check.h"
#include "records/record_keys.h"
#include "tests/records/test_files.h"

namespace qv {
namespace {

using testing::BrowsingTest;
using testing::GeneratedData;
namespace fs = std::filesystem;

// Memo chain records carry -2 in their status field.
bool IsMemoRecord(int file) {
  // Looks at the first four bytes of the file's shared record buffer, so the record in question
  // must have been read into it just before.
  int32_t status = 0;
  std::memcpy(&status, File(file).Buffer(), sizeof status);
  return status == -2;
}

// A file that cannot be opened gives "", so a file missing from one side shows up as a difference
// unless the other side is empty.
std::string FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs the generator twice with 300 contacts and seed 11 and compares the results byte by byte,
// then checks the first set's structure, and last makes a third set with seed 12. Only the seed
// differs there, so any difference comes from it.
TEST(Generator, TheSameSeedGivesTheSameFilesAndEveryFilePassesTheChecker) {
  const fs::path first = GeneratedData(300, 11);
  const fs::path again = fs::temp_directory_path() / ("qv-gen-again-" + std::to_string(::getpid()));
  // The process number keeps test runs going on at the same time apart. A directory left by an
  // earlier process with that number has to go, since qvgen refuses one that holds a database.
  fs::remove_all(again);
  const std::string command =
      std::string(QV_BUILD_DIR) + "/qvgen " + again.string() + " 300 11 >/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  int files = 0;
  for (const auto& entry : fs::directory_iterator(first)) {
    EXPECT_EQ(FileBytes(entry.path()), FileBytes(again / entry.path().filename()))
        << entry.path().filename();
    ++files;
  }
  // The terms add up to 66, so a data file or index added to the generated database needs a new
  // count here.
  EXPECT_EQ(files, 7 + 30 + 2 + 19 + 3 + 5)
      << "seven data files with their 30 indexes, the categories, 19 indexes of our own beside "
         "them, and the three files of our own with their 5";
  for (int file = 1; file <= kApplicationFileCount; ++file) {
    const fs::path data = first / ApplicationFileOf(FileIdOf(file)).dataFileName;
    const CheckResult result = CheckDataFileAt(data.c_str(), File(file).RecordLength());
    EXPECT_TRUE(result.Ok()) << data << ": " << (result.Ok() ? "" : result.problems.front());
    for (int key = 1; key <= kMaxKeysPerFile; ++key) {
      const KeyDefinition& definition = KeyDefinitionOf(FileIdOf(file), key);
      // A length of 0 marks a key number that this file does not use, so there is no index to
      // check.
      if (definition.length == 0) continue;
      const fs::path index = first / definition.fileName;
      const CheckResult indexResult =
          CheckIndexFileAt(index.c_str(), definition.length, definition.duplicates);
      EXPECT_TRUE(indexResult.Ok())
          << index << ": " << (indexResult.Ok() ? "" : indexResult.problems.front());
    }
    // Both checks return a list of problems. Comparing it with an empty list makes a failure print
    // them.
    EXPECT_EQ(CheckOwnIndexes(first.string(), FileIdOf(file)), std::vector<std::string>{});
    EXPECT_EQ(CheckOwnFileAgainstContacts(first.string(), FileIdOf(file)),
              std::vector<std::string>{});
  }
  const fs::path other = fs::temp_directory_path() / ("qv-gen-other-" + std::to_string(::getpid()));
  fs::remove_all(other);
  ASSERT_EQ(
      std::system(
          (std::string(QV_BUILD_DIR) + "/qvgen " + other.string() + " 300 12 >/dev/null").c_str()),
      0);
  EXPECT_NE(FileBytes(first / "LS1.DAT"), FileBytes(other / "LS1.DAT"))
      << "another seed, other contacts";
  EXPECT_NE(FileBytes(first / "QVUIDS.DAT"), FileBytes(other / "QVUIDS.DAT"))
      << "another seed, other UIDs";
  fs::remove_all(first);
  fs::remove_all(again);
  fs::remove_all(other);
}

// The trees are built from the leaves up: around the sizes where a tree
// gets its second page and its third level, every index of the contacts
// holds its keys in order, each page but the root with 18 to 36 of them; a
// directory that holds a database is refused.
TEST(Generator, TreesOfEverySizeKeepTheirInvariantsAndADatabaseIsNotOverwritten) {
  // With at most 36 keys in a page, 36 contacts still fit in the root and 37 do not. Two full
  // levels hold at most 36 + 37 * 36 = 1368 keys, so 1369 cannot do without a third. Size 0 covers
  // the empty index.
  for (int contacts : {0, 1, 36, 37, 56, 57, 913, 1369}) {
    SCOPED_TRACE(contacts);
    const fs::path made = GeneratedData(contacts, 5);
    for (int key = 1; key <= kMaxKeysPerFile; ++key) {
      const KeyDefinition& definition = KeyDefinitionOf(FileId::Contacts, key);
      if (definition.length == 0) continue;
      const CheckResult result = CheckIndexFileAt((made / definition.fileName).c_str(),
                                                  definition.length, definition.duplicates);
      ASSERT_TRUE(result.Ok()) << definition.fileName << ": " << result.problems.front();
      // A multi-valued index (the telephones) holds any number of entries
      // per contact, the others one each.
      if (!IsMultiValued(definition)) {
        EXPECT_EQ(result.entries.size(), static_cast<std::size_t>(contacts)) << definition.fileName;
      }
    }
    // The refusal is tried at one size only. The run asks for 5 contacts where the directory holds
    // 1. Both the failing exit code and the unchanged bytes matter, as a generator could report an
    // error after it had already overwritten the file.
    if (contacts == 1) {
      const std::string before = FileBytes(made / "LS1.DAT");
      const std::string command =
          std::string(QV_BUILD_DIR) + "/qvgen " + made.string() + " 5 >/dev/null 2>&1";
      EXPECT_NE(std::system(command.c_str()), 0);
      EXPECT_EQ(FileBytes(made / "LS1.DAT"), before);
    }
    fs::remove_all(made);
  }
}

class GeneratedRecordsTest : public BrowsingTest {
 protected:
  void SetUp() override { OpenGenerated(200); }
};

// Every sub-record names a stored contact and the contact's counters and
// marks agree with what it has; every key of every record is in its index.
TEST_F(GeneratedRecordsTest, CountersMarksAndKeysAreAsTheRecordOperationsLeaveThem) {
  // Two passes: the first counts the records of files 2 to 7 for each contact, the second reads
  // the contacts and compares their stored counters and marks with those counts.
  std::map<long, std::map<int, int>> counted;  // contact -> file -> records
  int memos = 0;
  for (int file = 2; file <= 7; ++file) {
    DataFile& data = *File(file).DataHandle();
    for (int32_t record = 1; record < RecordCount(data); ++record) {
      // The record goes into the file's shared buffer, which IsMemoRecord and FieldText then read.
      // Memo records lie among the ordinary ones and are skipped before any field is looked at.
      ReadRecord(data, record, File(file).Buffer());
      if (IsMemoRecord(file)) {
        ++memos;
        continue;
      }
      const long contact = std::atol(FieldText(file, "RECORD_NO").c_str());
      ASSERT_NE(ContactRecord(contact), 0) << "file " << file << " record " << record;
      ++counted[contact][file];
      if (file == 3 || file == 4 || file == 7) {
        // This field holds its number at the left of five characters, unlike the contact's
        // counters below, which are right-aligned.
        EXPECT_EQ(FieldText(file, "COUNTER"), "1    ");
      }
    }
  }
  // This has to come before the second pass, where counted[contact] creates an empty entry for
  // every contact it looks up, contact 1 included.
  EXPECT_EQ(counted.count(1), 0u) << "contact 1 has nothing on screens 2 to 7";
  DataFile& contacts = *File(1).DataHandle();
  const std::string mark(1, kOpenMark);
  int contactRecords = 0;
  for (int32_t record = 1; record < RecordCount(contacts); ++record) {
    ReadRecord(contacts, record, File(1).Buffer());
    if (IsMemoRecord(1)) {
      ++memos;
      continue;
    }
    ++contactRecords;
    const long contact = ContactNumber();
    EXPECT_EQ(FieldText(1, "IS1OPEN"), mark);
    // Ties each counted file to the two contact fields that must agree with it, the counter and
    // the mark.
    const struct {
      int file;
      const char *count, *flag;
    } lists[] = {
        {3, "OPEN3COUNT", "IS3OPEN"}, {4, "OPEN4COUNT", "IS4OPEN"}, {7, "OPEN7COUNT", "IS7OPEN"}};
    for (const auto& list : lists) {
      // A contact without records in the file gets 0 here, so "    0" and a blank mark are
      // expected. Three records give "    3" and the open mark.
      const int n = counted[contact][list.file];
      char expected[8];
      std::snprintf(expected, sizeof expected, "%5d", n);
      EXPECT_EQ(FieldText(1, list.count), expected) << "contact " << contact;
      EXPECT_EQ(FieldText(1, list.flag), n > 0 ? mark : " ") << "contact " << contact;
    }
    RecordKeys keys;
    BuildRecordKeys(keys, File(1));
    for (int key = 1; key <= kMaxKeysPerFile; ++key) {
      // A key number can yield several texts for one contact, as the telephones do, and each of
      // them must be in the index.
      for (const std::string& text : keys.Of(File(1), key)) {
        // The index calls change both reference and found as they move, so each search starts with
        // fresh copies.
        int32_t reference = record;
        char found[kKeyBufferSize];
        std::strcpy(found, text.c_str());
        IndexFile& index = *File(1).KeyHandle(key);
        bool present = false;
        // Several contacts can share a key text, so the first match need not be this record. The
        // loop walks on through equal keys and ends at a different key or when LastOk turns false.
        // A text that is not in the index leaves present false.
        for (SeekKey(index, reference, found); LastOk && text == found;
             NextIndexKey(index, reference, found))
          if (reference == record) present = true;
        EXPECT_TRUE(present) << "contact " << contact << " key " << key;
      }
    }
  }
  // This is the number given to OpenGenerated. RecordCount would not do, because it takes in the
  // memo records too.
  EXPECT_EQ(contactRecords, 200);
  EXPECT_GT(memos, 0) << "a few contacts and notes carry memos";
  // The first subscript is the contact and the second the file: contact 3 has 3 records in file 3,
  // contact 7 has 20.
  EXPECT_EQ(counted[3][3], 3);
  EXPECT_EQ(counted[7][3], 20);
}

}  // namespace
}  // namespace qv
