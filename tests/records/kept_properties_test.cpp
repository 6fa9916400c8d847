// What contacts keep beyond their fields and the UIDs of contacts and items:
// the entries and UIDs as stored and read back, their chains and indexes,
// and the files built for a database made before them.
#include "records/kept_properties.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "records/identities.h"
#include "records/keys.h"
#include "records/own_files_check.h"
#include "tests/app/record_fixture.h"
#include "tests/records/test_files.h"

namespace qv::testing {
namespace {

using KeptPropertiesTest = RecordFilesTest;

constexpr int kKeptFile = FileNumber(FileId::KeptProperties);
constexpr int kIdentityFile = FileNumber(FileId::Identities);

KeptEntry Email(const std::string& address, const std::string& head = "EMAIL;TYPE=work") {
  return {'P', "EMAIL", address, head};
}

// The contacts whose kept e-mail addresses begin with the text (any case).
std::set<long> FoundByEmail(const std::string& typed) {
  char key[kKeyBufferSize] = {};
  typed.copy(key, kKeyBufferSize - 1);
  KeyForm(key, FileId::KeptProperties, 2);
  const std::string prefix = key;
  std::set<long> found;
  int32_t record = 0;
  IndexFile& index = File(kKeptFile).Key(2);
  for (EngineResult step = SeekKey(index, record, key); step && StartsWith(key, prefix.c_str());
       step = NextIndexKey(index, record, key)) {
    ReadInto(kKeptFile, record);
    found.insert(static_cast<long>(File(kKeptFile).Number(kept::RECORD_NO)));
  }
  return found;
}

TEST_F(KeptPropertiesTest, EntriesComeBackInTheirOrderWhateverTheirLength) {
  const std::string photo(3000, 'Q');  // many chain records' worth
  const std::vector<KeptEntry> entries = {
      Email("Ann.Bell@Example.com", "EMAIL;TYPE=work;PREF=1"),
      {'P', "PHOTO", photo, "PHOTO;ENCODING=b;TYPE=JPEG"},
      {'P', "X-ABLABEL", "Bürö", "item1.X-ABLABEL"},
      {'O', "LS1.FIRST_NAME", "Søren", "Soren"},
      {'P', "NOTE", "", "NOTE"},  // an empty value is an entry too
  };
  WriteKeptEntries(ApplicationFiles(), 7, entries);
  WriteKeptEntries(ApplicationFiles(), 8, {Email("bob@example.org")});
  EXPECT_EQ(ReadKeptEntries(ApplicationFiles(), 7), entries);
  EXPECT_EQ(ReadKeptEntries(ApplicationFiles(), 77), std::vector<KeptEntry>{}) << "nothing kept";
  EXPECT_GT(ChainRecords(kKeptFile).size(), 10u);
  EXPECT_EQ(FoundByEmail("ANN.b"), std::set<long>{7});
  EXPECT_EQ(FoundByEmail("bob"), std::set<long>{8});
  ExpectIndexesConsistent();

  // Fewer and shorter entries: the chains and records not needed go.
  WriteKeptEntries(ApplicationFiles(), 7, {Email("ann@home.example", "EMAIL;TYPE=home")});
  EXPECT_EQ(ChainRecords(kKeptFile).size(), 0u);
  EXPECT_EQ(LiveRecords(kKeptFile).size(), 2u);
  EXPECT_EQ(FoundByEmail("ann.bell"), std::set<long>{});
  EXPECT_EQ(FoundByEmail("ANN@"), std::set<long>{7});
  EXPECT_EQ(ReadKeptEntries(ApplicationFiles(), 8),
            std::vector<KeptEntry>{Email("bob@example.org")});
  ExpectIndexesConsistent();

  // A line break or a tab given is kept as a blank.
  WriteKeptEntries(ApplicationFiles(), 8, {{'P', "NOTE", "a\nb\tc", "NOTE"}});
  EXPECT_EQ(ReadKeptEntries(ApplicationFiles(), 8).front().value, "a b c");
}

TEST(KeptProperty, HeadsGoBothWays) {
  struct Case {
    KeptProperty property;
    std::string head;
  };
  const Case cases[] = {
      {{"", "EMAIL", {}, "a@b.c"}, "EMAIL"},
      {{"item1", "TEL", {{"TYPE", {"cell", "voice"}}, {"PREF", {"1"}}}, "+1 555"},
       "item1.TEL;TYPE=cell,voice;PREF=1"},
      {{"", "X-ABLABEL", {{"X-NOTE", {"a;b:c", "d"}}}, "v"}, "X-ABLABEL;X-NOTE=\"a;b:c\",d"},
      {{"", "PHOTO", {{"X-EMPTY", {}}}, "x"}, "PHOTO;X-EMPTY"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.head);
    const KeptEntry entry = EntryOf(c.property);
    EXPECT_EQ(entry.extra, c.head);
    EXPECT_EQ(entry.name, c.property.name);
    KeptProperty back;
    ASSERT_TRUE(PropertyOf(entry, back));
    EXPECT_EQ(back, c.property);
  }
  KeptProperty ignored;
  EXPECT_FALSE(PropertyOf({'O', "LS1.FIRST_NAME", "x", "y"}, ignored)) << "an original";

  KeptProperty email{"", "EMAIL", {{"TYPE", {"INTERNET", "Work"}}}, "a@b.c"};
  EXPECT_TRUE(email.HasType("work"));
  EXPECT_FALSE(email.Preferred());
  email.parameters.push_back({"TYPE", {"PREF"}});
  EXPECT_TRUE(email.Preferred()) << "3.0 marks it among the types";
  EXPECT_TRUE((KeptProperty{"", "EMAIL", {{"PREF", {"1"}}}, "x"}.Preferred()));
  EXPECT_EQ(PreferredEmail({Email("first@x"), EntryOf(email), Email("last@x")}), "a@b.c");
  EXPECT_EQ(PreferredEmail({{'P', "URL", "http://x", "URL"}, Email("first@x")}), "first@x");
}

TEST(KeptProperty, AnOriginalKeepsTheFieldsItFilledAndTheirFingerprint) {
  const KeptProperty name{"", "N", {{"CHARSET", {"UTF-8"}}}, "Kierkegaard-Ødegård;Søren;;;"};
  const KeptEntry entry = OriginalEntry(name, {"LAST_NAME", "FIRST_NAME"}, "0123456789abcdef");
  EXPECT_EQ(entry.kind, 'O');
  EXPECT_EQ(entry.extra, "LAST_NAME,FIRST_NAME=0123456789abcdef;N;CHARSET=UTF-8");
  KeptProperty back;
  std::vector<std::string> fields;
  std::string fingerprint;
  ASSERT_TRUE(OriginalOf(entry, back, fields, fingerprint));
  EXPECT_EQ(back, name);
  EXPECT_EQ(fields, (std::vector<std::string>{"LAST_NAME", "FIRST_NAME"}));
  EXPECT_EQ(fingerprint, "0123456789abcdef");
  EXPECT_FALSE(OriginalOf(EntryOf(name), back, fields, fingerprint)) << "a property, no original";
}

TEST_F(KeptPropertiesTest, EachOwnerHasOneUidFoundByItsWholeText) {
  const UidHolder contact{4, UidOwner::Contact, 0}, call{4, UidOwner::Scheduled, 12},
      done{4, UidOwner::History, 3}, other{5, UidOwner::Contact, 0};
  // Two UIDs alike in their first 41 characters, and one longer than the
  // field (its rest in a chain).
  const std::string shared(41, 'u'), longer = shared + std::string(100, 'v') + "-end";
  SetUid(ApplicationFiles(), contact, shared + "-one");
  SetUid(ApplicationFiles(), other, shared + "-two");
  SetUid(ApplicationFiles(), call, longer);
  EXPECT_EQ(UidOf(ApplicationFiles(), contact), shared + "-one");
  EXPECT_EQ(UidOf(ApplicationFiles(), call), longer);
  EXPECT_EQ(UidOf(ApplicationFiles(), done), "");
  EXPECT_EQ(HolderOfUid(ApplicationFiles(), shared + "-two"), other);
  EXPECT_EQ(HolderOfUid(ApplicationFiles(), longer), call);
  EXPECT_EQ(HolderOfUid(ApplicationFiles(), shared), std::nullopt) << "a prefix is not a UID";
  EXPECT_FALSE(ChainRecords(kIdentityFile).empty());

  // A call finished into the history keeps its UID; a new one replaces the
  // old, and a removed one is gone, chain and keys with it.
  MoveUid(ApplicationFiles(), call, done);
  EXPECT_EQ(UidOf(ApplicationFiles(), call), "");
  EXPECT_EQ(HolderOfUid(ApplicationFiles(), longer), done);
  SetUid(ApplicationFiles(), contact, "short");
  EXPECT_EQ(HolderOfUid(ApplicationFiles(), shared + "-one"), std::nullopt);
  RemoveUid(ApplicationFiles(), done);
  EXPECT_TRUE(ChainRecords(kIdentityFile).empty());
  EXPECT_EQ(LiveRecords(kIdentityFile).size(), 2u);
  ExpectIndexesConsistent();
}

TEST(Uids, NewOnesAreRandomVersionFourUuids) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const std::string item = NewUid(UidOwner::Scheduled);
    ASSERT_EQ(item.size(), 36u);
    EXPECT_EQ(item[14], '4');
    EXPECT_NE(std::string("89ab").find(item[19]), std::string::npos);
    EXPECT_TRUE(seen.insert(item).second);
  }
  const std::string contact = NewUid(UidOwner::Contact);
  EXPECT_EQ(contact.rfind("urn:uuid:", 0), 0u);
  EXPECT_EQ(contact.size(), 45u);
}

