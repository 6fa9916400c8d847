// Imports into an empty data directory, read back through the files.
#include "exchange/contact_import.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include "../app/record_fixture.h"
#include "records/application_files.h"
#include "records/field_tables.h"
#include "engine/data_file.h"
#include "exchange/contact_store.h"
#include "exchange/data_directory.h"
#include "exchange/import_plan.h"
#include "fixture_files.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/process.h"
#include "run_tool.h"
#include "tests/records/test_files.h"

namespace qv {
namespace {

using testing::ReadFixture;

// Runs imports inside the test process: fixture text is planned into contacts, the contacts are
// written to a scratch directory, and that directory is opened again to read them back.
// ImportFixtures does all three steps and leaves the contacts, messages and counts in members that
// the tests then compare. Each opening is closed before the next one, so what is read back has
// gone through the files. The tests outside the class call the planning and adding functions
// themselves, to check refused files, writes that fail part way and keys shared within a batch.
class Import : public ::testing::Test {
 protected:
  // Plans the fixture files and adds their contacts; the messages of both
  // halves are kept.
  void ImportFixtures(const std::vector<std::string>& fixtures, bool csv = false) {
    // One plan gathers the files in the order given, so the indexes the tests use into contacts_
    // run on from one fixture to the next.
    ImportPlan plan;
    for (const std::string& name : fixtures) {
      std::string reason;
      const bool planned = csv ? PlanCsvFile(name, ReadFixture(name), "UTF-8", plan, reason)
                               : PlanVcardFile(name, ReadFixture(name), "UTF-8", plan, reason);
      // A failed ASSERT leaves only this function, not the calling test; contacts_ then stays
      // empty, which is why the tests assert its size before they index it.
      ASSERT_TRUE(planned) << reason;
    }
    skipped_ = plan.skippedEntries;
    messages_ = plan.messages;
    std::string reason;
    ASSERT_TRUE(OpenDataDirectory(scratch_.Path(), DataAccess::Write, reason)) << reason;
    ImportResult result;
    // The same result is passed for each contact, so its counts and messages add up over the whole
    // import.
    for (const Contact& contact : plan.contacts) AddImportedContact(contact, result);
    CloseDataDirectory();
    added_ = result.contactsAdded;
    newCategories_ = result.categoriesAdded;
    messages_.insert(messages_.end(), result.messages.begin(), result.messages.end());
    ASSERT_TRUE(OpenDataDirectory(scratch_.Path(), DataAccess::Read, reason)) << reason;
    // The contact is copied out of the visit, so the tests can use it after the directory is
    // closed.
    ForEachStoredContact(false,
                         [&](const StoredContact& stored) { contacts_.push_back(stored.contact); });
    CloseDataDirectory();
  }

  // Matches part of a message, so a test can name just the words it cares about.
  bool Reported(const std::string& words) const {
    for (const std::string& message : messages_)
      if (message.find(words) != std::string::npos) return true;
    return false;
  }

  std::string AllMessages() const {
    std::string all;
    for (const std::string& message : messages_) all += message + "\n";
    return all;
  }

