// The sync's states in their file of the database: kept across a close,
// any length, told apart by their whole UID, and sound for the checker.
#include "sync/sync_states.h"

#include <gtest/gtest.h>

#include "engine/transaction.h"
#include "exchange/data_directory.h"
#include "tests/exchange/run_tool.h"

namespace qv::sync {
namespace {

using testing::BuiltProgram;
using testing::Quoted;
using testing::RunCommand;
using testing::ScratchDirectory;

bool operator==(const ItemState& a, const ItemState& b) {
  return a.uid == b.uid && a.url == b.url && a.etag == b.etag && a.base == b.base;
}

class SyncStates : public ::testing::Test {
 protected:
  void Open() {
    std::string reason;
    ASSERT_TRUE(OpenDataDirectory(scratch_.Path(), DataAccess::Write, reason)) << reason;
  }
  template <typename Change>
  void InUpdate(Change change) {
    BeginUpdate();
    change(ApplicationFiles());
    CommitUpdate();
  }
  ScratchDirectory scratch_;
};

TEST_F(SyncStates, KeptWholeAcrossACloseAndToldApartByTheirWholeUid) {
  const std::string longUid = "urn:uuid:" + std::string(40, '7') + "-first";
  const std::string twin = "urn:uuid:" + std::string(40, '7') + "-second";  // the same 40 first
  std::string photo = "BEGIN:VCARD\r\nUID:" + longUid + "\r\nPHOTO:";
  for (int i = 0; i < 300; ++i) photo += "QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVo=";
  photo += "\r\nFN:Søren\r\nEND:VCARD\r\n";
  const ItemState a{longUid, "https://h/anna/book/" + longUid + ".vcf", "\"e1\"", photo};
  const ItemState b{twin, "https://h/anna/book/b.vcf", "\"e2\"", "BEGIN:VCARD\r\nEND:VCARD\r\n"};
  const ItemState event{"m1", "https://h/anna/cal/m1.ics", "W/\"e3\"", "BEGIN:VCALENDAR\r\n"};
  Open();
  InUpdate([&](RecordFileSet& files) {
    WriteItemState(files, CollectionKind::AddressBook, a);
    WriteItemState(files, CollectionKind::AddressBook, b);
    WriteItemState(files, CollectionKind::Calendar, event);
    WriteCollectionToken(files, CollectionKind::AddressBook,
                         {"https://h/anna/book/", "http://radicale.org/ns/sync/1234"});
  });
  CloseDataDirectory();
  Open();
  RecordFileSet& files = ApplicationFiles();
  std::vector<ItemState> cards = ReadItemStates(files, CollectionKind::AddressBook);
  ASSERT_EQ(cards.size(), 2u);
  EXPECT_TRUE(cards[0] == a || cards[1] == a);
  EXPECT_TRUE(cards[0] == b || cards[1] == b);
  ASSERT_EQ(ReadItemStates(files, CollectionKind::Calendar).size(), 1u);
  EXPECT_TRUE(ReadItemStates(files, CollectionKind::Calendar)[0] == event);
  EXPECT_EQ(ReadCollectionToken(files, CollectionKind::AddressBook).token,
            "http://radicale.org/ns/sync/1234");
  EXPECT_EQ(ReadCollectionToken(files, CollectionKind::Calendar).url, "");

  // Replaced by a short one, the other twin removed, a token moved on.
  ItemState shorter = a;
  shorter.etag = "\"e4\"";
  shorter.base = "BEGIN:VCARD\r\nEND:VCARD\r\n";
  InUpdate([&](RecordFileSet& all) {
    WriteItemState(all, CollectionKind::AddressBook, shorter);
    RemoveItemState(all, CollectionKind::AddressBook, twin);
    WriteCollectionToken(all, CollectionKind::AddressBook, {"https://h/anna/book/", "t2"});
  });
  cards = ReadItemStates(files, CollectionKind::AddressBook);
  ASSERT_EQ(cards.size(), 1u);
  EXPECT_TRUE(cards[0] == shorter);
  EXPECT_EQ(ReadCollectionToken(files, CollectionKind::AddressBook).token, "t2");
  CloseDataDirectory();

  const std::string dat = scratch_ / "QVSYNC.DAT";
  const auto check = RunCommand(BuiltProgram("qvdb") + " check " + Quoted(dat) + " " +
                                std::to_string(RecordLengthOf(FileId::SyncStates)) + " " +
                                std::to_string(FieldOffsetOf(sync_state::MORE)));
  EXPECT_EQ(check.exitCode, 0) << check.output;
  const auto index = RunCommand(BuiltProgram("qvdb") + " check-index " +
                                Quoted(scratch_ / "QVSYNC.K1") + " 41 dup");
  EXPECT_EQ(index.exitCode, 0) << index.output;
}

}  // namespace
}  // namespace qv::sync
