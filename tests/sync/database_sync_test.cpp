// The two-way sync of the database's files with a real Radicale: contacts
// as cards, scheduled and history items as events and to-dos; first runs,
// changes on each side and on both, deletions, items from other calendars,
// and a server that stops in the middle of a run.
#include "sync/database_store.h"

#include <cstdlib>
#include <ctime>
#include <set>

#include "dav_fixture.h"
#include "exchange/contact_vcard.h"
#include "local_database.h"
#include "platform/clock.h"
#include "sync/item_merge.h"
#include "sync/two_way_sync.h"
#include "sync/urls.h"
#include "tests/exchange/run_tool.h"

namespace qv::testing {
namespace {

using sync::CollectionKind;

// The line break is part of the search, so TITLE:Chair is not found in TITLE:Chairman. Both
// endings are tried because the server may hand the text back with either.
bool Has(const std::string& text, const std::string& line) {
  return text.find(line + "\r\n") != std::string::npos ||
         text.find(line + "\n") != std::string::npos;
}

// For text of blanks alone the search gives npos, and npos + 1 wraps to 0, so the result is empty.
std::string Trimmed(const std::string& text) {
  return std::string(text.substr(0, text.find_last_not_of(' ') + 1));
}

// Sets a local database and the server's two collections side by side. Sync runs one collection to
// its end, the Server helpers play another device working directly on the server, and Held reads
// back what the server has now. Most tests finish with one more Sync that must count nothing,
// which shows that both sides agree and that the run before left no work behind.
class DatabaseSync : public DavFixture {
 protected:
  void SetUp() override {
    DavFixture::SetUp();
    // A skip or a fatal failure in the base SetUp returns from that function only, so this one has
    // to look for itself before it uses the server.
    if (IsSkipped() || HasFatalFailure()) return;
    // Times from the server in UTC are kept in local time: one zone for all.
    setenv("TZ", "UTC", 1);
    // The C library takes the new TZ into use with this call.
    tzset();
    platform::UseVirtualClock(2024, 3, 1, 8, 0, 0);
    db_ = std::make_unique<LocalDatabase>(scratch_ / "data");
    ASSERT_TRUE(db_->Opened()) << db_->Problem();
    for (CollectionKind kind : {CollectionKind::AddressBook, CollectionKind::Calendar}) {
      auto inspected = sync::InspectCollection(
          *dav_, kind == CollectionKind::AddressBook ? BookUrl() : CalendarUrl());
      // The conditional yields the member itself, so the assignment fills either book_ or
      // calendar_.
      ASSERT_TRUE(inspected) << inspected.failure().message;
      (kind == CollectionKind::AddressBook ? book_ : calendar_) = inspected.value();
    }
  }
  // Lets the database go while its folder still exists; scratch_ is destroyed later, together with
  // the fixture.
  void TearDown() override { db_.reset(); }

  sync::SyncSummary Sync(const sync::DavCollection& collection) {
    // The store lives for one run, as it would in a newly started program. The next run has to
    // find what it needs in the files, not in this object.
    sync::DatabaseStore store;
    return CompleteRun(*dav_, store, collection);
  }
  static std::string Notes(const sync::SyncSummary& summary) { return Lines(summary.notes); }