// A database made before the files of our own: opened, it gains them, a
// UID for each contact and each item of a contact on file, and the indexes
// of our own built from the records.
TEST_F(KeptPropertiesTest, AnOlderDatabaseGainsUidsAndIndexesWhenOpened) {
  const int32_t ann =
      Store(1, {{"RECORD_NO", "1"}, {"LAST_NAME", "G\x94nzalez"}, {"PHONE1", "(555) 123-4"}});
  Store(1, {{"RECORD_NO", "2"}, {"LAST_NAME", "smith"}});
  Store(3, {{"RECORD_NO", "1"}, {"WHDY", "01021995"}, {"WHT", "Call:"}});
  Store(3, {{"RECORD_NO", "9"}, {"WHDY", "01031995"}, {"WHT", "Call:"}});  // of no contact
  Store(7, {{"RECORD_NO", "2"}, {"WHDY", "01011995"}, {"WHT", "Call:"}});
  CloseAllFiles();
  for (const char* name : {"QVUIDS.DAT", "QVUIDS.K1", "QVUIDS.K2", "QVLS1.F3", "QVLS1.TEL"})
    fs::remove(directory_ / name);
  // A build cut short left this behind; it goes.
  std::FILE* leftover = std::fopen((directory_ / "QVLS1.F3.new").c_str(), "w");
  std::fputs("half", leftover);
  std::fclose(leftover);

  ASSERT_TRUE(OpenAllFiles());
  EXPECT_FALSE(fs::exists(directory_ / "QVLS1.F3.new"));
  EXPECT_EQ(LiveRecords(kIdentityFile).size(), 4u) << "2 contacts, 2 items of theirs";
  EXPECT_EQ(UidOf(ApplicationFiles(), {9, UidOwner::Scheduled, 2}), "");
  const std::string first = UidOf(ApplicationFiles(), {1, UidOwner::Contact, 0});
  EXPECT_EQ(first.rfind("urn:uuid:", 0), 0u);
  EXPECT_NE(first, UidOf(ApplicationFiles(), {2, UidOwner::Contact, 0}));
  ExpectIndexesConsistent();
  CloseAllFiles();
  EXPECT_EQ(CheckOwnIndexes(directory_.string(), FileId::Contacts), std::vector<std::string>{});
  const std::vector<std::string> problems =
      CheckOwnFileAgainstContacts(directory_.string(), FileId::Identities);
  EXPECT_EQ(problems, std::vector<std::string>{});

  // The folded index finds the contact whatever the case and the accents,
  // the telephone index by the digits alone.
  ASSERT_TRUE(OpenAllFiles());
  for (const auto& [key, typed] : {std::pair{16, "gon"}, std::pair{16, "GON"},
                                   std::pair{16, "G\x94n"}, std::pair{24, "5551234"}}) {
    char text[kKeyBufferSize] = {};
    std::strcpy(text, typed);
    KeyForm(text, FileId::Contacts, key);
    const std::string prefix = text;
    int32_t found = 0;
    ASSERT_TRUE(SeekKey(File(1).Key(key), found, text)) << typed;
    EXPECT_TRUE(StartsWith(text, prefix.c_str())) << typed << " gives " << text;
    EXPECT_EQ(found, ann) << typed;
  }
}

