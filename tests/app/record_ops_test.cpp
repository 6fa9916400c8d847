/*
 * Drives the program by scripted keys and commands, then checks what adding, copying, editing and
 * deleting records leaves in the data files, the indexes and on the screen. A test that needs
 * starting records writes them straight through the engine, then hands Run a script in which keys
 * are mixed with Check steps. Those checks run inside the main loop, while the files are open and
 * a record is current, so the helpers that read files put the record buffers back. Two comparisons
 * recur: the indexes against the live records, and the files' bytes before and after an operation
 * that must leave no trace.
 */
#include "app/record_ops.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/contact_screens.h"
#include "app/delete_ops.h"
#include "app/kept_box.h"
#include "app/main_loop.h"
#include "app/program.h"
#include "app/startup_files.h"
#include "engine/transaction.h"
#include "records/identities.h"
#include "records/kept_properties.h"
#include "records/own_files_check.h"
#include "records/program_paths.h"
#include "console/keyboard.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/input.h"
#include "platform/process.h"
#include "platform/speaker.h"
#include "record_fixture.h"
#include "tests/app/key_script.h"
#include "tests/app/headless_program.h"
#include "tests/records/test_files.h"
#include "app/screen_state.h"
#include "app/screen_commands.h"

namespace qv::testing {
namespace {

using platform::InputEvent;

// Runs a screen command directly as a script step, without the key that would choose it. In the
// scripts below 101 to 107 go to screens 1 to 7, 6 edits and 8 copies the current record, and 20
// and 21 add a history item and a scheduled item from screen 1.
Step Command(int command) {
  return Check([command] { RunScreenCommand(static_cast<ScreenCommand>(command)); });
}

Script Type(const std::string& text) { return Typed(text); }

bool Shows(const std::string& text) { return ScreenShows(text); }

// The field of every record in use of file, in record order; the file's
// buffer is kept.
std::vector<std::string> Values(int file, const char* field) {
  // The field variables read from the file's one record buffer, which holds the program's current
  // record while a script runs. Without this copy a check would leave the last record of the file
  // there, and the next key would act on it.
  std::vector<char> saved(File(file).Buffer(),
                          File(file).Buffer() + File(file).Table().recordLength);
  std::vector<std::string> values;
  for (int32_t n : LiveRecords(file)) {
    ReadInto(file, n);
    values.push_back(FieldText(file, field));
  }
  std::memcpy(File(file).Buffer(), saved.data(), saved.size());
  return values;
}

// A number as RECORD_NO stores it: right-justified in ten places, so 2 becomes nine blanks and
// "2". Every non-negative int fits, the largest having exactly ten digits.
std::string Number(int n) {
  std::string text = std::to_string(n);
  return std::string(10 - text.size(), ' ') + text;
}

// What the files hold, the journal left out (it records every commit).
std::map<std::string, std::string> Stored(const fs::path& directory) {
  // FileBytes flushes the open data and index files before it reads the directory, so changes
  // still held in memory are compared too.
  auto bytes = FileBytes(directory);
  bytes.erase("ZVJOURN.JNL");
  return bytes;
}

// The names of the files whose bytes differ.
std::vector<std::string> Changed(const std::map<std::string, std::string>& before,
                                 const std::map<std::string, std::string>& after) {
  // The first loop finds files that are new or altered, the second those that are gone; comparing
  // in one direction alone would miss a deleted file. An empty result means the two states are the
  // same byte for byte.
  std::vector<std::string> names;
  for (const auto& [name, bytes] : after)
    if (!before.count(name) || before.at(name) != bytes) names.push_back(name);
  for (const auto& [name, bytes] : before)
    if (!after.count(name)) names.push_back(name);
  return names;
}

// Gives each test a fresh directory, a started program and open files, and leaves the main loop to
// Run, so a test can store records before the first key is read.
class RecordOperationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process number keeps test programs running at the same time apart. A directory left by
    // an earlier process with the same number is cleared first.
    directory_ = fs::temp_directory_path() / ("qv-records-" + std::to_string(::getpid()));
    fs::remove_all(directory_);
    fs::create_directories(directory_);
    MakeCategories(directory_, {"Customers", "Suppliers"});
    // The clock starts at 14 March 1995, 13:47. The expected "03141995" and " 147pm" further down
    // come from here and must change with it.
    StartProgramOn(directory_, 1995, 3, 14, 13, 47);
    // The script and its position outlive a single test, so both are reset before the hook can
    // feed steps left from the test before.
    script.clear();
    nextStep = 0;
    platform::SetStarvedInputHook(FeedScript);
    ASSERT_TRUE(CheckDataPathWithNotice());
    ASSERT_TRUE(OpenAllFilesWithNotice());
  }
  void TearDown() override {
    // TearDown runs even when an assertion in SetUp has failed, and the quit at the end of Run
    // comes before it, so the files need not be open here.
    if (AllFilesOpen()) CloseAllFiles();
    // Leaves the directory before it is removed; a process standing in a deleted directory would
    // have no valid working directory for the next test.
    fs::current_path("/");
    fs::remove_all(directory_);
  }
  // Runs the main loop over the script, then quits.
  void Run(Script steps) {
    // Alt-X, Y and Enter quit the program, so a script has to end where Alt-X is taken as the quit
    // key, with its forms and questions closed. The steps run before MainLoop returns, which is
    // why checks may capture the test's locals by reference.
    script = std::move(steps) + Key(key::AltX) + Key('Y') + Key(key::Enter);
    MainLoop();
    // If the loop ended early, the remaining checks would never have run and the test would pass
    // without them.
    EXPECT_EQ(nextStep, script.size()) << "the loop ended before its script";
  }