  // Asks the server anew at each call and returns its items by UID, so a result kept in a variable
  // shows the state at that moment.
  std::map<std::string, sync::RemoteObject> Held(const sync::DavCollection& collection) {
    return ServerItems(collection.url, collection.kind);
  }
  std::set<std::string> ServerUids(const sync::DavCollection& collection) {
    std::set<std::string> uids;
    for (const auto& [uid, object] : Held(collection)) uids.insert(uid);
    return uids;
  }
  std::set<std::string> LocalUids() {
    std::set<std::string> uids;
    for (const auto& [uid, stored] : db_->Contacts()) uids.insert(uid);
    return uids;
  }
  // The server's item of that UID rewritten by `change` (its text, LF or
  // CR LF lines as the server gave them).
  template <typename Change>
  void ServerEdit(const sync::DavCollection& collection, const std::string& uid, Change change) {
    const sync::RemoteObject object = Held(collection).at(uid);
    std::string text = object.data;
    change(text);
    // The etag just read goes along, which ties the change to that version of the item.
    auto put = dav_->Put(object.url, collection.kind, text, object.etag);
    ASSERT_TRUE(put) << put.failure().message;
  }
  // A line added before the end of the card or item.
  static auto AddLine(const std::string& line) {
    // The last END:V of a card is END:VCARD. In a calendar item it would be END:VCALENDAR, outside
    // the event, so lines for an event go in through ReplaceLine.
    return [line](std::string& text) { text.insert(text.rfind("END:V"), line + "\r\n"); };
  }
  static auto ReplaceLine(const std::string& from, const std::string& to) {
    return [from, to](std::string& text) {
      const std::size_t at = text.find(from);
      // Without a match the position is npos, and replace would throw.
      ASSERT_NE(at, std::string::npos) << from << " in " << text;
      text.replace(at, from.size(), to);
    };
  }
  void ServerDelete(const sync::DavCollection& collection, const std::string& uid) {
    const sync::RemoteObject object = Held(collection).at(uid);
    ASSERT_TRUE(dav_->Delete(object.url, object.etag));
  }
  void ServerPut(const sync::DavCollection& collection, const std::string& name,
                 const std::string& text) {
    // The empty etag stands for an item that is new, with no earlier version to name.
    auto put = dav_->Put(collection.url + name, collection.kind, text, "");
    ASSERT_TRUE(put) << put.failure().message;
  }
  std::string Field(const std::string& uid, std::string Contact::*member) {
    // The caller picks the field with a member pointer, such as &Contact::title.
    return db_->Contact(uid).contact.*member;
  }

