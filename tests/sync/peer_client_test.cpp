// The client and another real client on one server: what one writes, the
// other reads.
#include <filesystem>
#include <fstream>

#include "dav_fixture.h"
#include "local_database.h"
#include "platform/clock.h"
#include "qvio_user.h"
#include "vdir_peer.h"

namespace qv::testing {
namespace {

using sync::CollectionKind;

// Runs other programs as the second client, each working on a local folder that meets the server
// only when it is synced.
class PeerClient : public DavFixture {
 protected:
  void SetUp() override {
    // Checked before the base SetUp, so nothing is prepared for a test that cannot run. The skip
    // in SetUp also keeps the test body from running.
    if (!VdirPeerInstalled()) GTEST_SKIP() << "vdirsyncer or khard is not installed";
    DavFixture::SetUp();
  }
};

TEST_F(PeerClient, CardsGoBothWaysThroughVdirsyncerAndKhard) {
  ASSERT_TRUE(dav_->Put(BookUrl() + "ada.vcf", CollectionKind::AddressBook,
                        "BEGIN:VCARD\r\nVERSION:4.0\r\nUID:ada-1\r\nFN:Ada Lovelace\r\n"
                        "N:Lovelace;Ada;;;\r\nEMAIL;TYPE=work:ada@engine.example\r\nEND:VCARD\r\n",
                        ""));
  VdirPeer peer(VdirPeer::Kind::AddressBook, BookUrl(), kRadicaleUser, kRadicalePassword);
  // khard reads the local folder, so the card has to be brought down before it can be listed.
  RunResult synced = peer.Sync();
  ASSERT_EQ(synced.exitCode, 0) << synced.output;
  // The file is called ada.vcf but the UID is ada-1, so finding ada-1 shows that the card's own
  // UID came through.
  RunResult listed = peer.Khard("list --parsable");
  EXPECT_NE(listed.output.find("ada-1\tAda Lovelace"), std::string::npos) << listed.output;
  RunResult email = peer.Khard("email --parsable");
  EXPECT_NE(email.output.find("ada@engine.example"), std::string::npos) << email.output;

  // The stream is a temporary that ends with this statement, so the file is closed before khard
  // opens it.
  std::ofstream(peer.Scratch("grace.yaml"))
      << "First name : Grace\nLast name : Hopper\nEmail :\n    work : grace@navy.example\n";
  RunResult made = peer.Khard("new -a book -i " + Quoted(peer.Scratch("grace.yaml")));
  ASSERT_EQ(made.exitCode, 0) << made.output;
  // khard has written the new card to the folder only; this second sync carries it to the server.
  synced = peer.Sync();
  ASSERT_EQ(synced.exitCode, 0) << synced.output;
  // An empty token stands for no earlier sync, so the server reports the whole collection: the
  // first card and the one khard made, two in all.
  auto delta = dav_->SyncCollection(BookUrl(), "");
  ASSERT_TRUE(delta) << delta.failure().message;
  ASSERT_EQ(delta.value().changed.size(), 2u);
  std::vector<std::string> urls;
  for (const sync::RemoteEntry& entry : delta.value().changed) urls.push_back(entry.url);
  auto fetched = dav_->Fetch(BookUrl(), CollectionKind::AddressBook, urls);
  ASSERT_TRUE(fetched) << fetched.failure().message;
  std::string all;
  // The new card's file name was not chosen here, so the cards are joined and searched as one text
  // instead of being picked by URL.
  for (const sync::RemoteObject& card : fetched.value().found) all += card.data;
  EXPECT_NE(all.find("grace@navy.example"), std::string::npos) << all;
}

// The calendar as a terminal user reads it: vdirsyncer brings the events
// and to-dos into a folder, calcurse imports them and lists them.
TEST_F(PeerClient, CalcurseShowsTheCalendarVdirsyncerBroughtDown) {
  // Asked here and not in SetUp, because the tests with khard can run without calcurse.
  if (!ProgramInstalled("calcurse")) GTEST_SKIP() << "calcurse is not installed";
  ASSERT_TRUE(dav_->Put(CalendarUrl() + "m1.ics", CollectionKind::Calendar,
                        Event("m1", "Meeting with Ada"), ""));
  ASSERT_TRUE(dav_->Put(CalendarUrl() + "t1.ics", CollectionKind::Calendar,
                        Todo("t1", "Send the offer"), ""));
  VdirPeer peer(VdirPeer::Kind::Calendar, CalendarUrl(), kRadicaleUser, kRadicalePassword);
  const RunResult synced = peer.Sync();
  ASSERT_EQ(synced.exitCode, 0) << synced.output;
  // TZ=UTC keeps the listed hours independent of the machine's time zone, and -D gives calcurse a
  // data directory of its own in the scratch folder.
  const std::string calcurse = "TZ=UTC calcurse -D " + Quoted(peer.Scratch("calcurse")) + " ";
  std::filesystem::create_directories(peer.Scratch("calcurse"));
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(peer.Folder())) {
    const RunResult imported = RunCommand(calcurse + "-q -i " + Quoted(entry.path().string()));
    EXPECT_EQ(imported.exitCode, 0) << imported.output;
    ++files;
  }
  // One file for the event and one for the to-do. Without the count an empty folder would pass the
  // loop unnoticed.
  EXPECT_EQ(files, 2);
  // Ten days from March 1 run through March 10, so the event on March 5 falls inside.
  const RunResult listed = RunCommand(calcurse + "-Q --from 03/01/2024 --days 10");
  EXPECT_NE(listed.output.find("03/05/24:\n - 10:00 -> 11:00\n\tMeeting with Ada"),
            std::string::npos)
      << listed.output;
  const RunResult todos = RunCommand(calcurse + "-t");
  EXPECT_NE(todos.output.find("Send the offer"), std::string::npos) << todos.output;
}

// The program's database and khard's folder of cards, each synced with the
// server by its own tool (qvio sync, vdirsyncer): what khard adds and
// changes reaches the database, what changes in the database reaches khard.
TEST_F(PeerClient, KhardAndTheProgramSeeEachOthersChanges) {
  platform::UseVirtualClock(2024, 3, 1, 8, 0, 0);
  ScratchDirectory scratch;
  const std::string data = scratch / "data";
  std::string ada, bea;
  {
    // The block closes the database before qvio, a program of its own, opens the same directory.
    LocalDatabase db(data);
    ASSERT_TRUE(db.Opened()) << db.Problem();
    ada = db.AddContact("Ada", "Lovelace", "Engines");
    bea = db.AddContact("Bea", "Stone");
  }
  QvioUser user;
  user.Configure(Server().Url("/"), kRadicalePassword,
                 "address-book = " + bookPath_ + "\ncalendar = " + calendarPath_ + "\n");
  // The first sync sends both contacts up; only then can the peer's sync below bring them to
  // khard.
  RunResult synced = user.Qvio(data, "sync");
  ASSERT_EQ(synced.exitCode, 0) << synced.output;
  VdirPeer peer(VdirPeer::Kind::AddressBook, BookUrl(), kRadicaleUser, kRadicalePassword);
  ASSERT_EQ(peer.Sync().exitCode, 0);
  const RunResult listed = peer.Khard("list --parsable");
  EXPECT_NE(listed.output.find("\tAda Lovelace\t"), std::string::npos) << listed.output;
  EXPECT_NE(listed.output.find("\tBea Stone\t"), std::string::npos) << listed.output;

  // khard adds a contact and changes one.
  std::ofstream(peer.Scratch("grace.yaml"))
      << "First name : Grace\nLast name : Hopper\nTitle : Rear Admiral\n";
  ASSERT_EQ(peer.Khard("new -a book -i " + Quoted(peer.Scratch("grace.yaml"))).exitCode, 0);
  const RunResult shown = peer.Khard("show --format yaml Bea");
  std::string yaml = shown.output;
  const std::size_t title = yaml.find("\nTitle:");
  // Needed before the insert: npos + 7 would wrap round to 6 and put the text in the wrong place.
  ASSERT_NE(title, std::string::npos) << yaml;
  // The line break and "Title:" are 7 characters, so the text lands right behind the colon and
  // gives "Title: Surveyor". Starting the search at a line break keeps it from matching inside
  // another line.
  yaml.insert(title + 7, " Surveyor");
  std::ofstream(peer.Scratch("bea.yaml")) << yaml;
  // The second argument is typed into khard as the answer to its question whether to save the
  // change.
  const RunResult edited =
      peer.Khard("edit -i " + Quoted(peer.Scratch("bea.yaml")) + " Bea", "y\n");
  ASSERT_EQ(edited.exitCode, 0) << edited.output;
  // The peer goes first, so that khard's two changes are on the server when qvio asks for them.
  ASSERT_EQ(peer.Sync().exitCode, 0);
  synced = user.Qvio(data, "sync");
  ASSERT_EQ(synced.exitCode, 0) << synced.output;
  // The new one is Grace and the changed one Bea. Ada, whom khard did not touch, must not be
  // counted.
  EXPECT_NE(synced.output.find("address book: from the server 1 new, 1 changed, 0 deleted\n"),
            std::string::npos)
      << synced.output;
  {
    LocalDatabase db(data);
    EXPECT_EQ(db.Contact(bea).contact.title, "Surveyor");
    int graces = 0;
    // khard chose the UID of the new contact, so it is found by name. Counting the matches also
    // shows a contact taken in twice.
    for (const auto& [uid, stored] : db.Contacts())
      if (stored.contact.lastName == "Hopper" && stored.contact.firstName == "Grace") {
        ++graces;
        EXPECT_EQ(stored.contact.title, "Rear Admiral");
      }
    EXPECT_EQ(graces, 1);
    // The program changes a contact.
    db.Edit(ada, contact::TITLE, "Countess");
  }
  // Now the order is the other way round: qvio sends the edit up before the peer fetches it.
  synced = user.Qvio(data, "sync");
  ASSERT_EQ(synced.exitCode, 0) << synced.output;
  ASSERT_EQ(peer.Sync().exitCode, 0);
  const RunResult seen = peer.Khard("show Ada");
  EXPECT_NE(seen.output.find("Title: Countess"), std::string::npos) << seen.output;
}

// The program's schedule as calcurse shows it: qvio sends it to the server,
// vdirsyncer brings it into a folder, calcurse imports the files.
TEST_F(PeerClient, CalcurseShowsTheScheduleTheProgramSynced) {
  if (!ProgramInstalled("calcurse")) GTEST_SKIP() << "calcurse is not installed";
  platform::UseVirtualClock(2024, 3, 1, 8, 0, 0);
  ScratchDirectory scratch;
  const std::string data = scratch / "data";
  {
    LocalDatabase db(data);
    ASSERT_TRUE(db.Opened()) << db.Problem();
    const std::string ada = db.AddContact("Ada", "Lovelace", "Engines");
    // The kind is padded with blanks to 8 characters, and the date reads MMDDYYYY, here March 5,
    // 2024. The listing below shows the kind with a single blank after it.
    db.AddItem(ada, FileId::Schedule, "Call:   ", "03052024", 10, 30, "Send the offer");
    // Stored in the same file as the call, but its kind makes it a to-do for calcurse, so it is
    // looked for with -t and not among the appointments.
    db.AddItem(ada, FileId::Schedule, "ToDo:   ", "03062024", 17, 0, "Write the report");
  }
  QvioUser user;
  user.Configure(Server().Url("/"), kRadicalePassword,
                 "address-book = " + bookPath_ + "\ncalendar = " + calendarPath_ + "\n");
  const RunResult synced = user.Qvio(data, "sync");
  ASSERT_EQ(synced.exitCode, 0) << synced.output;
  VdirPeer peer(VdirPeer::Kind::Calendar, CalendarUrl(), kRadicaleUser, kRadicalePassword);
  ASSERT_EQ(peer.Sync().exitCode, 0);
  const std::string calcurse = "TZ=UTC calcurse -D " + Quoted(peer.Scratch("calcurse")) + " ";
  std::filesystem::create_directories(peer.Scratch("calcurse"));
  for (const auto& entry : std::filesystem::directory_iterator(peer.Folder())) {
    const RunResult imported = RunCommand(calcurse + "-q -i " + Quoted(entry.path().string()));
    EXPECT_EQ(imported.exitCode, 0) << imported.output;
  }
  const RunResult listed = RunCommand(calcurse + "-Q --from 03/01/2024 --days 10");
  // AddItem takes no length, and the event comes out fifteen minutes long, 10:30 to 10:45. The
  // title is put together from kind, description, contact name and company.
  EXPECT_NE(listed.output.find("03/05/24:\n - 10:30 -> 10:45\n\tCall: Send the offer - Ada "
                               "Lovelace, Engines"),
            std::string::npos)
      << listed.output;
  const RunResult todos = RunCommand(calcurse + "-t");
  EXPECT_NE(todos.output.find("ToDo: Write the report - Ada Lovelace, Engines"), std::string::npos)
      << todos.output;
}

}  // namespace
}  // namespace qv::testing