  fs::path directory_;
};

// Only the step is built here; the check runs each time the script reaches it. It can stand
// between two keys because it restores every record buffer it uses.
const Step kConsistent = Check([] { ExpectIndexesConsistent(); });

// Expects screen 1. Only the company is typed and F10 stores the record, so the other fields keep
// the values the program offers.
Script AddContact(const std::string& company) {
  return Script{Key(key::Ins)} + Type(company) + Key(key::F10);
}

// A scheduled item on screen 3: its kind, the calendar the new item offers
// closed, today's date typed, the time from the defaults (or the units of
// its minutes typed), a description.
Script AddCall(const std::string& description, const std::string& minute = "") {
  Script steps =
      Script{Key(key::Ins)} + Type("Call:") + Key(key::Enter) + Key(key::Esc) + Type("03141995");
  // Three Enters bring the cursor to the units of the minutes. The offered time is nine in the
  // morning, so "2" makes " 902am". With no minute given, two calls for one contact fall on the
  // same time and the second is refused.
  if (!minute.empty())
    steps = steps + Key(key::Enter) + Key(key::Enter) + Key(key::Enter) + Type(minute);
  // The first F10 goes on from the time to the description, the second stores the item.
  return steps + Key(key::F10) + Type(description) + Key(key::F10);
}

// A new contact gets the highest number on file plus one, so a gap below the highest stays open,
// while the highest number itself is given again once its contact is deleted.
TEST_F(RecordOperationsTest, ContactNumbersFollowTheHighestOnFile) {
  Run(AddContact("Acme") +
      Check([] { EXPECT_EQ(Values(1, "RECORD_NO"), std::vector{Number(1)}); }) +
      AddContact("Beta") + Check([] {
        EXPECT_EQ(Values(1, "RECORD_NO"), (std::vector{Number(1), Number(2)}));
        EXPECT_EQ(FieldText(1, "COUNTRY").substr(0, 4), "USA ");
        EXPECT_EQ(FieldText(1, "MARRIEDYND"), "?");
      }) +
      kConsistent + Key(key::Del) + Key('Y') + kConsistent + AddContact("Gamma") + Check([] {
        // The deletion took Beta, the contact just added and so the current one. That left 1 as
        // the highest number, and Gamma gets 2 again.
        EXPECT_EQ(Values(1, "RECORD_NO"), (std::vector{Number(1), Number(2)}));
      }) +
      // Acme (1) comes before Gamma (2) in company order.
      Key(key::Up) + Key(key::Del) + Key('Y') + AddContact("Delta") + Check([] {
        // Values come in the file's record order, and Delta may have taken a freed place before
        // Gamma, so the numbers are sorted first. Delta is 3, not 1, because Gamma still holds 2.
        std::vector<std::string> numbers = Values(1, "RECORD_NO");
        std::sort(numbers.begin(), numbers.end());
        EXPECT_EQ(numbers, (std::vector{Number(2), Number(3)}));
      }) +
      kConsistent);
}

// A contact with the given company, stored before the program starts.
int32_t StoreContactRecord(int number, const std::string& company,
                           const std::string& name = "John Smith") {
  // Returns the record's place in the file, which is not the contact number passed in. Canada and
  // Y differ from the "USA" and "?" the program offers, so a copy shows whether it took the
  // defaults or the original's values.
  return StoreRecord(1, {{"RECORD_NO", std::to_string(number)},
                         {"COMPANY", company},
                         {"LAST_NAME", "Smith"},
                         {"FIRST_NAME", "John"},
                         {"NAME", name},
                         {"IS1OPEN", "\xFB"},
                         {"COUNTRY", "Canada"},
                         {"MARRIEDYND", "Y"}});
}

// A scheduled item at 10:15 am, the time split over four fields. The first argument is the contact
// number. Items of one contact need different days, as their time and kind are always the same and
// file 3 refuses a second item with the same date, time and kind.
Fields Item(int contact, const std::string& day, const std::string& description) {
  return {{"RECORD_NO", std::to_string(contact)},
          {"WHDY", day},
          {"HR", "10"},
          {"TMIN", "1"},
          {"MIN", "5"},
          {"AM", "am"},
          {"WHT", "Call:"},
          {"DSC", description},
          {"COUNTER", "1"},
          {"IS3OPEN", "\xFB"},
          {"CO", "Acme"},
          {"NAME", "John Smith"}};
}

Fields HistoryItem(int contact, const std::string& day, const std::string& description) {
  Fields fields = Item(contact, day, description);
  // SetField fails the test on a name its file has no field for, so the scheduled item's mark
  // gives way to the one of the history file.
  fields.erase("IS3OPEN");
  fields["IS7OPEN"] = "\xFB";
  fields["RSLT"] = "Made";
  return fields;
}