  ScratchDirectory scratch_;
  std::unique_ptr<LocalDatabase> db_;
  sync::DavCollection book_, calendar_;
};

// The extra lines go in before END:VCARD and are given without their line breaks, which are added
// here.
std::string PersonCard(const std::string& uid, const std::string& first, const std::string& last,
                       const std::vector<std::string>& lines = {}) {
  std::string card = "BEGIN:VCARD\r\nVERSION:4.0\r\nUID:" + uid + "\r\nFN:" + first + " " + last +
                     "\r\nN:" + last + ";" + first + ";;;\r\n";
  for (const std::string& line : lines) card += line + "\r\n";
  return card + "END:VCARD\r\n";
}

TEST_F(DatabaseSync, FirstSyncBothWaysMatchesByUidAndLeavesTheServerWhatTheFilesCannotHold) {
  const std::string ada = db_->AddContact("Ada", "Lovelace", "Engines");
  const std::string bea = db_->AddContact("Bea", "Stone");
  ServerPut(
      book_, "from-phone.vcf",
      PersonCard(bea, "Bea", "Stone", {"TEL;TYPE=cell:+1 555 0101", "EMAIL:bea@home.example"}));
  ServerPut(book_, "cy.vcf", PersonCard("cy-1", "Cy", "Twombly", {"TITLE:Painter"}));

  const sync::SyncSummary first = Sync(book_);
  sync::SyncCounts expected;
  // One contact for each count: Cy is on the server alone, Ada here alone, and Bea on both sides
  // under one UID.
  expected.receivedNew = expected.sentNew = expected.merged = 1;
  EXPECT_EQ(first.collections[0].counts, expected) << Notes(first);
  EXPECT_EQ(first.notes.size(), 0u) << "a property only one side has is no conflict\n"
                                    << Notes(first);
  const std::set<std::string> all{ada, bea, "cy-1"};
  EXPECT_EQ(ServerUids(book_), all);
  EXPECT_EQ(LocalUids(), all);
  EXPECT_EQ(Field("cy-1", &Contact::title), "Painter") << "the card's own UID is kept";
  EXPECT_EQ(Field(bea, &Contact::mobile), "+1 555 0101");
  const std::vector<KeptAddress> emails = KeptAddressesOf(db_->Contact(bea).contact, "EMAIL");
  ASSERT_EQ(emails.size(), 1u) << "the files keep what has no field of its own";
  EXPECT_EQ(emails[0].value, "bea@home.example");
  const auto server = Held(book_);
  // Bea's card keeps the file name the phone gave it; a second card for her would have come under
  // another name.
  EXPECT_TRUE(server.at(bea).url.ends_with("/from-phone.vcf")) << "matched, not doubled";
  EXPECT_TRUE(Has(server.at(bea).data, "EMAIL:bea@home.example"));
  EXPECT_TRUE(Has(server.at(ada).data, "ORG:Engines"));
  EXPECT_EQ(Sync(book_).collections[0].counts, sync::SyncCounts{}) << "nothing left to do";

  // A change here goes onto the server's card: what the files have no field
  // for stays there.
  db_->Edit(bea, contact::TITLE, "Engineer");
  // Counts start at zero, so comparing the whole struct also proves that nothing was received,
  // merged or in conflict.
  sync::SyncCounts sent;
  sent.sentChanged = 1;
  EXPECT_EQ(Sync(book_).collections[0].counts, sent);
  const std::string after = Held(book_).at(bea).data;
  EXPECT_TRUE(Has(after, "TITLE:Engineer")) << after;
  EXPECT_TRUE(Has(after, "EMAIL:bea@home.example")) << after;
  EXPECT_EQ(Sync(book_).collections[0].counts, sync::SyncCounts{});
}

// The same contact on both sides before the first sync, the server's card
// in a phone's spelling (TEL without VALUE=text, no marital status): linked
// as it is, with nothing written on either side and no phone twice; later
// changes on either side go across as usual.
TEST_F(DatabaseSync, FirstSyncOfTheSameContactInAPhonesSpellingWritesNothing) {
  const std::string ada = db_->AddContact("Ada", "Lovelace", "Engines");
  db_->Edit(ada, contact::PHONE1, "+1 555 0100");
  ServerPut(book_, "ada.vcf",
            "BEGIN:VCARD\r\nVERSION:4.0\r\nPRODID:-//a phone//EN\r\nUID:" + ada +
                "\r\nFN:Ada Lovelace\r\nN:Lovelace;Ada;;;\r\nORG:Engines\r\n"
                "TEL;TYPE=work:+1 555 0100\r\nEND:VCARD\r\n");
  const sync::RemoteObject before = Held(book_).at(ada);
  const auto phones = [](const std::string& card) {
    int count = 0;
    // The line break in front lets only lines that begin with TEL count.
    for (std::size_t at = card.find("\nTEL"); at != std::string::npos;
         at = card.find("\nTEL", at + 1))
      ++count;
    return count;
  };
  const auto phonesHere = [&] {
    // Counted in the card made from the contact here, so a number kept a second time beside the
    // phone field would show up as a second TEL line.
    return phones(ContactToVcard(db_->Contact(ada).contact, VcardVersion::V4));
  };

  const sync::SyncSummary first = Sync(book_);
  EXPECT_EQ(first.collections[0].counts, sync::SyncCounts{}) << Notes(first);
  // An unchanged etag shows that the card was not even rewritten with the same content.
  EXPECT_EQ(Held(book_).at(ada).etag, before.etag) << Held(book_).at(ada).data;
  EXPECT_EQ(phonesHere(), 1);

  ServerEdit(book_, ada, AddLine("TITLE:Countess"));
  sync::SyncCounts received;
  received.receivedChanged = 1;
  EXPECT_EQ(Sync(book_).collections[0].counts, received);
  EXPECT_EQ(Field(ada, &Contact::title), "Countess");
  EXPECT_EQ(phonesHere(), 1);

  // The title received a moment ago is replaced here, so one property has now changed on each side
  // in turn, with a run in between, and that is no conflict.
  db_->Edit(ada, contact::TITLE, "Analyst");
  sync::SyncCounts sent;
  sent.sentChanged = 1;
  EXPECT_EQ(Sync(book_).collections[0].counts, sent);
  const std::string after = Held(book_).at(ada).data;
  EXPECT_TRUE(Has(after, "TITLE:Analyst")) << after;
  EXPECT_EQ(phones(after), 1) << after;
  EXPECT_EQ(Sync(book_).collections[0].counts, sync::SyncCounts{});
}

TEST_F(DatabaseSync, ChangesOnEachSideAndOnBothMergedOrKeptBoth) {
  const std::string here = db_->AddContact("Ada", "Lovelace");
  const std::string there = db_->AddContact("Cy", "Twombly");
  const std::string merged = db_->AddContact("Bea", "Stone");
  const std::string overlap = db_->AddContact("Dan", "Dare");
  // This run makes both sides equal. Each edit below is then a change since the last run, on one
  // side or on both.
  Sync(book_);
  db_->Edit(here, contact::TITLE, "Countess");
  ServerEdit(book_, there, AddLine("TITLE:Painter"));
  db_->Edit(merged, contact::TITLE, "Engineer");
  ServerEdit(book_, merged, AddLine("ORG:Stone & Sons"));
  // The one contact whose same property changes on both sides; for Bea above, the two changes are
  // to different properties.
  db_->Edit(overlap, contact::TITLE, "Chair");
  ServerEdit(book_, overlap, AddLine("TITLE:Director"));

  const sync::SyncSummary summary = Sync(book_);
  sync::SyncCounts expected;
  expected.receivedChanged = expected.sentChanged = 1;
  // Bea and Dan are both merged, but only Dan's title adds a conflict.
  expected.merged = 2;
  expected.conflicts = 1;
  EXPECT_EQ(summary.collections[0].counts, expected) << Notes(summary);
  EXPECT_EQ(Field(here, &Contact::title), "Countess");
  EXPECT_EQ(Field(there, &Contact::title), "Painter");
  EXPECT_EQ(Field(merged, &Contact::title), "Engineer");
  EXPECT_EQ(Field(merged, &Contact::company), "Stone & Sons");
  // Overlap: this side's value stays in the field, the server's in the notes.
  EXPECT_EQ(Field(overlap, &Contact::title), "Chair");
  EXPECT_EQ(Field(overlap, &Contact::notes), "Sync conflict, the server had: TITLE: Director");
  const auto server = Held(book_);
  EXPECT_TRUE(Has(server.at(here).data, "TITLE:Countess"));
  EXPECT_TRUE(Has(server.at(merged).data, "TITLE:Engineer"));
  EXPECT_TRUE(Has(server.at(merged).data, "ORG:Stone & Sons"));
  EXPECT_TRUE(Has(server.at(overlap).data, "TITLE:Chair"));
  // The comma is escaped in the card, while the field here holds it plain.
  EXPECT_TRUE(Has(server.at(overlap).data, "NOTE:Sync conflict\\, the server had: TITLE: Director"))
      << server.at(overlap).data;
  ASSERT_EQ(summary.notes.size(), 1u) << Notes(summary);
  EXPECT_NE(summary.notes[0].find("Dan Dare: TITLE was changed here and on the server"),
            std::string::npos)
      << summary.notes[0];
  // The conflict is settled in one run: the note is now on both sides and is not added again.
  EXPECT_EQ(Sync(book_).collections[0].counts, sync::SyncCounts{});
}

TEST_F(DatabaseSync, DeletionsGoBothWaysButWhatChangedOrHasItemsIsKept) {
  const std::string goneHere = db_->AddContact("Gone", "Here");
  const std::string goneThere = db_->AddContact("Gone", "There");
  const std::string changedThere = db_->AddContact("Changed", "There");
  const std::string changedHere = db_->AddContact("Changed", "Here");
  const std::string withItems = db_->AddContact("With", "Items");
  // The scheduled call is what keeps this contact when its card is deleted on the server.
  db_->AddItem(withItems, FileId::Schedule, "Call:   ", "03052024", 10, 0, "Offer");
  Sync(book_);
  db_->Delete(goneHere);
  // Deleted here but changed on the server: the change wins and the contact comes back. The pair
  // for changedHere is the same with the sides swapped.
  db_->Delete(changedThere);
  ServerEdit(book_, changedThere, AddLine("TITLE:Back again"));
  ServerDelete(book_, goneThere);
  db_->Edit(changedHere, contact::TITLE, "Still wanted");
  ServerDelete(book_, changedHere);
  ServerDelete(book_, withItems);

  const sync::SyncSummary summary = Sync(book_);
  // Only the two contacts deleted on one side and untouched on the other are gone, and they are
  // gone from both.
  const std::set<std::string> kept{changedThere, changedHere, withItems};
  EXPECT_EQ(ServerUids(book_), kept);
  EXPECT_EQ(LocalUids(), kept);
  EXPECT_EQ(Field(changedThere, &Contact::title), "Back again");
  EXPECT_TRUE(Has(Held(book_).at(changedHere).data, "TITLE:Still wanted"));
  EXPECT_EQ(db_->Contact(withItems).scheduled.size(), 1u);
  const std::string notes = Notes(summary);
  EXPECT_NE(notes.find("With Items: deleted on the server, but it has scheduled or history items "
                       "here, so it goes back to the server"),
            std::string::npos)
      << notes;
  // Three contacts outlived a deletion, and the run leaves three notes.
  EXPECT_EQ(summary.notes.size(), 3u) << notes;
  EXPECT_EQ(Sync(book_).collections[0].counts, sync::SyncCounts{});
}

// The component has to bring its own closing line break, since END:VCALENDAR follows directly.
std::string Calendar(const std::string& component) {
  return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//a phone//EN\r\n" + component +
         "END:VCALENDAR\r\n";
}

TEST_F(DatabaseSync, ItemsGoBothWaysAndItemsFromElsewhereFindTheirContact) {
  const std::string ada = db_->AddContact("Ada", "Lovelace", "Engines");
  const std::string call =
      db_->AddItem(ada, FileId::Schedule, "Call:   ", "03052024", 10, 30, "Send the offer");
  const std::string report =
      db_->AddItem(ada, FileId::Schedule, "ToDo:   ", "03062024", 17, 0, "Write the report");
  const std::string met =
      db_->AddItem(ada, FileId::History, "Meeting:", "02012024", 9, 0, "Kick-off", "Held   ");
  Sync(calendar_);
  auto server = Held(calendar_);
  ASSERT_EQ(server.size(), 3u);
  // The summary is put together from the kind of item, its description and the contact's name and
  // company, with the comma escaped.
  EXPECT_TRUE(Has(server.at(call).data, "SUMMARY:Call: Send the offer - Ada Lovelace\\, Engines"))
      << server.at(call).data;
  // The contact's UID travels in the ALTREP parameter, so an item can be tied to its contact by
  // more than the name.
  EXPECT_NE(server.at(call).data.find("CONTACT;ALTREP=\"" + ada + "\""), std::string::npos);
  EXPECT_TRUE(Has(server.at(met).data, "DESCRIPTION:Kick-off\\nOutcome: Held"));

  // A phone: a to-do done, an event for Ada by her name, two of its own at
  // one time that name nobody.
  ServerEdit(calendar_, report, ReplaceLine("STATUS:NEEDS-ACTION", "STATUS:COMPLETED"));
  // This event has no ALTREP, so the name and company in CONTACT are all there is to find Ada by.
  ServerPut(calendar_, "lunch.ics",
            Calendar("BEGIN:VEVENT\r\nUID:lunch-1\r\nDTSTAMP:20240301T000000Z\r\n"
                     "DTSTART:20240307T120000Z\r\nSUMMARY:Lunch\r\n"
                     "CONTACT:Ada Lovelace\\, Engines\r\nEND:VEVENT\r\n"));
  for (const char* uid : {"dentist-1", "dentist-2"})
    ServerPut(calendar_, std::string(uid) + ".ics",
              Calendar("BEGIN:VEVENT\r\nUID:" + std::string(uid) +
                       "\r\nDTSTAMP:20240301T000000Z\r\nDTSTART:20240310T090000Z\r\n"
                       "SUMMARY:Dentist\r\nEND:VEVENT\r\n"));
  const sync::SyncSummary summary = Sync(calendar_);
  // The lunch and the two dentist events are new; the report is the one that changed.
  EXPECT_EQ(summary.collections[0].counts.receivedNew, 3) << Notes(summary);
  EXPECT_EQ(summary.collections[0].counts.receivedChanged, 1) << Notes(summary);
  const auto items = db_->Items();
  // Three made here and three received. The finished report has moved to the history and is not
  // there twice.
  ASSERT_EQ(items.size(), 6u);
  EXPECT_EQ(items.at(report).item.file, 7) << "done on the phone: in the history, same UID";
  EXPECT_EQ(Trimmed(items.at(report).item.outcome), "Done");
  EXPECT_EQ(items.at("lunch-1").contactUid, ada);
  EXPECT_EQ(items.at("lunch-1").item.description, "Lunch");
  // 120000Z stays 12 because SetUp made UTC the local zone.
  EXPECT_EQ(items.at("lunch-1").item.hour, "12");
  // The two events that name nobody share one contact whose company is Calendar.
  const std::string calendarContact = items.at("dentist-1").contactUid;
  EXPECT_EQ(db_->Contact(calendarContact).contact.company, "Calendar");
  EXPECT_EQ(items.at("dentist-2").contactUid, calendarContact);
  // Compared as a set because either of the two may be the one that moved. Both start at 9:00, and
  // the second goes to 9:01.
  const std::set<std::string> minutes{items.at("dentist-1").item.minutes,
                                      items.at("dentist-2").item.minutes};
  EXPECT_EQ(minutes, (std::set<std::string>{"0", "1"})) << "the second is kept a minute later";
  EXPECT_NE(Notes(summary).find("Dentist: kept at 9:01"), std::string::npos) << Notes(summary);
  EXPECT_EQ(Sync(calendar_).collections[0].counts, sync::SyncCounts{});

  // A change here goes onto the server's version: the repeat and the alarm
  // set on the phone, which the files cannot hold, stay.
  ServerEdit(calendar_, "dentist-1",
             ReplaceLine("END:VEVENT",
                         "RRULE:FREQ=MONTHLY\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\n"
                         "TRIGGER:-PT30M\r\nDESCRIPTION:Dentist\r\nEND:VALARM\r\n"
                         "END:VEVENT"));
  // The phone's version is taken in first, so the edit that follows is a change on this side
  // alone.
  Sync(calendar_);
  db_->EditItem("dentist-1", "Dentist, bring the card");
  Sync(calendar_);
  const std::string dentist = Held(calendar_).at("dentist-1").data;
  // The summary is now written in this side's form, with the kind of item in front and the
  // contact's company at the end, because the files had no name for that contact.
  EXPECT_NE(dentist.find("SUMMARY:Meeting: Dentist\\, bring the card - Calendar"),
            std::string::npos)
      << dentist;
  EXPECT_TRUE(Has(dentist, "RRULE:FREQ=MONTHLY")) << dentist;
  EXPECT_TRUE(Has(dentist, "TRIGGER:-PT30M")) << dentist;
  EXPECT_EQ(Sync(calendar_).collections[0].counts, sync::SyncCounts{});

  // The contact made for them goes to the address book with the next sync.
  EXPECT_EQ(Sync(book_).collections[0].counts.sentNew, 2);
}

// The server stops while the run sends this side's changes: the run names
// the failure, keeps what it did, and once the server is back the next run
// completes.
TEST_F(DatabaseSync, AServerStoppedMidRun) {
  std::vector<std::string> uids;
  for (const char* name : {"Ann", "Bob", "Cid", "Dee"}) uids.push_back(db_->AddContact(name, "X"));
  Sync(book_);
  for (const std::string& uid : uids) db_->Edit(uid, contact::TITLE, "Changed");
  // A card to receive in the same run that is to be cut off while sending.
  ServerPut(book_, "eve.vcf", PersonCard("eve-1", "Eve", "Y"));
  int sent = 0;
  const sync::ProgressHook stopWhileSending = [&](const sync::SyncProgress& progress) {
    // The counter lets the server stop at the first sending step only. Eve's card must already be
    // stored here by then, so the run has to receive before it sends.
    if (progress.step == "sending" && sent++ == 0) Server().Stop();
  };
  sync::SyncSummary cut;
  {
    sync::DatabaseStore store;
    // Called directly, so that the hook can be passed in and the failed run is seen as it is, with
    // its summary filled in as far as it got.
    EXPECT_FALSE(sync::SyncCollection(*dav_, store, book_, stopWhileSending, cut));
  }
  ASSERT_FALSE(cut.failures.empty());
  EXPECT_NE(cut.failures[0].find("cannot connect"), std::string::npos) << cut.failures[0];
  EXPECT_EQ(LocalUids().count("eve-1"), 1u) << "what came before the stop is kept";
  std::string problem;
  ASSERT_TRUE(Server().Start(problem)) << problem;
  // All four changes are still waiting: none was marked as sent in the run that was cut off.
  EXPECT_EQ(Sync(book_).collections[0].counts.sentChanged, 4);
  for (const std::string& uid : uids) EXPECT_TRUE(Has(Held(book_).at(uid).data, "TITLE:Changed"));
  // The four from here and Eve, none of them doubled by the second run.
  EXPECT_EQ(LocalUids().size(), 5u);
}

}  // namespace
}  // namespace qv::testing
