// Contacts made by qvgen (with memos added, and one contact that uses every
// field) go out as vCard 4.0, vCard 3.0 and CSV and come back into empty
// data directories as the same records.
#include <gtest/gtest.h>

#include "../app/record_fixture.h"
#include "engine/transaction.h"
#include "records/application_files.h"
#include "records/field_tables.h"
#include "records/keys.h"
#include "records/contact_records.h"
#include "records/memo_chains.h"
#include "contact_samples.h"
#include "exchange/contact_import.h"
#include "exchange/contact_store.h"
#include "exchange/data_directory.h"
#include "run_tool.h"
#include "tests/records/test_files.h"

namespace qv {
namespace {

using testing::BuiltProgram;
using testing::Quoted;
using testing::RunCommand;

// 53 lines of 76 characters make 4028.
constexpr int kMemoText = 4028;

// A memo of a few lines, different for every record.
std::string MemoText(int32_t seed) {
  // The text starts as blanks and the lines are laid over it at 0, 76, 152 and 228. Replacing as
  // many characters as are put in keeps the length at kMemoText.
  std::string text(kMemoText, ' ');
  // An empty line, leading blanks, a comma, a semicolon and an apostrophe are here because an
  // export format can easily lose or misread them.
  const std::string lines[] = {"Met at the trade fair in spring " + std::to_string(seed) + ".", "",
                               "  Wants the catalogue; call back after the 15th,",
                               "ask for Ms. O'Brien."};
  for (int i = 0; i < 4; ++i)
    text.replace(static_cast<std::size_t>(i) * 76, lines[i].size(), lines[i]);
  return text;
}

// Every third contact gets notes on screen 1, every record of files 5 and
// 6 its memo.
void AddMemos() {
  // The directory must be open for writing. For 120 contacts in records 1 to 120, file 1 gets 40
  // notes, in records 3, 6 and so on.
  for (const auto& [file, field] :
       {std::pair<int, const char*>{1, "NOTES"}, {5, "NOTES_SCRN5"}, {6, "NOTES_SCRN6"}}) {
    const std::vector<int32_t> records = testing::LiveRecords(file);
    for (int32_t record : records) {
      if (file == 1 && record % 3 != 0) continue;
      // The record goes through the buffer of its file: it is read there, its memo field is
      // pointed at the new chain, and the buffer is written back. Without the read, the write
      // would put back whatever the buffer last held.
      ReadRecord(*File(file).DataHandle(), record, File(file).Buffer());
      // The file number is part of the seed, so the memos of one record number differ between
      // files: record 12 gives 121, 125 and 126.
      const std::string text = MemoText(record * 10 + file);
      FieldVar& memo = *FindField(file, field);
      SetMemoReference(memo, WriteMemoChain(*File(file).DataHandle(), 0, text.data(), kMemoText));
      WriteRecord(*File(file).DataHandle(), record, File(file).Buffer());
    }
  }
}

// Opens and closes the directory itself, so the caller must have closed it before. The contacts
// are copied out and stay usable afterwards. The indexes are checked while the files are still
// open, which covers the imported copies as well as the original.
std::vector<Contact> ContactsOf(const std::string& directory) {
  std::string reason;
  // EXPECT and not ASSERT, since an ASSERT can return only from a function without a result.
  EXPECT_TRUE(OpenDataDirectory(directory, DataAccess::Read, reason)) << reason;
  std::vector<Contact> contacts;
  ForEachStoredContact(false,
                       [&](const StoredContact& stored) { contacts.push_back(stored.contact); });
  testing::ExpectIndexesConsistent();
  CloseDataDirectory();
  return contacts;
}

TEST(RoundTrip, QvgenContactsComeBackFieldForFieldFromEachFormat) {
  testing::ScratchDirectory scratch;
  const std::string original = scratch / "original";
  const testing::RunResult made =
      RunCommand(BuiltProgram("qvgen") + " " + Quoted(original) + " 120 3");
  ASSERT_EQ(made.exitCode, 0) << made.output;
  std::string reason;
  ASSERT_TRUE(OpenDataDirectory(original, DataAccess::Write, reason)) << reason;
  // The memos come before the full contact is added, so that they do not replace the ones it
  // brings along.
  AddMemos();
  ImportResult full;
  AddImportedContact(testing::FullContact(), full);
  // Closed here because ContactsOf opens the directory again and the exports run in another
  // process.
  CloseDataDirectory();
  const std::vector<Contact> expected = ContactsOf(original);
  // 120 made by qvgen and the full one.
  ASSERT_EQ(expected.size(), 121u);
  // These counts guard the comparison below: if the generated data had hardly any notes, second
  // addresses or categories, equality would prove little about them.
  int withNotes = 0, withSecondAddress = 0, withCategories = 0, withNotes5 = 0;
  for (const Contact& contact : expected) {
    withNotes += !contact.notes.empty();
    withSecondAddress += contact.HasSecondScreen();
    withCategories += !contact.categories.empty();
    withNotes5 += !contact.notes5.empty();
  }
  EXPECT_GT(withNotes, 30);
  EXPECT_GT(withSecondAddress, 20);
  EXPECT_GT(withCategories, 50);
  EXPECT_GT(withNotes5, 3);

  const std::string qvio = BuiltProgram("qvio") + " --data ";
  // Both vCard versions are imported with the same word, so the importer has to tell them apart
  // from the file itself.
  const struct {
    const char* name;
    const char* exportArguments;
    const char* importFormat;
  } formats[] = {{"vcard4", "vcard", "vcard"},
                 {"vcard3", "vcard --version 3.0", "vcard"},
                 {"csv", "csv", "csv"}};
  for (const auto& format : formats) {
    const std::string file = scratch / (std::string(format.name) + ".out");
    // The directory takes the bare format name, the exported file the same name with ".out", so
    // the two do not collide.
    const std::string copy = scratch / format.name;
    std::filesystem::create_directory(copy);
    const testing::RunResult exported = RunCommand(qvio + Quoted(original) + " export " +
                                                   format.exportArguments + " -o " + Quoted(file));
    ASSERT_EQ(exported.exitCode, 0) << exported.output;
    const testing::RunResult imported =
        RunCommand(qvio + Quoted(copy) + " import " + format.importFormat + " " + Quoted(file));
    ASSERT_EQ(imported.exitCode, 0) << imported.output;
    // A value shortened on import would be reported with this word.
    EXPECT_EQ(imported.output.find("cut"), std::string::npos) << imported.output;
    const std::vector<Contact> back = ContactsOf(copy);
    ASSERT_EQ(back.size(), expected.size()) << format.name;
    // Contacts are matched by position, so the import must also keep the order of the export. The
    // size check above keeps the index within both lists.
    for (std::size_t i = 0; i < back.size(); ++i) {
      EXPECT_EQ(back[i].number, expected[i].number) << format.name;
      // Going through the field and memo tables lets a failure name the field, and a field added
      // to a table is compared without a change here.
      for (const ContactField& field : ContactFields())
        EXPECT_EQ(field.Of(back[i]), field.Of(expected[i]))
            << format.name << " contact " << i + 1 << " " << field.recordField;
      for (const ContactMemo& memo : ContactMemos())
        EXPECT_EQ(back[i].*memo.member, expected[i].*memo.member)
            << format.name << " contact " << i + 1 << " " << memo.recordField;
      EXPECT_EQ(back[i].categories, expected[i].categories) << format.name << " contact " << i + 1;
    }
  }
}

// The walk over every contact reads runs of records where they lie in
// record order; after deletes whose slots new contacts took, the order
// jumps.  Every contact the walk gives is the one read by itself.
TEST(RoundTrip, TheWalkGivesEachContactAsItIsReadAlone) {
  testing::ScratchDirectory scratch;
  const std::string data = scratch / "data";
  const testing::RunResult made = RunCommand(BuiltProgram("qvgen") + " " + Quoted(data) + " 300 5");
  ASSERT_EQ(made.exitCode, 0) << made.output;
  std::string reason;
  ASSERT_TRUE(OpenDataDirectory(data, DataAccess::Write, reason)) << reason;
  // Six contacts go, among them the neighbours 70 to 72, each in an update of its own. Four come
  // back below, so two of the freed records stay unused.
  for (int32_t record : {2, 70, 71, 72, 150, 299}) {
    BeginUpdate();
    DeleteContactWithRecords(ApplicationFiles(), record);
    CommitUpdate();
  }
  for (int i = 0; i < 4; ++i) {
    ImportResult added;
    AddImportedContact(testing::FullContact(), added);
  }
  // Both forms of the walk are tried, with and without the scheduled and history items.
  for (const bool withItems : {false, true}) {
    int walked = 0;
    ForEachStoredContact(withItems, [&](const StoredContact& stored) {
      ++walked;
      // This read happens in the middle of the walk and on the same open files, so the walk must
      // also go on correctly after another record has been read.
      StoredContact alone;
      // A failed ASSERT leaves just this lambda; the walk itself continues with the next contact.
      ASSERT_TRUE(ReadStoredContact(stored.recordNumber, withItems, alone));
      EXPECT_EQ(stored.contact, alone.contact) << "record " << stored.recordNumber;
      EXPECT_EQ(stored.contact.number, alone.contact.number);
      EXPECT_EQ(stored.contact.uid, alone.contact.uid) << "record " << stored.recordNumber;
      EXPECT_EQ(stored.contact.kept.size(), alone.contact.kept.size());
      EXPECT_EQ(stored.scheduled.size(), alone.scheduled.size());
      EXPECT_EQ(stored.history.size(), alone.history.size());
      EXPECT_EQ(stored.damage, "");
    });
    // 300 - 6 + 4 = 298. The count also catches a walk that skips contacts, which the comparisons
    // inside it could not notice.
    EXPECT_EQ(walked, 298);
  }
  CloseDataDirectory();
}

}  // namespace
}  // namespace qv