// StoreRecord writes one file only, so the contact's counts must be set here to match the items
// stored for it. The first argument is the record's place in file 1, not the contact number. The
// record is read afresh, so changes to the buffer must be written before this call or they are
// lost.
void SetCounts(int32_t contact, int scheduled, int categories, int history) {
  ReadInto(1, contact);
  SetField(1, "OPEN3COUNT", std::to_string(scheduled));
  SetField(1, "OPEN4COUNT", std::to_string(categories));
  SetField(1, "OPEN7COUNT", std::to_string(history));
  WriteRecord(*File(1).DataHandle(), contact, File(1).Buffer());
}

TEST_F(RecordOperationsTest, CopiesTakeTheDefaultsAndKeepTheRest) {
  const int32_t contact = StoreContactRecord(1, "Acme");
  StoreRecord(7, HistoryItem(1, "01021990", "Talked it over"));
  ReadInto(1, contact);
  // StoreMemoChain writes from a buffer of its own, so the contact just read stays in file 1's
  // buffer and can take the reference to the first of the two chain records.
  SetMemoReference(*FindField(1, "NOTES"), StoreMemoChain(1, 2));
  WriteRecord(*File(1).DataHandle(), contact, File(1).Buffer());
  SetCounts(contact, 0, 0, 1);
  Run(Script{Command(107), Command(8), Key(key::F10), Check([] {
               const std::vector<std::string> days = Values(7, "WHDY");
               // An assertion, as the checks after it index the second value, which is the copy.
               ASSERT_EQ(days.size(), 2u);
               EXPECT_EQ(days[1], "03141995") << "today";
               // 13:47 is stored as the hour " 1", the tens "4", the units "7" and "pm", joined to
               // " 147pm". The original's 10:15 am is not taken over.
               EXPECT_EQ(Values(7, "HR")[1] + Values(7, "TMIN")[1] + Values(7, "MIN")[1] +
                             Values(7, "AM")[1],
                         " 147pm");
               EXPECT_EQ(Values(7, "WHT")[1], "Call:   ");
               EXPECT_EQ(Values(7, "RSLT")[1], "Made   ");
               EXPECT_EQ(Values(7, "DSC")[1].substr(0, 14), "Talked it over");
               EXPECT_EQ(FieldText(1, "OPEN7COUNT"), "    2");
             }),
             kConsistent, Command(101), Command(8), Key(key::F10), Check([] {
               EXPECT_EQ(Values(1, "RECORD_NO"), (std::vector{Number(1), Number(2)}));
               EXPECT_EQ(Values(1, "COUNTRY")[1].substr(0, 4), "USA ");
               EXPECT_EQ(Values(1, "MARRIEDYND")[1], "?");
               EXPECT_EQ(Values(1, "COMPANY")[1].substr(0, 5), "Acme ");
               EXPECT_EQ(Values(1, "LAST_NAME")[1].substr(0, 6), "Smith ");
               // Deleting a contact also frees its memo chain, so two contacts sharing one chain
               // would lose it together.
               EXPECT_EQ(MemoReference(*FindField(1, "NOTES")), 0) << "the copy has no memo";
             }),
             kConsistent});
}

// A copy takes none of the contact's categories or history with it, so it
// counts none of them: its counts and marks follow its own records only.
TEST_F(RecordOperationsTest, ACopiedContactCountsOnlyItsOwnRecords) {
  const int32_t contact = StoreContactRecord(1, "Acme");
  StoreRecord(4, {{"RECORD_NO", "1"}, {"CTGRY", "Customers"}, {"COUNTER", "1"}});
  for (const char* day : {"01011995", "01021995"}) StoreRecord(7, HistoryItem(1, day, "Done"));
  // The original counts one category and two history items, so a count wrongly carried over would
  // show as a 1 or a 2 in the copy.
  SetCounts(contact, 0, 1, 2);
  ReadInto(1, contact);
  for (const char* mark : {"IS4OPEN", "IS7OPEN"}) SetField(1, mark, "\xFB");
  WriteRecord(*File(1).DataHandle(), contact, File(1).Buffer());
  // The copy's fields: counts of files 3, 4 and 7, then their marks.
  const auto copy = [] {
    // The second record of file 1 is the copy. The bars keep the fields apart, so blanks in one
    // cannot pass for blanks in the next.
    std::string fields;
    for (const char* name :
         {"OPEN3COUNT", "OPEN4COUNT", "OPEN7COUNT", "IS3OPEN", "IS4OPEN", "IS7OPEN"})
      fields += Values(1, name).at(1) + "|";
    return fields;
  };
  Run(Script{Command(8), Key(key::F10), Check([&] {
               EXPECT_EQ(Values(1, "RECORD_NO"), (std::vector{Number(1), Number(2)}));
               EXPECT_EQ(copy(), "     |     |     | | | |");
             })} +
      Command(103) + AddCall("Ring") +
      Check([&] { EXPECT_EQ(copy(), "    1|     |     |\xFB| | |"); }) + Key(key::Del) + Key('Y') +
      Key(key::Enter) + Check([&] {
        // Deleting the call moves it into the history: the scheduled count falls from 1 to 0 and
        // its mark goes blank, while the history count and mark are set. A count never used stays
        // blank, one that has returned to nothing reads 0.
        EXPECT_EQ(copy(), "    0|     |    1| | |\xFB|") << "the call went to the history";
        // SetCounts stores its figures left-justified and the program right-justifies its own, so
        // "1    2    " also shows that the original's counts were not rewritten.
        EXPECT_EQ(Values(1, "OPEN4COUNT").at(0) + Values(1, "OPEN7COUNT").at(0), "1    2    ")
            << "the original keeps its own (as stored)";
      }) +
      kConsistent);
}

