// The two-way sync against a real Radicale, with the database side held in
// memory: first runs, changes on each side and on both, deletions, the
// fallbacks of a server without the sync report, and runs cut anywhere.
#include "sync/two_way_sync.h"

#include <set>

#include "dav_fixture.h"
#include "fault_proxy.h"
#include "memory_store.h"
#include "sync/item_merge.h"
#include "sync/urls.h"

namespace qv::testing {
namespace {

using sync::CollectionKind;
using Items = std::map<std::string, std::string>;

std::string CardWith(const std::string& uid, const std::string& name,
                     const std::vector<std::string>& lines = {}) {
  std::string card = "BEGIN:VCARD\r\nVERSION:4.0\r\nUID:" + uid + "\r\nFN:" + name + "\r\n";
  for (const std::string& line : lines) card += line + "\r\n";
  return card + "END:VCARD\r\n";
}

class TwoWaySync : public DavFixture {
 protected:
  void SetUp() override {
    DavFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    auto book = sync::InspectCollection(*dav_, BookUrl());
    ASSERT_TRUE(book) << book.failure().message;
    book_ = book.value();
    auto calendar = sync::InspectCollection(*dav_, CalendarUrl());
    ASSERT_TRUE(calendar) << calendar.failure().message;
    calendar_ = calendar.value();
  }

  sync::SyncSummary Sync(const sync::DavCollection& collection, sync::DavClient* client = nullptr) {
    return CompleteRun(client ? *client : *dav_, store_, collection);
  }

  // What the server holds, by UID; a UID twice is a failure of the test.
  std::map<std::string, std::string> ServerItems(const sync::DavCollection& collection) {
    std::map<std::string, std::string> items;
    auto listed = dav_->ListEntries(Server().Url(sync::UrlPath(collection.url)));
    EXPECT_TRUE(listed) << listed.failure().message;
    std::vector<std::string> urls;
    for (const sync::RemoteEntry& entry : listed.value()) urls.push_back(entry.url);
    auto fetched = dav_->Fetch(Server().Url(sync::UrlPath(collection.url)), collection.kind, urls);
    EXPECT_TRUE(fetched) << fetched.failure().message;
    for (const sync::RemoteObject& object : fetched.value().found) {
      sync::ParsedItem item;
      std::string error;
      EXPECT_TRUE(sync::ParseItem(collection.kind, object.data, item, error)) << error;
      EXPECT_EQ(items.count(item.uid), 0u) << "two resources for " << item.uid;
      items[item.uid] = object.data;
    }
    return items;
  }
  // The server's resource of that UID: its URL and ETag.
  sync::RemoteEntry ServerEntry(const sync::DavCollection& collection, const std::string& uid) {
    const std::string url = Server().Url(sync::UrlPath(collection.url));
    auto listed = dav_->ListEntries(url);
    std::vector<std::string> urls;
    for (const sync::RemoteEntry& entry : listed.value()) urls.push_back(entry.url);
    auto fetched = dav_->Fetch(url, collection.kind, urls);
    for (const sync::RemoteObject& object : fetched.value().found)
      if (Has(object.data, "UID:" + uid)) return {object.url, object.etag};
    ADD_FAILURE() << "no " << uid << " on the server";
    return {};
  }
  void ServerChange(const sync::DavCollection& collection, const std::string& uid,
                    const std::string& text) {
    const sync::RemoteEntry entry = ServerEntry(collection, uid);
    auto put = dav_->Put(entry.url, collection.kind, text, entry.etag);
    ASSERT_TRUE(put) << put.failure().message;
  }
  void ServerDelete(const sync::DavCollection& collection, const std::string& uid) {
    const sync::RemoteEntry entry = ServerEntry(collection, uid);
    ASSERT_TRUE(dav_->Delete(entry.url, entry.etag));
  }
  std::map<std::string, std::string>& Local(CollectionKind kind = CollectionKind::AddressBook) {
    return store_.ItemsOf(kind);
  }
  static bool Has(const std::string& text, const std::string& line) {
    return text.find(line + "\r\n") != std::string::npos ||
           text.find(line + "\n") != std::string::npos;
  }

