// The client and another real client on one server: what one writes, the
// other reads.
#include <filesystem>
#include <fstream>

#include "dav_fixture.h"
#include "vdir_peer.h"

namespace qv::testing {
namespace {

using sync::CollectionKind;

class PeerClient : public DavFixture {
 protected:
  void SetUp() override {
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
  RunResult synced = peer.Sync();
  ASSERT_EQ(synced.exitCode, 0) << synced.output;
  RunResult listed = peer.Khard("list --parsable");
  EXPECT_NE(listed.output.find("ada-1\tAda Lovelace"), std::string::npos) << listed.output;
  RunResult email = peer.Khard("email --parsable");
  EXPECT_NE(email.output.find("ada@engine.example"), std::string::npos) << email.output;

  std::ofstream(peer.Scratch("grace.yaml"))
      << "First name : Grace\nLast name : Hopper\nEmail :\n    work : grace@navy.example\n";
  RunResult made = peer.Khard("new -a book -i " + Quoted(peer.Scratch("grace.yaml")));
  ASSERT_EQ(made.exitCode, 0) << made.output;
  synced = peer.Sync();
  ASSERT_EQ(synced.exitCode, 0) << synced.output;
  auto delta = dav_->SyncCollection(BookUrl(), "");
  ASSERT_TRUE(delta) << delta.failure().message;
  ASSERT_EQ(delta.value().changed.size(), 2u);
  std::vector<std::string> urls;
  for (const sync::RemoteEntry& entry : delta.value().changed) urls.push_back(entry.url);
  auto fetched = dav_->Fetch(BookUrl(), CollectionKind::AddressBook, urls);
  ASSERT_TRUE(fetched) << fetched.failure().message;
  std::string all;
  for (const sync::RemoteObject& card : fetched.value().found) all += card.data;
  EXPECT_NE(all.find("grace@navy.example"), std::string::npos) << all;
}

// The calendar as a terminal user reads it: vdirsyncer brings the events
// and to-dos into a folder, calcurse imports them and lists them.
TEST_F(PeerClient, CalcurseShowsTheCalendarVdirsyncerBroughtDown) {
  if (!ProgramInstalled("calcurse")) GTEST_SKIP() << "calcurse is not installed";
  ASSERT_TRUE(dav_->Put(CalendarUrl() + "m1.ics", CollectionKind::Calendar,
                        Event("m1", "Meeting with Ada"), ""));
  ASSERT_TRUE(dav_->Put(CalendarUrl() + "t1.ics", CollectionKind::Calendar,
                        Todo("t1", "Send the offer"), ""));
  VdirPeer peer(VdirPeer::Kind::Calendar, CalendarUrl(), kRadicaleUser, kRadicalePassword);
  const RunResult synced = peer.Sync();
  ASSERT_EQ(synced.exitCode, 0) << synced.output;
  const std::string calcurse = "TZ=UTC calcurse -D " + Quoted(peer.Scratch("calcurse")) + " ";
  std::filesystem::create_directories(peer.Scratch("calcurse"));
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(peer.Folder())) {
    const RunResult imported = RunCommand(calcurse + "-q -i " + Quoted(entry.path().string()));
    EXPECT_EQ(imported.exitCode, 0) << imported.output;
    ++files;
  }
  EXPECT_EQ(files, 2);
  const RunResult listed = RunCommand(calcurse + "-Q --from 03/01/2024 --days 10");
  EXPECT_NE(listed.output.find("03/05/24:\n - 10:00 -> 11:00\n\tMeeting with Ada"),
            std::string::npos)
      << listed.output;
  const RunResult todos = RunCommand(calcurse + "-t");
  EXPECT_NE(todos.output.find("Send the offer"), std::string::npos) << todos.output;
}

}  // namespace
}  // namespace qv::testing