// The UIDs of every record made, as the program gives them.
std::string UidOfContact(long number) {
  return UidOf(ApplicationFiles(), {number, UidOwner::Contact, 0});
}
// Works only while the file holds exactly one item; otherwise the empty text comes back. That text
// also differs from every real UID, so a check that two UIDs differ needs a check for emptiness
// beside it. The file is 3 or 7.
std::string UidOfItem(int file, long contact) {
  const std::vector<int32_t> items = LiveRecords(file);
  if (items.size() != 1) return "";
  // An item's UID is found by its contact, its kind and its place in the file. A place used again
  // would therefore bring back the old UID if that had not been removed.
  return UidOf(ApplicationFiles(),
               {contact, file == 3 ? UidOwner::Scheduled : UidOwner::History, items.front()});
}

// Every contact and item made gets a UID of its own; a copy gets a new one
// and the entries its original keeps; a call finished into the history
// keeps its UID; a deleted contact's go with it, and the contact added after
// it, though it takes the same number, gets a new one.
TEST_F(RecordOperationsTest, EveryRecordMadeHasAUidOfItsOwn) {
  std::string acme, call;
  const KeptEntry email{'P', "EMAIL", "ann@acme.example", "EMAIL;TYPE=work"};
  // Besides the indexes, this asks that the identities file agrees with the contacts on file; an
  // empty list means no problem was found.
  const auto check = Check([] {
    ExpectIndexesConsistent();
    EXPECT_EQ(CheckOwnFileAgainstContacts(DataPath(), FileId::Identities),
              std::vector<std::string>{});
  });
  Run(AddContact("Acme") + Check([&] {
        acme = UidOfContact(1);
        EXPECT_EQ(acme.rfind("urn:uuid:", 0), 0u) << acme;
        BeginUpdate();
        WriteKeptEntries(ApplicationFiles(), 1, {email});
        CommitUpdate();
      }) +
      Command(103) + AddCall("Follow up") + Check([&] {
        call = UidOfItem(3, 1);
        // A UUID in its plain text form is 32 hexadecimal digits and four hyphens, 36 characters.
        // The contact's carries the "urn:uuid:" prefix as well.
        EXPECT_EQ(call.size(), 36u) << call;
      }) +
      check + Command(101) + Command(8) + Key(key::F10) + Check([&] {
        const std::string copy = UidOfContact(2);
        EXPECT_FALSE(copy.empty());
        EXPECT_NE(copy, acme);
        EXPECT_EQ(ReadKeptEntries(ApplicationFiles(), 2), std::vector<KeptEntry>{email});
        EXPECT_EQ(UidOfContact(1), acme);
      }) +
      check + Key(key::Up) + Command(103) + Key(key::Del) + Key('Y') + Key(key::Enter) + Check([&] {
        EXPECT_TRUE(LiveRecords(3).empty());
        EXPECT_EQ(UidOfItem(7, 1), call) << "the same appointment, now done";
      }) +
      AddCall("Second call") + Check([&] {
        EXPECT_EQ(LiveRecords(3).size(), 1u);
        EXPECT_FALSE(UidOfItem(3, 1).empty());
        EXPECT_NE(UidOfItem(3, 1), call) << "the finished call's slot, not its UID";
      }) +
      check + Command(101) + Key(key::Del) + Key('Y') + Check([&] {
        EXPECT_EQ(Values(1, "RECORD_NO"), std::vector{Number(2)});
        EXPECT_EQ(ReadKeptEntries(ApplicationFiles(), 1), std::vector<KeptEntry>{});
        // The finished call and the second call belonged to Acme and had UIDs too; all of them
        // went with the contact, leaving one record for the copy.
        EXPECT_EQ(LiveRecords(FileNumber(FileId::Identities)).size(), 1u) << "the copy's alone";
      }) +
      Key(key::Del) + Key('Y') + AddContact("Beta") + Check([&] {
        // With both contacts deleted, numbering starts at 1 again. A UID left behind under that
        // number would now pass to Beta.
        EXPECT_EQ(Values(1, "RECORD_NO"), std::vector{Number(1)}) << "Acme's number again";
        EXPECT_FALSE(UidOfContact(1).empty());
        EXPECT_NE(UidOfContact(1), acme);
      }) +
      check);
}

// F4 opens the box of what the contact keeps: e-mail addresses typed into
// its form are stored at once, one preferred at a time, and screen 1 shows
// the preferred one.
Script TypeEmail(const std::string& address, const std::string& type, bool preferred) {
  // The two Enters accept the form's first two lines as offered, which makes the entry an e-mail
  // address. The mark is a single letter and moves on by itself, so no Enter follows it; the last
  // Enter stores the entry.
  return Script{Key(key::Ins), Key(key::Enter), Key(key::Enter)} + Type(type) + Key(key::Enter) +
         Type(preferred ? "Y" : "N") + Type(address) + Key(key::Enter);
}