  // GoogleTest builds a new fixture object for each test, so every test starts with its own
  // directory and empty members.
  testing::ScratchDirectory scratch_;
  std::vector<Contact> contacts_;
  std::vector<std::string> messages_;
  int added_ = 0, skipped_ = 0, newCategories_ = 0;
};

TEST_F(Import, QuotedPrintablePhotosAndFoldedCharactersArriveInTheRecords) {
  ImportFixtures({"quoted_printable_21.vcf", "photos.vcf", "fold_in_utf8.vcf"});
  ASSERT_EQ(contacts_.size(), 4u);
  const Contact& mueller = contacts_[0];
  EXPECT_EQ(mueller.number, 1);
  EXPECT_EQ(mueller.fullName, "Jürgen Müller");
  EXPECT_EQ(mueller.company, "Brückenbau");
  EXPECT_EQ(mueller.phone1, "+49 30 1234");
  EXPECT_EQ(mueller.mobile, "+49 170 5555");
  EXPECT_EQ(mueller.address1, "Hauptstraße 5");
  EXPECT_EQ(mueller.notes,
            "Erste Zeile mit einem langen Text, der weich umbrochen wird\nZweite Zeile äöü");
  EXPECT_EQ(contacts_[1].lastName, "Photo");
  EXPECT_EQ(contacts_[1].phone1, "555-0101");
  EXPECT_EQ(contacts_[2].phone2, "555-0202");
  EXPECT_EQ(contacts_[3].fullName, "Zoë Ångström");
  EXPECT_EQ(contacts_[3].company, "Café Nord");
  // The photos and the telephones' own types are kept with the contacts:
  // nothing is left out.
  EXPECT_EQ(messages_, std::vector<std::string>{}) << AllMessages();
  // A name that is not found gives an empty Kept, so the expectations below fail on a comparison
  // instead of reading a missing element.
  const auto keptNamed = [](const Contact& contact, const std::string& name) {
    for (const Contact::Kept& kept : contact.kept)
      if (kept.property.name == name) return kept;
    return Contact::Kept{};
  };
  EXPECT_EQ(keptNamed(contacts_[1], "PHOTO").property.value.substr(0, 8), "/9j/4AAQ");
  EXPECT_EQ(keptNamed(contacts_[2], "PHOTO").property.Types(), std::vector<std::string>{"jpeg"});
  // The kept telephone names the record field that holds its number, which ties its types to
  // PHONE1.
  EXPECT_EQ(keptNamed(contacts_[1], "TEL").fields, std::vector<std::string>{"PHONE1"});
}

TEST_F(Import, NamesDatesAndLineEnds) {
  ImportFixtures({"names.vcf", "dates_without_year.vcf", "line_ends_crlf.vcf", "line_ends_lf.vcf",
                  "byte_order_mark.vcf"});
  ASSERT_EQ(contacts_.size(), 10u);
  EXPECT_EQ(contacts_[0].fullName, "Dr. Ann B. Carter");
  EXPECT_EQ(contacts_[1].fullName, "Cher");
  EXPECT_EQ(contacts_[2].company, "Acme Widgets");
  EXPECT_EQ(contacts_[2].lastName, "");
  EXPECT_EQ(contacts_[3].birthday, "0229");
  EXPECT_EQ(contacts_[3].anniversary, "06");
  EXPECT_EQ(contacts_[4].birthday, "1224");
  // Dates are stored month first: 02281970 is 28 February 1970, and a date without a year simply
  // ends after the day, as 1224 does.
  EXPECT_EQ(contacts_[5].birthday, "02281970");
  EXPECT_EQ(contacts_[6].birthday, "");
  // Calling back() on an empty vector is undefined, so this has to stop the test. 30 February
  // exists in no year, while the 29th above is accepted without one.
  ASSERT_FALSE(contacts_[6].kept.empty());  // no date: kept as the card gave it
  EXPECT_EQ(contacts_[6].kept.back().property.value, "--02-30");
  // The last three contacts come from the two line end fixtures and the byte order mark one; they
  // must read alike.
  for (int i = 7; i < 10; ++i) {
    EXPECT_EQ(contacts_[i].phone1, "555-0404");
    EXPECT_EQ(contacts_[i].city, "Springfield");
    EXPECT_EQ(contacts_[i].notes, "first line\nsecond line");
  }
}

TEST_F(Import, TwoHundredCategoriesGoToTheContactAndTheCategoriesList) {
  ImportFixtures({"two_hundred_categories.vcf"});
  ASSERT_EQ(contacts_.size(), 1u);
  ASSERT_EQ(contacts_[0].categories.size(), 200u);
  EXPECT_EQ(newCategories_, 200);
  std::string reason;
  ASSERT_TRUE(OpenDataDirectory(scratch_.Path(), DataAccess::Read, reason));
  // The visit leaves the contact's record in file 1's buffer.
  const char* count = FindField(1, "OPEN4COUNT")->value;
  int found = 0;
  ForEachStoredContact(false, [&](const StoredContact&) {
    // The count is stored as text, right-aligned in five characters.
    EXPECT_STREQ(count, "  200");
    EXPECT_EQ(FindField(1, "IS4OPEN")->value[0], kOpenMark);
    ++found;
  });
  // The list holds exactly the 200 new categories, so nothing was in it before the import and none
  // was entered twice.
  EXPECT_EQ(LiveRecordCount(*File(kCategoriesFile).DataHandle()), 200);
  CloseDataDirectory();
  // Without this the expectations inside the visit could pass by never running.
  EXPECT_EQ(found, 1);
}

TEST_F(Import, LongValuesAreCutAndReportedByCardAndField) {
  ImportFixtures({"long_values.vcf"});
  ASSERT_EQ(contacts_.size(), 1u);
  EXPECT_EQ(contacts_[0].company.size(), 40u);
  EXPECT_EQ(contacts_[0].title, std::string(40, 'T'));
  EXPECT_TRUE(Reported("line 1 (Values Long): COMPANY cut to 40 characters")) << AllMessages();
  EXPECT_TRUE(Reported("TITLE cut to 40 characters"));
  // 500 characters of words wrap onto memo lines instead of being cut.
  EXPECT_EQ(contacts_[0].notes.size(), 499u);
  EXPECT_FALSE(Reported("NOTES cut"));
}

TEST_F(Import, ATruncatedLastCardIsSkippedAndTheOthersGoIn) {
  ImportFixtures({"truncated_last_card.vcf", "broken_card.vcf"});
  EXPECT_EQ(added_, 3);
  EXPECT_EQ(skipped_, 2);
  EXPECT_TRUE(Reported("truncated_last_card.vcf: line 6: card cut short")) << AllMessages();
  // The message gives two places: the line where the card starts, 6, and the line that could not
  // be read, 9.
  EXPECT_TRUE(Reported("broken_card.vcf: line 6: not a property line at line 9")) << AllMessages();
}

TEST_F(Import, GoogleAndOutlookFiles) {
  ImportFixtures({"google.csv", "outlook.csv"}, true);
  ASSERT_EQ(contacts_.size(), 2u);
  EXPECT_EQ(contacts_[0].fullName, "Ann B. Carter");
  // The extra parentheses keep the macro from splitting its arguments at the comma inside the
  // braces.
  EXPECT_EQ(contacts_[0].categories, (std::vector<std::string>{"Friends", "Golf"}));
  EXPECT_TRUE(Reported("MIDDLE_INITIAL cut to 1 character"));
  EXPECT_EQ(contacts_[1].fullName, "Mr. John Q. Public");
  EXPECT_EQ(contacts_[1].secondKind, "H");
  EXPECT_EQ(contacts_[1].city2, "Newton");
}

// No data directory is opened here: the refusal comes from planning alone, before there is
// anything to write to.
TEST(ImportRefusal, FilesThatCannotBeReadAreRefusedWhole) {
  struct Case {
    std::string fixture;
    bool csv;
    const char* words;
  };
  const Case cases[] = {
      {"not_a_vcard.txt", false, "not_a_vcard.txt:1: not a vCard file"},
      {"nul_byte.vcf", false, "nul_byte.vcf:3: NUL byte"},
      {"invalid_utf8.vcf", false, "invalid_utf8.vcf:7: invalid UTF-8"},
      {"unbalanced_quotes.csv", true,
       "unbalanced_quotes.csv:2: a quoted field opened here never ends"},
  };
  for (const Case& c : cases) {
    ImportPlan plan;
    std::string reason;
    const std::string text = ReadFixture(c.fixture);
    EXPECT_FALSE(c.csv ? PlanCsvFile(c.fixture, text, "UTF-8", plan, reason)
                       : PlanVcardFile(c.fixture, text, "UTF-8", plan, reason));
    // The reason must name the file, the line and the cause, and the same text must also say that
    // nothing was imported.
    EXPECT_NE(reason.find(c.words), std::string::npos) << reason;
    EXPECT_NE(reason.find("nothing imported"), std::string::npos) << reason;
  }
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// A write that fails part way through an import (the disk is full) ends the
// run on the fatal error path; afterwards the files hold either the whole
// import (the failure came after the commit point, and the journal completes
// it) or nothing of it.
TEST(ImportTransaction, AFailureHalfWayLeavesTheFilesWholeOrAsTheyWere) {
  testing::ScratchDirectory scratch;
  ImportPlan plan;
  std::string reason;
  // The three fixtures are joined into one text and planned as a single file. The card with 200
  // categories comes first, which gives the import many records to write.
  ASSERT_TRUE(PlanVcardFile("cards",
                            ReadFixture("two_hundred_categories.vcf") + ReadFixture("names.vcf") +
                                ReadFixture("quoted_printable_21.vcf"),
                            "UTF-8", plan, reason));
  // As the next start finds them: the journal recovered, the files held.
  const auto countContacts = [&] {
    std::string why;
    EXPECT_TRUE(OpenDataDirectory(scratch.Path(), DataAccess::ReadHoldingFiles, why)) << why;
    int count = 0;
    ForEachStoredContact(false, [&](const StoredContact&) { ++count; });
    testing::ExpectIndexesConsistent();
    CloseDataDirectory();
    return count;
  };
  ASSERT_TRUE(OpenDataDirectory(scratch.Path(), DataAccess::Write, reason)) << reason;
  ImportResult first;
  // One contact is stored beforehand, so an untouched directory counts 1 and not 0; with five
  // planned contacts a whole import would count 6.
  AddImportedContacts({plan.contacts[1]}, first);
  CloseDataDirectory();
  ASSERT_EQ(countContacts(), 1);
  int whole = 0, untouched = 0;
  // The failing write moves later from run to run, from the first write towards and past the
  // commit point.
  for (int nth : {1, 2, 5, 20, 80, 300, 1200}) {
    // The block runs in a child process, so the injected fault and the open directory end with it;
    // only the files on disk carry over to the count below.
    EXPECT_EXIT(
        {
          platform::StartDisplay(platform::BackendKind::Headless);
          std::string why;
          if (!OpenDataDirectory(scratch.Path(), DataAccess::Write, why)) std::_Exit(98);
          platform::RequestTermination();  // the fatal screen does not wait for a key
          platform::InjectFileFault(platform::FileFault::DiskFull, nth);
          ImportResult result;
          AddImportedContacts(plan.contacts, result);
          CloseDataDirectory();
          std::_Exit(0);
        },
        [](int status) {
          // Status 1 is the fatal error path, and 0 a run that ended without reaching the failing
          // write. The 98 of a failed opening, or death by a signal, fails the test.
          return WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 1);
        },
        "")
        << "write " << nth;
    const int count = countContacts();
    EXPECT_TRUE(count == 1 || count == 1 + static_cast<int>(plan.contacts.size()))
        << "write " << nth << ": " << count;
    (count == 1 ? untouched : whole) += 1;
    // Once the import is in the files another run would add the contacts again, and the two
    // allowed counts would no longer fit.
    if (count != 1) break;
  }
  // At least one failure must have come before the commit point, or the untouched case would not
  // have been tested.
  EXPECT_GT(untouched, 0);
  EXPECT_EQ(whole, 1);
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// The keys of an import go into the indexes a batch at a time: a category
// new to the list that two contacts of the import share enters the list
// once, two categories of one contact that begin alike (the contact's
// categories key takes 30 characters) keep the first, and every index
// holds exactly the keys of the records, in the order the contacts came.
TEST(ImportBatch, KeysThatMustBeUniqueAreCheckedAcrossTheBatch) {
  testing::ScratchDirectory scratch;
  // The key takes 30 characters, so the names made from this one differ only from the 31st on and
  // give the same key.
  const std::string alike = std::string(30, 'A');
  std::vector<Contact> contacts(3);
  contacts[0].lastName = "First";
  contacts[0].categories = {"Zebra keepers", alike + " one", alike + " two"};
  contacts[1].lastName = "Second";
  contacts[1].categories = {"Zebra keepers"};
  contacts[2].lastName = "Third";
  std::string reason;
  ASSERT_TRUE(OpenDataDirectory(scratch.Path(), DataAccess::Write, reason)) << reason;
  // The count is compared with the one before the import, so the test does not depend on the list
  // starting empty.
  const int32_t listBefore = LiveRecordCount(FileOf(FileId::Categories).Data());
  ImportResult result;
  // All three contacts go in with one call, unlike in the fixture above, so that their keys meet
  // in the same batch.
  AddImportedContacts(contacts, result);
  // Four categories are given but two are new entries: "Zebra keepers" is shared by two contacts,
  // and the second of the names that begin alike is dropped.
  EXPECT_EQ(result.categoriesAdded, 2);
  EXPECT_EQ(LiveRecordCount(FileOf(FileId::Categories).Data()), listBefore + 2);
  // Exactly one message is expected, so sharing a category between contacts is not reported; the
  // size must hold before messages[0] is read.
  ASSERT_EQ(result.messages.size(), 1u);
  EXPECT_NE(result.messages[0].find("\"" + alike + " two\" begins like another one"),
            std::string::npos)
      << result.messages[0];
  testing::ExpectIndexesConsistent();
  std::vector<std::pair<long, std::string>> stored;
  ForEachStoredContact(false, [&](const StoredContact& contact) {
    stored.emplace_back(contact.contact.number, contact.contact.lastName);
  });
  CloseDataDirectory();
  // Comparing the pairs in visiting order checks both that numbers are given from 1 in the order
  // of the vector and that the visit follows them.
  EXPECT_EQ(stored,
            (std::vector<std::pair<long, std::string>>{{1, "First"}, {2, "Second"}, {3, "Third"}}));
}

}  // namespace
}  // namespace qv