TEST_F(KeptPropertiesTest, TheCheckNamesWhatDisagreesWithTheContacts) {
  Store(1, {{"RECORD_NO", "1"}});
  Store(3, {{"RECORD_NO", "1"}, {"WHDY", "01021995"}, {"WHT", "Call:"}});
  SetUid(ApplicationFiles(), {1, UidOwner::Contact, 0}, "same");
  SetUid(ApplicationFiles(), {6, UidOwner::Contact, 0}, "same");  // no such contact
  SetUid(ApplicationFiles(), {1, UidOwner::History, 40}, "x");    // no such item
  WriteKeptEntries(ApplicationFiles(), 6, {Email("nobody@x")});
  CloseAllFiles();
  const std::vector<std::string> uids =
      CheckOwnFileAgainstContacts(directory_.string(), FileId::Identities);
  const auto mentions = [](const std::vector<std::string>& problems, const std::string& text) {
    for (const std::string& problem : problems)
      if (problem.find(text) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(mentions(uids, "contact 6, not on file"));
  EXPECT_TRUE(mentions(uids, "UID same is also record"));
  EXPECT_TRUE(mentions(uids, "item 40 of file 7"));
  EXPECT_TRUE(mentions(uids, "scheduled item 1 has no UID"));
  EXPECT_TRUE(mentions(CheckOwnFileAgainstContacts(directory_.string(), FileId::KeptProperties),
                       "kept for contact 6, not on file"));

  // The tool's check of the directory fails, naming both files' faults.
  std::string output;
  FILE* pipe = popen(
      (std::string(QV_BUILD_DIR) + "/qvdb check '" + directory_.string() + "' 2>&1").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char chunk[512];
  while (std::fgets(chunk, sizeof chunk, pipe) != nullptr) output += chunk;
  const int status = pclose(pipe);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << output;
  for (const char* fault : {"UID same is also record", "kept for contact 6, not on file"})
    EXPECT_NE(output.find(fault), std::string::npos) << fault << "\n" << output;
  ASSERT_TRUE(OpenAllFiles());
}

}  // namespace
}  // namespace qv::testing