TEST_F(RecordOperationsTest, EMailAddressesAreTypedInTheirBoxAndShownOnScreenOne) {
  const auto addresses = [] {
    std::vector<std::string> found;
    for (const KeptEntry& entry : ReadKeptEntries(ApplicationFiles(), 1)) {
      KeptProperty property;
      if (PropertyOf(entry, property) && property.name == "EMAIL")
        found.push_back(property.value + (property.Preferred() ? " (preferred)" : ""));
    }
    return found;
  };
  Run(AddContact("Acme") + Key(key::F4) + Check([] {
        EXPECT_TRUE(Shows("E-mail, web and more"));
        EXPECT_TRUE(Shows("Nothing kept yet"));
      }) +
      TypeEmail("ann@acme.example", "work", true) + TypeEmail("ann@home.example", "home", true) +
      Check([&] {
        // The first address was typed as preferred too, and lost its mark when the second one took
        // it.
        EXPECT_EQ(addresses(),
                  (std::vector<std::string>{"ann@acme.example", "ann@home.example (preferred)"}));
        EXPECT_TRUE(Shows("home, preferred"));
      }) +
      Key(key::Esc) + Check([] {
        EXPECT_NE(platform::RenderRow(2).find("E-mail:  ann@home.example   "), std::string::npos);
      }) +
      // The first one changed, then the second deleted.
      Key(key::F4) + Key(key::Enter) + Key(key::Enter) + Key(key::Enter) + Key(key::Enter) +
      Type("N") + Key(key::F5) + Type("Ann.Bell@Acme.example") + Key(key::F10) + Key(key::Down) +
      Key(key::Del) + Check([] { EXPECT_TRUE(Shows(kDeleteEntryQuestion)); }) + Key('Y') +
      Key(key::Esc) + Check([&] {
        // The edit walks to the mark, sets it to N, clears the address with F5 and types a new
        // one; then the second entry is deleted. With no preferred address left, screen 1 shows
        // the remaining one, its capitals kept.
        EXPECT_EQ(addresses(), std::vector<std::string>{"Ann.Bell@Acme.example"});
        EXPECT_NE(platform::RenderRow(2).find("E-mail:  Ann.Bell@Acme.example   "),
                  std::string::npos);
        ExpectIndexesConsistent();
      }));
}

// The entry form's lines are walked with the arrows, and its mark takes Y
// or N alone: another letter, or a key that means nothing in the form,
// sounds the refusal and leaves the cursor on its line.
TEST_F(RecordOperationsTest, TheEntryFormMovesByTheArrowsAndItsMarkTakesOnlyYOrN) {
  // Looks for the refusal's tone of 200 in the history and then clears it, so each call answers
  // only for the keys since the last one.
  const auto refused = [] {
    const auto& tones = platform::ToneHistory();
    const bool sounded = std::any_of(tones.begin(), tones.end(), [](const platform::ToneRecord& t) {
      return t.frequency == 200;
    });
    platform::ClearToneHistory();
    return sounded;
  };
  // Earlier keys may have sounded tones of their own, so the history is cleared just before the S.
  // The refused letter leaves the N standing, and later a small y is taken as a Y.
  Run(AddContact("Acme") + Key(key::F4) + Key(key::Ins) + Key(key::Down) + Key(key::Down) +
      Type("home") + Key(key::Down) + Check([] { platform::ClearToneHistory(); }) + Type("S") +
      Check([&] {
        EXPECT_TRUE(refused());
        EXPECT_TRUE(Shows("Preferred (Y/N): N"));
      }) +
      Type("x") + Key(key::F1) + Check([&] { EXPECT_TRUE(refused()); }) + Key(key::Up) +
      Key(key::Down) + Type("y") + Type("ann@home.example") + Key(key::Enter) + Check([] {
        const std::vector<KeptEntry> entries = ReadKeptEntries(ApplicationFiles(), 1);
        ASSERT_EQ(entries.size(), 1u);
        KeptProperty property;
        ASSERT_TRUE(PropertyOf(entries[0], property));
        EXPECT_EQ(property.name, "EMAIL");
        EXPECT_EQ(property.value, "ann@home.example");
        EXPECT_EQ(property.Types(), std::vector<std::string>{"home"});
        EXPECT_TRUE(property.Preferred());
      }) +
      Key(key::Esc));
}

// Both calls take the offered time, so they agree in date, time and kind, and the different
// description does not save the second. After the notice the form comes back, and Esc gives the
// add up.
TEST_F(RecordOperationsTest, ASecondItemAtTheSameTimeIsRefusedAndReEdited) {
  StoreContactRecord(1, "Acme");
  std::map<std::string, std::string> before;
  Run(Script{Command(103)} + AddCall("First call") + kConsistent +
      Check([&] { before = Stored(directory_); }) +
      // The same date, time and kind: refused, and Esc in the re-edit
      // leaves nothing behind.
      AddCall("Second call") +
      Check([] { EXPECT_TRUE(Shows("Duplicate not allowed: please Re-Edit")); }) + Key(' ') +
      Key(key::Esc) + Check([&] {
        EXPECT_EQ(Values(3, "DSC").size(), 1u);
        EXPECT_EQ(Changed(before, Stored(directory_)), std::vector<std::string>{})
            << "an abandoned add leaves the files as they were";
      }) +
      kConsistent +
      // A different minute is another item.
      AddCall("Third call", "1") + Check([] {
        // The units typed as 1 move this call to 9:01, so its key is new. The refused call was not
        // counted: the contact stands at 2, not 3.
        EXPECT_EQ(Values(3, "DSC").size(), 2u);
        EXPECT_EQ(FieldText(1, "OPEN3COUNT"), "    2");
      }) +
      kConsistent);
}