  MemoryStore store_;
  sync::DavCollection book_, calendar_;
};

TEST_F(TwoWaySync, FirstRunGoesBothWaysAndMatchesByUid) {
  Local()["a"] = CardWith("a", "Ada");
  Local()["b"] = CardWith("b", "Bea", {"EMAIL:bea@home.example"});
  ASSERT_TRUE(dav_->Put(BookUrl() + "from-phone-b.vcf", CollectionKind::AddressBook,
                        CardWith("b", "Bea", {"TEL:+1 555 0101"}), ""));
  ASSERT_TRUE(dav_->Put(BookUrl() + "c.vcf", CollectionKind::AddressBook, CardWith("c", "Cy"), ""));

  const sync::SyncSummary first = Sync(book_);
  ASSERT_EQ(first.collections.size(), 1u);
  sync::SyncCounts expected;
  expected.receivedNew = 1;
  expected.sentNew = 1;
  expected.merged = 1;
  EXPECT_EQ(first.collections[0].counts, expected);

  const Items server = ServerItems(book_);
  EXPECT_EQ(server.size(), 3u);
  EXPECT_EQ(Local().size(), 3u);
  for (const auto& text : {server.at("b"), Local().at("b")}) {
    EXPECT_TRUE(Has(text, "EMAIL:bea@home.example")) << text;
    EXPECT_TRUE(Has(text, "TEL:+1 555 0101")) << text;
  }
  EXPECT_TRUE(Has(Local().at("c"), "FN:Cy"));
  EXPECT_EQ(store_.StatesOf(CollectionKind::AddressBook).at("b").url,
            BookUrl() + "from-phone-b.vcf")
      << "the server's resource is kept, not doubled";

  const sync::SyncSummary second = Sync(book_);
  EXPECT_EQ(second.collections[0].counts, sync::SyncCounts{}) << "nothing left to do";
}

TEST_F(TwoWaySync, ChangesOnEitherSideAndOnBoth) {
  for (const char* uid : {"a", "b", "c"}) Local()[uid] = CardWith(uid, uid);
  Sync(book_);
  Local()["a"] = CardWith("a", "Ada King");
  ServerChange(book_, "c", CardWith("c", "Cy Twombly"));
  Local()["b"] = CardWith("b", "Bea Lane", {"EMAIL:bea@work.example"});
  ServerChange(book_, "b", CardWith("b", "Bea Stone", {"TEL:+1 555 0102"}));

  const sync::SyncSummary summary = Sync(book_);
  sync::SyncCounts expected;
  expected.receivedChanged = 1;
  expected.sentChanged = 1;
  expected.merged = 1;
  expected.conflicts = 1;
  EXPECT_EQ(summary.collections[0].counts, expected);
  const Items server = ServerItems(book_);
  for (const Items* side : {&server, static_cast<const Items*>(&Local())}) {
    EXPECT_TRUE(Has(side->at("a"), "FN:Ada King"));
    EXPECT_TRUE(Has(side->at("c"), "FN:Cy Twombly"));
    const std::string& b = side->at("b");
    EXPECT_TRUE(Has(b, "FN:Bea Lane")) << b;
    EXPECT_TRUE(Has(b, "EMAIL:bea@work.example")) << b;
    EXPECT_TRUE(Has(b, "TEL:+1 555 0102")) << b;
    EXPECT_TRUE(Has(b, "NOTE:Sync conflict\\, the server had: FN: Bea Stone")) << b;
  }
  ASSERT_EQ(summary.notes.size(), 1u);
  EXPECT_NE(summary.notes[0].find("FN was changed here and on the server"), std::string::npos);
  EXPECT_EQ(Sync(book_).collections[0].counts, sync::SyncCounts{});
}

TEST_F(TwoWaySync, DeletionsGoBothWaysButAChangeIsKept) {
  for (const char* uid : {"gone-here", "gone-there", "both", "deleted-here-changed-there",
                          "changed-here-deleted-there"})
    Local()[uid] = CardWith(uid, uid);
  Sync(book_);
  Local().erase("gone-here");
  Local().erase("both");
  Local().erase("deleted-here-changed-there");
  Local()["changed-here-deleted-there"] = CardWith("changed-here-deleted-there", "still wanted");
  ServerDelete(book_, "gone-there");
  ServerDelete(book_, "both");
  ServerDelete(book_, "changed-here-deleted-there");
  ServerChange(book_, "deleted-here-changed-there", CardWith("deleted-here-changed-there", "new"));

  const sync::SyncSummary summary = Sync(book_);
  const Items server = ServerItems(book_);
  const std::set<std::string> kept{"deleted-here-changed-there", "changed-here-deleted-there"};
  std::set<std::string> onServer, here;
  for (const auto& [uid, text] : server) onServer.insert(uid);
  for (const auto& [uid, text] : Local()) here.insert(uid);
  EXPECT_EQ(onServer, kept);
  EXPECT_EQ(here, kept);
  EXPECT_TRUE(Has(Local().at("deleted-here-changed-there"), "FN:new"));
  EXPECT_TRUE(Has(server.at("changed-here-deleted-there"), "FN:still wanted"));
  EXPECT_EQ(store_.StatesOf(CollectionKind::AddressBook).size(), 2u) << "no state left behind";
  EXPECT_EQ(summary.notes.size(), 2u);
}

TEST_F(TwoWaySync, WithoutTheSyncReportOrWithAnOldTokenByETags) {
  Local()["a"] = CardWith("a", "Ada");
  Local()["b"] = CardWith("b", "Bea");
  sync::DavCollection plain = book_;
  plain.syncReport = false;
  Sync(plain);
  ServerChange(plain, "a", CardWith("a", "Ada King"));
  ServerDelete(plain, "b");
  ASSERT_TRUE(dav_->Put(BookUrl() + "c.vcf", CollectionKind::AddressBook, CardWith("c", "Cy"), ""));
  const sync::SyncSummary listed = Sync(plain);
  sync::SyncCounts expected;
  expected.receivedNew = expected.receivedChanged = expected.receivedDeleted = 1;
  EXPECT_EQ(listed.collections[0].counts, expected);
  EXPECT_TRUE(Has(Local().at("a"), "FN:Ada King"));
  EXPECT_EQ(Local().count("b"), 0u);

  // A token the server no longer knows: everything is compared again.
  std::string reason;
  ASSERT_TRUE(store_.SetSyncToken(CollectionKind::AddressBook, book_.url,
                                  "http://radicale.org/ns/sync/0000", reason));
  ServerDelete(book_, "c");
  const sync::SyncSummary again = Sync(book_);
  EXPECT_EQ(again.collections[0].counts.receivedDeleted, 1);
  EXPECT_EQ(Local().size(), 1u);
  EXPECT_EQ(Sync(book_).collections[0].counts, sync::SyncCounts{});
}

TEST_F(TwoWaySync, EventsAndTodos) {
  auto& local = Local(CollectionKind::Calendar);
  local["m1"] = Event("m1", "Meeting with Ada");
  local["t1"] = Todo("t1", "Send the offer");
  ASSERT_TRUE(dav_->Put(CalendarUrl() + "phone.ics", CollectionKind::Calendar,
                        Event("phone-1", "Dentist"), ""));
  Sync(calendar_);
  EXPECT_EQ(local.size(), 3u);
  EXPECT_TRUE(Has(local.at("phone-1"), "SUMMARY:Dentist"));
  local["t1"] = Todo("t1", "Send the signed offer");
  Sync(calendar_);
  const Items server = ServerItems(calendar_);
  EXPECT_EQ(server.size(), 3u);
  EXPECT_TRUE(Has(server.at("t1"), "SUMMARY:Send the signed offer"));
  EXPECT_TRUE(Has(server.at("m1"), "BEGIN:VEVENT"));
}

// The server stops while the run sends this side's changes: the run says
// it could not connect, and once the server is back the next run completes.
TEST_F(TwoWaySync, AServerStoppedMidRun) {
  for (const char* uid : {"a", "b", "c", "d"}) Local()[uid] = CardWith(uid, uid);
  Sync(book_);
  for (const char* uid : {"a", "b", "c", "d"}) Local()[uid] = CardWith(uid, std::string(uid) + "2");
  ASSERT_TRUE(dav_->Put(BookUrl() + "e.vcf", CollectionKind::AddressBook, CardWith("e", "e"), ""));
  int sent = 0;
  const sync::ProgressHook stopWhileSending = [&](const sync::SyncProgress& progress) {
    if (progress.step == "sending" && sent++ == 0) Server().Stop();
  };
  sync::SyncSummary cut;
  EXPECT_FALSE(sync::SyncCollection(*dav_, store_, book_, stopWhileSending, cut));
  ASSERT_FALSE(cut.failures.empty());
  EXPECT_NE(cut.failures[0].find("cannot connect"), std::string::npos) << cut.failures[0];
  EXPECT_EQ(Local().count("e"), 1u) << "what came before the stop is kept";
  std::string problem;
  ASSERT_TRUE(Server().Start(problem)) << problem;
  const sync::SyncSummary next = Sync(book_);
  EXPECT_EQ(next.collections[0].counts.sentChanged, 4);
  for (const auto& [uid, text] : ServerItems(book_)) {
    if (uid == "e") continue;
    EXPECT_TRUE(Has(text, "FN:" + uid + "2")) << text;
  }
}

// A run cut at any request (the server did the work but its answer was
// lost, or the request never arrived) or at any change of the database is
// completed by the next run: both sides then hold every change once.  Each
// trial cuts one point more, until the run passes them all.
class CutRuns : public TwoWaySync {
 protected:
  // A fault of the proxy at the nth request, or (Pass) the database
  // refusing its nth change.
  using Cut = FaultRule;
  static Cut DatabaseRefuses() { return {}; }
  static Cut Proxy(FaultRule::Kind kind, int status = 0) {
    Cut cut;
    cut.kind = kind;
    cut.status = status;
    cut.body = "injected by the test";
    return cut;
  }
  void TryEveryPoint(const Cut& cut);
  // One trial; false when the fault never came (the run had fewer points).
  bool CutAt(const Cut& cut, int nth);
};

void CutRuns::TryEveryPoint(const Cut& cut) {
  int trials = 0;
  for (int nth = 1; nth < 100 && !HasFailure(); ++nth, ++trials) {
    SCOPED_TRACE("cut at " + std::to_string(nth));
    if (!CutAt(cut, nth)) break;
  }
  EXPECT_GE(trials, 5) << "the run has more points than that";
}

bool CutRuns::CutAt(const Cut& cut, int nth) {
  FaultProxy proxy(Server().Port());
  EXPECT_TRUE(proxy.Started());
  sync::HttpClient http(Account());
  sync::DavClient dav(http);
  const std::string path =
      bookPath_.substr(0, bookPath_.size() - 1) + "-" + std::to_string(nth) + "/";
  EXPECT_TRUE(dav_->MakeCollection(Server().Url(path), CollectionKind::AddressBook, "cut"));
  auto inspected = sync::InspectCollection(dav, proxy.Url(path));
  EXPECT_TRUE(inspected) << inspected.failure().message;
  const sync::DavCollection book = inspected.value();
  store_ = MemoryStore();
  for (const char* uid :
       {"kept", "changed-here", "changed-there", "merged", "gone-here", "gone-there"})
    Local()[uid] = CardWith(uid, uid);
  Sync(book, &dav);
  // Changes on both sides.
  Local()["new-here"] = CardWith("new-here", "new here");
  Local()["changed-here"] = CardWith("changed-here", "changed here");
  Local()["merged"] = CardWith("merged", "merged", {"EMAIL:here@x.example"});
  Local().erase("gone-here");
  EXPECT_TRUE(dav_->Put(Server().Url(path) + "new-there.vcf", CollectionKind::AddressBook,
                        CardWith("new-there", "new there"), ""));
  ServerChange(book, "changed-there", CardWith("changed-there", "changed there"));
  ServerChange(book, "merged", CardWith("merged", "merged", {"TEL:+1 555 0103"}));
  ServerDelete(book, "gone-there");

  // The cut run, then a whole one.
  if (cut.kind == FaultRule::Kind::Pass) {
    store_.FailFrom(nth);
  } else {
    FaultRule rule = cut;
    rule.skip = nth - 1;
    rule.times = 1;
    proxy.SetRule(rule);
  }
  sync::SyncSummary cutRun;
  sync::SyncCollection(dav, store_, book, {}, cutRun);
  const bool faultCame = proxy.FaultsApplied() > 0 || store_.Refusals() > 0;
  proxy.ClearRule();
  store_.FailFrom(0);
  Sync(book, &dav);

  const Items server = ServerItems(book);
  const std::set<std::string> expected{"kept",   "changed-here", "changed-there",
                                       "merged", "new-here",     "new-there"};
  std::set<std::string> onServer, here;
  for (const auto& [uid, text] : server) onServer.insert(uid);
  for (const auto& [uid, text] : Local()) here.insert(uid);
  EXPECT_EQ(onServer, expected);
  EXPECT_EQ(here, expected);
  if (onServer == expected && here == expected) {
    for (const Items* side : {&server, static_cast<const Items*>(&Local())}) {
      EXPECT_TRUE(Has(side->at("changed-here"), "FN:changed here"));
      EXPECT_TRUE(Has(side->at("changed-there"), "FN:changed there"));
      EXPECT_TRUE(Has(side->at("merged"), "EMAIL:here@x.example")) << side->at("merged");
      EXPECT_TRUE(Has(side->at("merged"), "TEL:+1 555 0103")) << side->at("merged");
    }
  }
  EXPECT_EQ(Sync(book, &dav).collections[0].counts, sync::SyncCounts{}) << "all was done";
  return faultCame;
}

TEST_F(CutRuns, AnswerLostAfterTheServerDidTheWork) {
  TryEveryPoint(Proxy(FaultRule::Kind::AnswerLost));
}
TEST_F(CutRuns, RequestLostOnTheWay) { TryEveryPoint(Proxy(FaultRule::Kind::CloseUnanswered)); }
TEST_F(CutRuns, DatabaseRefusesAChange) { TryEveryPoint(DatabaseRefuses()); }

// A server that answers one request with an error: the run stops (a
// server error, a refused sign-in) or passes the item over (a refusal of
// that item), and the next run completes it.
class ServerErrorRuns : public CutRuns, public ::testing::WithParamInterface<int> {};

TEST_P(ServerErrorRuns, TheNextRunCompletesTheWork) {
  Cut cut = Proxy(FaultRule::Kind::Status, GetParam());
  // A 404 to a DELETE says that the item is gone already, which a real
  // server means: not a fault to inject.
  if (GetParam() == 404) cut.notMethod = "DELETE";
  TryEveryPoint(cut);
}
INSTANTIATE_TEST_SUITE_P(Statuses, ServerErrorRuns,
                         ::testing::Values(401, 403, 404, 412, 500, 503));

}  // namespace
}  // namespace qv::testing
