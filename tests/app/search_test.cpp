/*
 * Searches a generated set of contacts with scripted keys and checks which record becomes current.
 * The expected records are read from the index files first, so the tests do not depend on
 * particular generated names. Feed must then queue the keys before SearchByKey, GoToRecord or a
 * screen command runs, because the steps, checks included, run inside that call. The tests share
 * the program's global state: the file buffers and positions, SearchKeyNo, CurrentScreen and the
 * script. The last group makes an index and its records disagree and checks where GoToRecord ends
 * up.
 */
#include "app/record_state.h"
#include "app/search.h"

#include <gtest/gtest.h>

#include <map>

#include "app/navigation.h"
#include "app/trace_back.h"
#include "browsing_fixture.h"
#include "console/keyboard.h"
#include "lists/record_list.h"
#include "records/kept_properties.h"
#include "tests/app/record_fixture.h"
#include "util/dates.h"
#include "tests/records/test_files.h"
#include "app/screen_state.h"
#include "app/screen_commands.h"
#include "app/screen_switch.h"
#include "app/positioning.h"

namespace qv {
namespace {

using namespace qv::testing;

// A key text and the number of the data record it leads to, copied out so that it stays valid when
// the index moves on.
struct IndexEntry {
  std::string key;
  int32_t record;
};

// Supplies the expected results: index entries in key order, and company prefixes with a known
// number of matches.
class SearchTest : public BrowsingTest {
 protected:
  void SetUp() override { OpenGenerated(120); }