// Adds three calls at 9:00, 9:01 and 9:02, then deletes the last. An edit must leave the count at
// 3; the deletion brings it to 2 and puts the call into the history with its date, its time and
// the outcome chosen from the list.
TEST_F(RecordOperationsTest, CountsFollowAddsEditsAndDeletesAndADeletedCallGoesToTheHistory) {
  StoreContactRecord(1, "Acme");
  Run(Script{Command(103)} + AddCall("One") + AddCall("Two", "1") + AddCall("Three", "2") +
      Check([] { EXPECT_EQ(FieldText(1, "OPEN3COUNT"), "    3"); }) + kConsistent +
      // Edit the current item's description.
      Command(6) + Key(key::Enter) + Key(key::F10) +
      Check([] { EXPECT_EQ(FieldText(1, "OPEN3COUNT"), "    3"); }) + kConsistent + Key(key::Del) +
      Check([] {
        EXPECT_TRUE(Shows("Delete CALL (automatically recorded on screen #7) {Y/Esc} ?"));
      }) +
      Key('Y') + Check([] { EXPECT_TRUE(Shows("Received")) << "the call outcomes"; }) +
      Key(key::Down) + Key(key::Enter) + Check([] {
        EXPECT_EQ(FieldText(1, "OPEN3COUNT"), "    2");
        EXPECT_EQ(FieldText(1, "OPEN7COUNT"), "    1");
        EXPECT_EQ(Values(3, "DSC").size(), 2u);
        ASSERT_EQ(Values(7, "RSLT").size(), 1u);
        EXPECT_EQ(Values(7, "RSLT")[0], "Rcvd   ");
        EXPECT_EQ(Values(7, "WHT")[0], "Call:   ");
        EXPECT_EQ(Values(7, "WHDY")[0], "03141995");
        EXPECT_EQ(
            Values(7, "HR")[0] + Values(7, "TMIN")[0] + Values(7, "MIN")[0] + Values(7, "AM")[0],
            " 902am");
        EXPECT_EQ(Values(7, "DSC")[0].substr(0, 6), "Three ") << "the item just added was current";
      }) +
      kConsistent);
}

// The second contact is the control: it has an item and a memo in the same files, so a deletion
// that reached too far would show.
TEST_F(RecordOperationsTest, DeletingAContactTakesEverythingItHas) {
  const int32_t other = StoreContactRecord(2, "Beta");
  StoreRecord(3, Item(2, "03141995", "Other's call"));
  const int32_t otherNotes = StoreRecord(5, {{"RECORD_NO", "2"}, {"IS5OPEN", "\xFB"}});
  SetMemoReference(*FindField(5, "NOTES_SCRN5"), StoreMemoChain(5, 1));
  WriteRecord(*File(5).DataHandle(), otherNotes, File(5).Buffer());
  SetCounts(other, 1, 0, 0);

  const int32_t contact = StoreContactRecord(1, "Acme");
  for (const char* day : {"03151995", "03161995"}) StoreRecord(3, Item(1, day, "Call"));
  StoreRecord(4, {{"RECORD_NO", "1"}, {"CTGRY", "Customers"}, {"COUNTER", "1"}});
  for (const char* day : {"01011995", "01021995", "01031995"})
    StoreRecord(7, HistoryItem(1, day, "Done"));
  StoreRecord(2, {{"RECORD_NO", "1"}, {"CITY2", "Boston"}});
  for (int file : {5, 6}) {
    const int32_t notes = StoreRecord(file, {{"RECORD_NO", "1"}});
    // The memo field is taken by its place in the table, so one loop serves files 5 and 6. The
    // record is written again because StoreRecord stored it before the chain existed.
    SetMemoReference(File(file).Table().fields[2], StoreMemoChain(file, 2));
    WriteRecord(*File(file).DataHandle(), notes, File(file).Buffer());
  }
  ReadInto(1, contact);
  SetMemoReference(*FindField(1, "NOTES"), StoreMemoChain(1, 3));
  WriteRecord(*File(1).DataHandle(), contact, File(1).Buffer());
  // Matches what was stored above: two scheduled items, one category and three history items.
  SetCounts(contact, 2, 1, 3);

  // The program starts on the first contact in company order, so Del meets Acme although Beta was
  // stored first.
  Run(Script{Key(key::Del)} +
      Check([] { EXPECT_TRUE(Shows("DELETE ALL SEVEN SCREENS FOR THIS CONTACT {Y/Esc} ?")); }) +
      Key('Y') + Check([] {
        EXPECT_EQ(Values(1, "RECORD_NO"), std::vector{Number(2)});
        for (int file = 2; file <= 7; ++file)
          for (const std::string& number : Values(file, "RECORD_NO"))
            EXPECT_EQ(number, Number(2)) << file;
        EXPECT_TRUE(ChainRecords(1).empty());
        EXPECT_TRUE(ChainRecords(6).empty());
        // File 5 held three chain records, two of Acme's and one of Beta's.
        EXPECT_EQ(ChainRecords(5).size(), 1u) << "the other contact's memo stays";
        EXPECT_EQ(FieldText(1, "COMPANY").substr(0, 4), "Beta") << "the neighbour is current";
      }) +
      kConsistent);
}

// Items and categories carry their own copy of the company name, so a change on screen 1 has to be
// written there as well, along with the keys built from it. The history keeps the name that held
// when the item was done.
TEST_F(RecordOperationsTest, ANewCompanyReachesScheduledItemsAndCategoriesNotHistory) {
  const int32_t contact = StoreContactRecord(1, "Acme");
  StoreRecord(3, Item(1, "03151995", "Call"));
  StoreRecord(4,
              {{"RECORD_NO", "1"}, {"CTGRY", "Customers"}, {"COUNTER", "1"}, {"COMPANY", "Acme"}});
  StoreRecord(7, HistoryItem(1, "01011995", "Done"));
  SetCounts(contact, 1, 1, 1);
  Run(Script{Command(6), Key(key::F5)} + Type("Zenith") + Key(key::F10) + Check([] {
        EXPECT_EQ(Values(1, "COMPANY")[0].substr(0, 6), "Zenith");
        EXPECT_EQ(Values(3, "CO")[0].substr(0, 6), "Zenith");
        EXPECT_EQ(Values(4, "COMPANY")[0].substr(0, 6), "Zenith");
        EXPECT_EQ(Values(7, "CO")[0].substr(0, 4), "Acme");
      }) +
      kConsistent + Command(103) +
      Check([] { EXPECT_TRUE(Shows("Zenith")) << platform::RenderText(); }));
}

TEST_F(RecordOperationsTest, BadAnswersAskAgainAndEscChangesNothing) {
  const int32_t contact = StoreContactRecord(1, "Acme");
  StoreRecord(3, Item(1, "03151995", "Call"));
  SetCounts(contact, 1, 0, 0);
  std::map<std::string, std::string> before;
  int asked = 0;
  auto countQuestion = [&] {
    if (Shows("DELETE ALL SEVEN SCREENS")) ++asked;
  };
  Run(Script{Check([&] { before = Stored(directory_); }), Key(key::Del), Check(countQuestion),
             Key('x'), Check(countQuestion), Key('n'), Check(countQuestion), Key(key::Esc),
             Check([&] {
               // The question is seen after Del, after x and after n: a wrong answer asks again,
               // and n counts as one. Only Esc leaves it without deleting.
               EXPECT_EQ(asked, 3);
               EXPECT_EQ(Changed(before, Stored(directory_)), std::vector<std::string>{});
             }),
             // An add and an edit left with Esc.
             Key(key::Ins)} +
      Type("Omega") + Key(key::Esc) + Command(6) + Key(key::F5) + Type("Changed") + Key(key::Esc) +
      Command(103) + Command(6) + Key(key::Enter) + Type("Meeting:") + Key(key::Esc) +
      Check([&] { EXPECT_EQ(Changed(before, Stored(directory_)), std::vector<std::string>{}); }) +
      Command(101) + Command(105) + Key(key::Del) + Check([] {
        EXPECT_TRUE(Shows("There is no screen #5 data left:"));
        EXPECT_TRUE(Shows("To DELETE ALL 7 SCREENS for this CONTACT, go to screen #1."));
      }) +
      Key(' '));
}

TEST_F(RecordOperationsTest, AnIndexThatDoesNotHoldTheRecordRefusesTheDeletion) {
  const int32_t contact = StoreContactRecord(1, "Acme");
  char key[kKeyBufferSize];
  ReadInto(1, contact);
  BuildKey(key, File(1), 1);
  int32_t reference = contact;
  // Takes the contact's key out of the first index and leaves the record, so the deletion finds an
  // index that does not match. No consistency check follows in this test, since the index stays
  // broken to the end.
  RemoveKey(*File(1).KeyHandle(1), reference, key);
  std::map<std::string, std::string> before;
  Run(Script{Check([&] { before = Stored(directory_); }), Key(key::Del), Key('Y'),
             Check([] { EXPECT_TRUE(Shows("Bad Index File, Cannot Delete Record")); }), Key(' '),
             Check([&] {
               EXPECT_EQ(Values(1, "RECORD_NO"), std::vector{Number(1)});
               // The refusal must come before the other indexes and files lose anything; a
               // deletion given up halfway would show here as changed files.
               EXPECT_EQ(Changed(before, Stored(directory_)), std::vector<std::string>{});
             })});
}

TEST_F(RecordOperationsTest, AddingOnAOneRecordScreenThatIsTakenStartsANewContact) {
  // With no contact on file there is nothing an item could belong to, so Ins on screen 3 only
  // gives the notice.
  Run(Script{Command(103), Key(key::Ins), Check([] {
               EXPECT_TRUE(Shows("Add a Contact to screen 1 first ! (Push 1, choose Add.)"));
             }),
             Key(' '), Command(101)} +
      AddContact("Acme") + Command(105) + Key(key::Ins) + Type("Subject") + Key(key::F10) +
      Check([] { EXPECT_EQ(Values(5, "RECORD_NO"), std::vector{Number(1)}); }) + Key(key::Ins) +
      Type("Second") + Key(key::F10) + Check([] {
        EXPECT_EQ(CurrentScreen, 5);
        // Screen 5 holds one record for each contact. With Acme's place taken, the second Ins adds
        // a contact instead, and no second record goes into file 5.
        EXPECT_EQ(Values(1, "RECORD_NO").size(), 2u) << "a new contact";
        EXPECT_EQ(Values(5, "RECORD_NO").size(), 1u);
      }) +
      kConsistent);
}