  // Every entry of an index in key order (moves that index only).
  std::vector<IndexEntry> Entries(int file, int key) {
    std::vector<IndexEntry> entries;
    // The handle is dereferenced unchecked, so the file must be open and have a key of this
    // number.
    IndexFile& index = *File(file).KeyHandle(key);
    char text[kKeyBufferSize];
    int32_t reference = 0;
    // Without the reset the walk would begin wherever an earlier search left the index.
    ResetIndexPosition(index);
    // LastOk is global and tells about the call just made, so it is tested directly after
    // NextIndexKey. The text buffer is reused, and the push copies it. Afterwards the index has
    // run off its end; a test that relies on its position must set it again.
    for (NextIndexKey(index, reference, text); LastOk; NextIndexKey(index, reference, text))
      entries.push_back({text, reference});
    return entries;
  }
  // Keeps the key order, so the first element is where a search for the prefix should land. The
  // comparison is exact in letter case, and an empty prefix matches every entry.
  static std::vector<IndexEntry> Beginning(const std::vector<IndexEntry>& entries,
                                           const std::string& prefix) {
    std::vector<IndexEntry> found;
    for (const IndexEntry& e : entries)
      if (e.key.compare(0, prefix.size(), prefix) == 0) found.push_back(e);
    return found;
  }
  static std::string Trimmed(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }
  // A company prefix that begins the key 1 of exactly `wanted` contacts.
  // Not the current contact's.
  std::string CompanyPrefixOf(std::size_t wanted, std::vector<IndexEntry>* matches) {
    // Tries two lengths per key, up to 30 characters and then 4: the long prefix tends to be
    // unique, the short one to be shared. The first with exactly the wanted number of matches is
    // taken.
    const std::vector<IndexEntry> entries = Entries(1, 1);
    for (const IndexEntry& e : entries) {
      // A search that did nothing would seem to succeed if its target were the contact already
      // current.
      if (e.record == File(1).currentRecordNo) continue;
      for (std::size_t length :
           {e.key.size() > 30 ? std::size_t{30} : e.key.size(), std::size_t{4}}) {
        const std::string prefix = Trimmed(e.key.substr(0, length));
        const std::vector<IndexEntry> found = Beginning(entries, prefix);
        // The second condition is not covered by the test above: a short prefix taken from this
        // entry may also begin an earlier key, which can be the current contact's.
        if (found.size() == wanted && found[0].record != File(1).currentRecordNo) {
          *matches = found;
          return prefix;
        }
      }
    }
    // No prefix fits, and matches is left as it was. The callers assert that the result is not
    // empty before they use matches[0].
    return "";
  }
  int32_t middleRecord_ = -1;
  // Notes the record in the middle row at the moment the step runs. It belongs after ListOpens(),
  // while the list is still up; the value is compared once the search has returned.
  Step ReadMiddleRow() {
    return Check([this] { middleRecord_ = ListRowRecord(CurrentRecordListView().middle); });
  }
};

std::vector<Step> Then(std::vector<Step> a, const std::vector<Step>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(SearchTest, ACompanyPrefixOfOneContactGoesStraightToIt) {
  std::vector<IndexEntry> matches;
  const std::string company = CompanyPrefixOf(1, &matches);
  ASSERT_FALSE(company.empty());
  bool offered = false;
  // The checks capture locals by reference, which holds because they run inside SearchByKey,
  // before this test returns.
  Feed(Then({Check([&] { offered = ScreenShows("Company") && ScreenShows("Last Name"); }),
             Key(key::Enter), Check([&] { EXPECT_TRUE(ScreenShows("Search key for Company:")); })},
            Then(Typed(company), {Key(key::Enter)})));
  SearchByKey();
  EXPECT_TRUE(offered) << "the key choice";
  EXPECT_EQ(File(1).currentRecordNo, matches[0].record);
  EXPECT_EQ(SearchKeyNo, 1);
  EXPECT_EQ(nextStep, script.size());
  // Key 1 stands on the contact found: the next contact follows it.
  const std::vector<IndexEntry> all = Entries(1, 1);
  // Entries has just run key 1 to its end. Going to the first record and then to the match places
  // the index anew, so that NextOrPrevious has a position to move from.
  FirstRecord();
  GoToRecord(matches[0].record);
  NextOrPrevious('N');
  // When the match holds the last key there is no next contact, and the loop compares nothing.
  for (std::size_t i = 0; i + 1 < all.size(); ++i)
    if (all[i].record == matches[0].record) {
      EXPECT_EQ(File(1).currentRecordNo, all[i + 1].record);
    }
}

TEST_F(SearchTest, TwoMatchesOpenTheListAtTheFirstAndEscReturnsToTheRecordBefore) {
  std::vector<IndexEntry> matches;
  const std::string company = CompanyPrefixOf(2, &matches);
  ASSERT_FALSE(company.empty());
  // Taken before the search, since the list moves to the matches and Esc has to undo that.
  const int32_t before = File(1).currentRecordNo;
  bool listed = false;
  Feed(Then(Then({Key(key::Enter)}, Typed(company)),
            {Key(key::Enter), ListOpens(), ReadMiddleRow(),
             Check([&] { listed = ScreenShows("List of Records") && ScreenShows("Company"); }),
             Key(key::Esc)}));
  SearchByKey();
  EXPECT_TRUE(listed);
  EXPECT_EQ(middleRecord_, matches[0].record);
  EXPECT_EQ(File(1).currentRecordNo, before);
  EXPECT_EQ(nextStep, script.size());
}

TEST_F(SearchTest, AnEmptyValueOpensTheListAtTheStartOfTheKey) {
  // By last name: the choice starts at Company, Down moves to Last Name.
  const std::vector<IndexEntry> byName = Entries(1, 3);
  // The first Enter takes the key and the second leaves its value empty. In the list Down moves
  // one row on from the first entry, so the last Enter picks byName[1].
  Feed({Key(key::Down), Key(key::Enter), Key(key::Enter), ListOpens(), ReadMiddleRow(),
        Key(key::Down), Key(key::Enter)});
  SearchByKey();
  EXPECT_EQ(SearchKeyNo, 3);
  EXPECT_EQ(middleRecord_, byName[0].record);
  EXPECT_EQ(File(1).currentRecordNo, byName[1].record) << "the one picked";
  // The next search offers Last Name first.
  Feed({Key(key::Enter), Key(key::Enter), ListOpens(), ReadMiddleRow(), Key(key::Esc)});
  SearchByKey();
  EXPECT_EQ(SearchKeyNo, 3);
  // The current contact is byName[1] by now, yet the list opens at byName[0]: an empty value means
  // the start of the key, not the present position.
  EXPECT_EQ(middleRecord_, byName[0].record);
}

TEST_F(SearchTest, AValueBeyondEveryKeyGivesTheNoticeAndTheListAtTheLastKey) {
  const std::vector<IndexEntry> all = Entries(1, 1);
  bool noticed = false;
  Feed(Then(Then({Key(key::Enter)}, Typed("zzz")),
            {Key(key::Enter),
             Check([&] { noticed = ScreenShows("Exact Match Not Found, Press any Key...zzz"); }),
             Key(' '), ListOpens(), ReadMiddleRow(), Key(key::Enter)}));
  // Forgets earlier tones, so that the beep found below comes from this search.
  platform::ClearToneHistory();
  SearchByKey();
  EXPECT_TRUE(noticed);
  EXPECT_TRUE(StepBeeped());
  // With no key at or after zzz the list falls back to the last entry, and Enter takes it.
  EXPECT_EQ(middleRecord_, all.back().record);
  EXPECT_EQ(File(1).currentRecordNo, all.back().record);
}

// A contact of its own for the searches below, with a kept e-mail address.
int32_t StoreGonzalez() {
  const int32_t record = StoreRecord(1, {{"RECORD_NO", "9001"},
                                         {"COMPANY", "Zeta Works"},
                                         {"LAST_NAME", "Gonzalez"},
                                         {"FIRST_NAME", "Ana"},
                                         {"PHONE2", "(555) 123-4"},
                                         {"IS1OPEN", "\xFB"}});
  // The address is kept under the contact number 9001, not under the record number that
  // StoreRecord returned.
  WriteKeptEntries(ApplicationFiles(), 9001,
                   {{'P', "EMAIL", "Ana.Gonzalez@Example.org", "EMAIL;TYPE=work"}});
  return record;
}

// The search by a key (offered first, as after a search by it): the key
// taken, the value typed, Enter, then `after`.
void SearchBy(int key, const std::string& value, const Script& after = {}) {
  // The choice opens on the key of SearchKeyNo, so the first Enter takes it without moving. The
  // steps in `after` also run inside SearchByKey; without them the search must finish by itself.
  SearchKeyNo = key;
  Feed(Then(Then({Key(key::Enter)}, Typed(value)), Then({Key(key::Enter)}, after)));
  SearchByKey();
}

TEST_F(SearchTest, LetterCaseAndAccentsMakeNoDifference) {
  const int32_t gonzalez = StoreGonzalez();
  // "Gön" in the code page: o with two dots is 94h.
  for (const char* typed : {"gon", "GON", "G\x94n", "gONZ"}) {
    SCOPED_TRACE(typed);
    // Leaves the contact found in the round before, or a search that failed would still show the
    // right record.
    FirstRecord();
    SearchBy(3, typed);
    EXPECT_EQ(File(1).currentRecordNo, gonzalez);
    EXPECT_EQ(nextStep, script.size());
  }
  // In the list of records the typed search does the same: from the start
  // of the last names, "gonz" stands on Gonzalez.
  FirstRecord();
  // An empty value opens the list at the first last name, and the letters are then typed into the
  // list itself.
  SearchBy(3, "", Then(Then({ListOpens()}, Typed("gonz")), {ReadMiddleRow(), Key(key::Enter)}));
  EXPECT_EQ(middleRecord_, gonzalez);
  EXPECT_EQ(File(1).currentRecordNo, gonzalez);
}

TEST_F(SearchTest, TelephonesAreFoundByTheirDigitsAndContactsByAnyEMailAddress) {
  const int32_t gonzalez = StoreGonzalez();
  bool offered = false;
  SearchKeyNo = 24;
  // Fourteen keys leave the box 17 columns: the anniversary's name fits.
  Feed({Check([&] {
          offered =
              ScreenShows("Telephone/Fax") && ScreenShows("E-mail") && ScreenShows("Anniversary");
        }),
        Key(key::Esc)});
  SearchByKey();
  EXPECT_TRUE(offered);
  // The stored number is "(555) 123-4"; without its punctuation it is 5551234, the value typed.
  SearchBy(24, "5551234");
  EXPECT_EQ(File(1).currentRecordNo, gonzalez) << "its second telephone, by its digits";
  FirstRecord();
  SearchBy(kEmailSearchKey, "ANA.G");
  EXPECT_EQ(File(1).currentRecordNo, gonzalez);
  EXPECT_EQ(SearchKeyNo, kEmailSearchKey);
  // An empty value lists the addresses; the one picked leads to its contact.
  FirstRecord();
  SearchBy(kEmailSearchKey, "", {ListOpens(), Key(key::Enter)});
  EXPECT_EQ(File(1).currentRecordNo, gonzalez) << "the only address kept";
  EXPECT_EQ(nextStep, script.size());
}

TEST_F(SearchTest, EscInTheKeyChoiceOrTheValueChangesNothing) {
  const int32_t before = File(1).currentRecordNo;
  Feed({Key(key::Esc)});
  SearchByKey();
  // Here the key is taken and a letter typed before Esc, so the second search is given up at the
  // value and not at the choice.
  Feed({Key(key::Enter), Key('A'), Key(key::Esc)});
  SearchByKey();
  EXPECT_EQ(File(1).currentRecordNo, before);
  EXPECT_EQ(nextStep, script.size());
}

TEST_F(SearchTest, ADateOnScreenThreeFindsAnItemOfAnyContactAndMakesItsContactCurrent) {
  const long start = ContactNumber();
  // An item of another contact, and the items of its date in key 2 order.
  std::string stored;
  long owner = 0;
  DataFile& items = *File(3).DataHandle();
  // Looks for the first item whose contact is not the current one; owner stays 0 until it is
  // found.
  for (int32_t record = 1; record < RecordCount(items) && owner == 0; ++record) {
    ReadRecord(items, record, File(3).Buffer());
    const long contact = std::atol(FieldText(3, "RECORD_NO").c_str());
    if (contact != start) {
      owner = contact;
      stored = FieldText(3, "WHDY");
    }
  }
  ASSERT_NE(owner, 0);
  // The date is stored as month, day and year, while key 2 sorts by DateSortKey, so the stored
  // text must be converted before it can serve as a prefix.
  const std::vector<IndexEntry> sameDay = Beginning(Entries(3, 2), DateSortKey(stored));
  ASSERT_FALSE(sameDay.empty());
  // The search lands on the first item of that day in key order, which may belong to yet another
  // contact than owner. Its record is read again to learn whose it is.
  ReadRecord(items, sameDay[0].record, File(3).Buffer());
  const long expectedOwner = std::atol(FieldText(3, "RECORD_NO").c_str());
  CurrentScreen = 3;
  ShowScreen(' ');
  // On this screen the script begins with the date: there is no key to choose first.
  std::vector<Step> steps = Then(Typed(stored), {Key(key::Enter)});
  if (sameDay.size() > 1) steps = Then(steps, {ListOpens(), ReadMiddleRow(), Key(key::Enter)});
  Feed(steps);
  SearchByKey();
  EXPECT_EQ(nextStep, script.size());
  if (sameDay.size() > 1) {
    EXPECT_EQ(middleRecord_, sameDay[0].record);
  }
  EXPECT_EQ(File(3).currentRecordNo, sameDay[0].record);
  EXPECT_TRUE(File(3).recordPresent);
  EXPECT_EQ(ContactNumber(), expectedOwner) << "the item's contact is current";
  EXPECT_TRUE(BelongsToContact(File(3)));
  const std::vector<int32_t> ofContact = ItemsOf(3, expectedOwner);
  for (std::size_t i = 0; i < ofContact.size(); ++i)
    if (ofContact[i] == sameDay[0].record) {
      // The row counts from 1 and stops at 15: the third item stands in row 3, and a twentieth
      // would give min(20, 15) = 15.
      EXPECT_EQ(File(3).currentRow, std::min<int>(static_cast<int>(i) + 1, 15));
    }
}

TEST_F(SearchTest, TheSearchCommandsSwitchScreenAndKeepTheContactLeftInMrec) {
  std::vector<IndexEntry> matches;
  const std::string company = CompanyPrefixOf(1, &matches);
  const long before = ContactNumber();
  CurrentScreen = 3;
  Feed(Then(Then({Key(key::Enter)}, Typed(company)), {Key(key::Enter)}));
  RunScreenCommand(ScreenCommand::SearchContacts);
  EXPECT_EQ(CurrentScreen, 1);
  EXPECT_EQ(File(1).currentRecordNo, matches[0].record);
  // MREC holds the number of the contact that was left, and PreviousContact below goes back to it.
  EXPECT_EQ(std::atol(FieldText(1, "MREC").c_str()), before);
  RunScreenCommand(ScreenCommand::PreviousContact);
  EXPECT_EQ(ContactNumber(), before);
}

class TraceBackTest : public SearchTest {};

TEST_F(TraceBackTest, AnIndexThatDisagreesWithItsRecordGivesTheMismatchAndTheFirstRecord) {
  // Read before any damage, so the list shows what the index held while it agreed with the
  // records.
  const std::vector<IndexEntry> all = Entries(1, 1);
  const int32_t victim = all[5].record;
  const struct {
    const char* what;
    std::function<void()> damage;
  } cases[] = {
      {"deleted by another program", [&] { DeleteRecord(*File(1).DataHandle(), victim); }},
      {"changed under its key",
       [&] {
         // Writes the data record alone and leaves the index with the old key, which is the
         // disagreement wanted. Five bytes are replaced; the rest of the company stays.
         ReadRecord(*File(1).DataHandle(), victim, File(1).Buffer());
         std::memcpy(FindField(1, "COMPANY")->value, "Zzyzx", 5);
         WriteRecord(*File(1).DataHandle(), victim, File(1).Buffer());
       }},
      {"beyond the end of the file", [] {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.damage();
    // The last case damages nothing and asks for a record three past the record count instead.
    const int32_t target =
        std::string(c.what).find("beyond") == 0 ? RecordCount(*File(1).DataHandle()) + 3 : victim;
    bool noticed = false;
    Feed({Check([&] { noticed = ScreenShows(kIndexMismatchText); }), Key(' ')});
    platform::ClearToneHistory();
    CurrentScreen = 1;
    GoToRecord(target);
    EXPECT_TRUE(noticed);
    EXPECT_TRUE(ErrorBeeped());
    // The victim is the sixth entry, so the first record in key order is still there to fall back
    // on.
    EXPECT_EQ(File(1).currentRecordNo, all[0].record == victim ? all[1].record : all[0].record);
    EXPECT_TRUE(File(1).recordPresent);
  }
}

TEST_F(TraceBackTest, AHistoryItemWhoseContactIsGoneFailsItsTraceAndReturnsToScreenOne) {
  DataFile& history = *File(7).DataHandle();
  ASSERT_GT(RecordCount(history), 1);
  const int32_t orphan = 1;
  ReadRecord(history, orphan, File(7).Buffer());
  const long contact = std::atol(FieldText(7, "RECORD_NO").c_str());
  // The contact number key no longer knows the contact.
  char key[kKeyBufferSize];
  // The key is the contact number right-aligned in ten places: 57 becomes eight blanks and 57.
  std::snprintf(key, sizeof key, "%10ld", contact);
  // Asked for while the contact's number is still in the index, because RemoveKey needs the record
  // together with the key.
  int32_t reference = ContactRecord(contact);
  // Takes the contact out of key 2 alone. Its record and its entry in key 1 remain, so the trace
  // fails on the number and not on a missing record.
  RemoveKey(*File(1).KeyHandle(2), reference, key);
  ASSERT_TRUE(LastOk);
  const std::vector<IndexEntry> all = Entries(1, 1);
  bool noticed = false;
  Feed({Check([&] { noticed = ScreenShows(kTraceBackFailedText); }), Key(' ')});
  platform::ClearToneHistory();
  CurrentScreen = 7;
  ShowScreen(' ');
  GoToRecord(orphan);
  EXPECT_TRUE(noticed);
  EXPECT_TRUE(ErrorBeeped());
  // The history item is not shown: the program leaves screen 7 for screen 1 and the first contact
  // in key 1 order.
  EXPECT_EQ(CurrentScreen, 1);
  EXPECT_EQ(File(1).currentRecordNo, all[0].record);
  EXPECT_TRUE(File(1).recordPresent);
}

TEST_F(TraceBackTest, RecordNumberZeroGivesTheFirstRecordSilently) {
  const std::vector<IndexEntry> all = Entries(1, 1);
  // Moves on first, so that the return to the first record can be told from standing still.
  NextOrPrevious('N');
  platform::ClearToneHistory();
  GoToRecord(0);
  EXPECT_EQ(File(1).currentRecordNo, all[0].record);
  // Zero is treated as a request for the first record and not as a mismatch, so no tone may sound.
  EXPECT_TRUE(platform::ToneHistory().empty());
}

}  // namespace
}  // namespace qv