TEST_F(RecordOperationsTest, AMemoTypedIntoAnAbandonedAddOrEditLeavesNoTrace) {
  StoreContactRecord(1, "Acme");
  std::map<std::string, std::string> before;
  // Screen 5: the subject, then the memo, left forward (its chain is
  // written), then Esc in the subject.
  const Script typeMemoThenEsc =
      Type("Subject") + Key(key::Enter) + Type("Some notes") + Key(key::CtrlPgDn) + Key(key::Esc);
  // The memo's chain is on file before the record that would refer to it, so Esc has to undo
  // records already written. Comparing bytes also catches chain records left behind, which no
  // index would show.
  Run(Script{Command(105), Check([&] { before = Stored(directory_); }), Key(key::Ins)} +
      typeMemoThenEsc + Check([&] {
        EXPECT_EQ(Changed(before, Stored(directory_)), std::vector<std::string>{});
        EXPECT_TRUE(Values(5, "RECORD_NO").empty());
      }) +
      Key(key::Ins) + Type("Kept") + Key(key::F10) + Check([&] {
        EXPECT_EQ(Values(5, "RECORD_NO"), std::vector{Number(1)});
        // The kept record has changed the files, so the edit that follows needs a new state to
        // compare with.
        before = Stored(directory_);
      }) +
      Command(6) + typeMemoThenEsc + Check([&] {
        EXPECT_EQ(Changed(before, Stored(directory_)), std::vector<std::string>{});
        EXPECT_TRUE(ChainRecords(5).empty());
      }) +
      kConsistent);
}

TEST_F(RecordOperationsTest, DeletingTheFirstCategoryLeavesTheNextAndTheLastLeavesTheScreenEmpty) {
  const int32_t contact = StoreContactRecord(1, "Acme");
  for (const char* category : {"Customers", "Suppliers"})
    StoreRecord(4, {{"RECORD_NO", "1"}, {"CTGRY", category}, {"COUNTER", "1"}});
  SetCounts(contact, 0, 2, 0);
  Run(Script{Command(104), Key(key::Del)} + Check([] {
        EXPECT_TRUE(Shows("DELETE the HIGHLIGHTED (only) Category from this screen {Y/Esc} ?"));
      }) +
      Key('y') + Check([] {
        // With the first category gone the next becomes current, so the second Del needs no
        // movement key. A small y answers the question as well as a capital one.
        EXPECT_EQ(FieldText(4, "CTGRY").substr(0, 9), "Suppliers");
        EXPECT_TRUE(File(4).recordPresent);
        EXPECT_EQ(FieldText(1, "OPEN4COUNT"), "    1");
      }) +
      Key(key::Del) + Key('Y') + Check([] {
        EXPECT_FALSE(File(4).recordPresent);
        EXPECT_TRUE(Values(4, "CTGRY").empty());
        // After the last deletion the count reads 0 rather than blank, while the mark is blank.
        EXPECT_EQ(FieldText(1, "OPEN4COUNT"), "    0");
        EXPECT_EQ(FieldText(1, "IS4OPEN"), " ");
      }) +
      kConsistent);
}

TEST_F(RecordOperationsTest, ItemsAddedFromScreenOneAndTheOtherScreensQuestions) {
  const int32_t contact = StoreContactRecord(1, "Acme");
  StoreRecord(2, {{"RECORD_NO", "1"}, {"CITY2", "Boston"}, {"IS2OPEN", "\xFB"}});
  SetCounts(contact, 0, 0, 0);
  auto onScreenOne = [] { EXPECT_EQ(CurrentScreen, 1); };
  // The two commands add to files 3 and 7 without leaving screen 1, which the check after each one
  // confirms.
  Run(Script{Command(21)} + Type("Call:") + Key(key::Enter) + Key(key::Esc) + Type("03141995") +
      Key(key::F10) + Type("Ring") + Key(key::F10) + Check(onScreenOne) + Command(20) +
      Type("Call:") + Key(key::Enter) + Type("Made") + Key(key::Enter) + Type("Talked") +
      Key(key::F10) + Check(onScreenOne) + Check([] {
        EXPECT_EQ(FieldText(1, "OPEN3COUNT"), "    1");
        EXPECT_EQ(FieldText(1, "OPEN7COUNT"), "    1");
        EXPECT_EQ(Values(7, "RSLT"), std::vector<std::string>{"Made   "});
      }) +
      kConsistent + Command(102) + Key(key::Del) + Check([] {
        EXPECT_TRUE(Shows("DELETE ALL DATA FROM SCREEN #2 FOR THIS CONTACT {Y/Esc} ?"));
      }) +
      Key('Y') + Command(107) + Key(key::Del) + Check([] {
        EXPECT_TRUE(Shows("DELETE the HIGHLIGHTED (only) Activity from this screen {Y/Esc} ?"));
      }) +
      Key('Y') + Check([] {
        // Screen 2 loses its whole record, screen 7 only the highlighted item. A deleted history
        // item is simply gone, unlike a deleted call, and the scheduled item is not touched by
        // either question.
        EXPECT_TRUE(Values(2, "RECORD_NO").empty());
        EXPECT_TRUE(Values(7, "RECORD_NO").empty());
        EXPECT_EQ(FieldText(1, "OPEN7COUNT"), "    0");
        EXPECT_EQ(Values(3, "RECORD_NO"), std::vector{Number(1)}) << "the scheduled item stays";
      }) +
      kConsistent);
}

}  // namespace
}  // namespace qv::testing
