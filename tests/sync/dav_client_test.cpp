// The WebDAV operations against a real Radicale.
#include <algorithm>
#include <map>

#include "dav_fixture.h"
#include "fault_proxy.h"
#include "sync/dav_discovery.h"
#include "sync/urls.h"

namespace qv::testing {
namespace {

using sync::CollectionKind;
using sync::DavClient;
using sync::DavCollection;

// url -> etag, for comparing listings.
std::map<std::string, std::string> ByUrl(const std::vector<sync::RemoteEntry>& entries) {
  // Keyed by canonical path instead of URL, so a listing can be compared with URLs that a test
  // built itself. Two entries with the same path collapse into one and the later ETag wins, so
  // equal maps do not prove a listing free of duplicates.
  std::map<std::string, std::string> out;
  for (const sync::RemoteEntry& entry : entries)
    out[sync::CanonicalPath(sync::UrlPath(entry.url))] = entry.etag;
  return out;
}

// Has to stay the same expression as in ByUrl, because tests look up Key(url) in the maps that
// ByUrl builds.
std::string Key(const std::string& url) { return sync::CanonicalPath(sync::UrlPath(url)); }

// Adds nothing to DavFixture but the suite name; the shared server comes with the inherited static
// set-up.
class Dav : public DavFixture {};

// On the second account, whose collections this test alone makes.
TEST_F(Dav, DiscoveryFromTheRootThePrincipalOrTheCollection) {
  sync::HttpClient http(Account(kOtherRadicaleUser, kOtherRadicalePassword));
  DavClient dav(http);
  const std::string home = std::string("/") + kOtherRadicaleUser + "/";
  const std::string bookUrl = Server().Url(home + "book/");
  const std::string calendarUrl = Server().Url(home + "calendar/");
  ASSERT_TRUE(dav.MakeCollection(bookUrl, CollectionKind::AddressBook, "Contacts"));
  ASSERT_TRUE(dav.MakeCollection(calendarUrl, CollectionKind::Calendar, "Calendar"));
  const std::string root = Server().Url("/");
  const std::string principal = Server().Url(home);
  // Both starting points must lead to the same two collections. An empty wanted name is enough
  // here, because the account has just one collection of each kind so far.
  for (const std::string& start : {root, principal}) {
    auto found = sync::DiscoverCollections(dav, start);
    ASSERT_TRUE(found) << found.failure().message;
    auto book = sync::ChooseCollection(found.value(), CollectionKind::AddressBook, "");
    ASSERT_TRUE(book) << book.failure().message;
    EXPECT_TRUE(sync::SameResource(book.value().url, bookUrl)) << book.value().url;
    EXPECT_TRUE(book.value().syncReport);
    auto calendar = sync::ChooseCollection(found.value(), CollectionKind::Calendar, "");
    ASSERT_TRUE(calendar) << calendar.failure().message;
    EXPECT_TRUE(sync::SameResource(calendar.value().url, calendarUrl));
    EXPECT_TRUE(calendar.value().events && calendar.value().todos);
  }
  // A second address book: the choice must be named, by display name or path.
  const std::string second = Server().Url(home + "work/");
  // From here on an empty name is ambiguous for address books. Discovery runs again because the
  // earlier result was fetched before this collection existed.
  ASSERT_TRUE(dav.MakeCollection(second, CollectionKind::AddressBook, "Work People"));
  auto found = sync::DiscoverCollections(dav, root);
  ASSERT_TRUE(found) << found.failure().message;
  auto unnamed = sync::ChooseCollection(found.value(), CollectionKind::AddressBook, "");
  ASSERT_FALSE(unnamed);
  EXPECT_NE(unnamed.failure().message.find("several address books"), std::string::npos);
  // The paths written out here and below must agree with kOtherRadicaleUser, from which home is
  // built.
  EXPECT_NE(unnamed.failure().message.find("\"Work People\" (/ben/work/)"), std::string::npos)
      << unnamed.failure().message;
  // Four ways to name one collection: the display name in another case, the last path segment, the
  // whole path and the full URL.
  for (const std::string& wanted :
       {std::string("work people"), std::string("work"), std::string("/ben/work/"), second}) {
    auto chosen = sync::ChooseCollection(found.value(), CollectionKind::AddressBook, wanted);
    ASSERT_TRUE(chosen) << wanted << ": " << chosen.failure().message;
    EXPECT_TRUE(sync::SameResource(chosen.value().url, second)) << wanted;
  }
  // "home" is neither a display name nor a last path segment here, so the choice must fail and not
  // fall back to one of the two books.
  EXPECT_FALSE(sync::ChooseCollection(found.value(), CollectionKind::AddressBook, "home"));
  // Given directly, a collection is the one, however many there are.
  auto direct = sync::DiscoverCollections(dav, bookUrl);
  // The same empty name that failed above now succeeds, since the starting URL itself settles
  // which book is meant.
  ASSERT_TRUE(direct) << direct.failure().message;
  auto book = sync::ChooseCollection(direct.value(), CollectionKind::AddressBook, "");
  ASSERT_TRUE(book) << book.failure().message;
  EXPECT_TRUE(sync::SameResource(book.value().url, bookUrl));
  EXPECT_TRUE(sync::ChooseCollection(direct.value(), CollectionKind::Calendar, ""))
      << "the calendar is found through the principal";
}

// Each write says what it expects to find: an empty string for a resource that must not exist yet,
// otherwise the ETag of the version it replaces. The order matters, since the successful change in
// the middle is what makes the first ETag stale for the later Put and Delete.
TEST_F(Dav, WritesNeverOverwriteAChangeMadeMeanwhile) {
  const std::string url = BookUrl() + "c1.vcf";
  auto created = dav_->Put(url, CollectionKind::AddressBook, Card("c1", "Ada"), "");
  ASSERT_TRUE(created) << created.failure().message;
  const std::string first = created.value();
  // Put takes an empty ETag to mean a new resource, so with an empty value here the later calls
  // would no longer test replacing a known version.
  ASSERT_FALSE(first.empty());

  auto again = dav_->Put(url, CollectionKind::AddressBook, Card("c1", "Other"), "");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.failure().status, 412) << "a new resource must not replace one that exists";

  auto changed = dav_->Put(url, CollectionKind::AddressBook, Card("c1", "Ada B"), first);
  ASSERT_TRUE(changed) << changed.failure().message;
  EXPECT_NE(changed.value(), first);

  auto stale = dav_->Put(url, CollectionKind::AddressBook, Card("c1", "Lost"), first);
  ASSERT_FALSE(stale);
  EXPECT_EQ(stale.failure().status, 412);
  // The message has to name the method, the full URL and the status line, so that a failure can be
  // traced to one resource.
  EXPECT_NE(stale.failure().message.find("PUT " + url + ": 412 Precondition Failed"),
            std::string::npos)
      << stale.failure().message;
  EXPECT_FALSE(dav_->Delete(url, first)) << "a stale ETag deletes nothing";

  // Reading back shows that the refused requests changed nothing: the name is "Ada B", not "Other"
  // or "Lost", and the resource survived the stale delete. The ETag from Get must equal the one
  // from Put, or a caller could not use either of them for its next conditional write.
  auto now = dav_->Get(url);
  ASSERT_TRUE(now) << now.failure().message;
  EXPECT_NE(now.value().data.find("FN:Ada B"), std::string::npos);
  EXPECT_EQ(now.value().etag, changed.value());

  ASSERT_TRUE(dav_->Delete(url, changed.value()));
  auto gone = dav_->Get(url);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.failure().status, 404);
}

TEST_F(Dav, ListingsSyncReportsAndMultigetAgree) {
  // Maps canonical path to the ETag that Put returned; the listing, the sync report and the
  // multiget are all checked against it.
  std::map<std::string, std::string> written;
  for (const char* uid : {"a", "b", "c", "d", "e"}) {
    const std::string url = BookUrl() + uid + ".vcf";
    auto put = dav_->Put(url, CollectionKind::AddressBook, Card(uid, uid), "");
    ASSERT_TRUE(put) << put.failure().message;
    written[Key(url)] = put.value();
  }
  auto listed = dav_->ListEntries(BookUrl());
  ASSERT_TRUE(listed) << listed.failure().message;
  // Comparing whole maps also catches extra entries: if the collection itself were listed among
  // its members, it would be a sixth key.
  EXPECT_EQ(ByUrl(listed.value()), written);

  // An empty token asks for the full state, so nothing can be reported as removed. The token that
  // comes back is the baseline for the delta below.
  auto all = dav_->SyncCollection(BookUrl(), "");
  ASSERT_TRUE(all) << all.failure().message;
  EXPECT_EQ(ByUrl(all.value().changed), written);
  EXPECT_TRUE(all.value().removed.empty());

  // One added, one changed, one deleted: the report since the token has
  // exactly those.
  ASSERT_TRUE(dav_->Put(BookUrl() + "f.vcf", CollectionKind::AddressBook, Card("f", "f"), ""));
  // The new ETag goes into changed and not into written, which keeps the first ETag of b; the last
  // loop of this test depends on that.
  auto changed = dav_->Put(BookUrl() + "b.vcf", CollectionKind::AddressBook, Card("b", "B2"),
                           written[Key(BookUrl() + "b.vcf")]);
  ASSERT_TRUE(changed);
  ASSERT_TRUE(dav_->Delete(BookUrl() + "c.vcf", written[Key(BookUrl() + "c.vcf")]));
  auto delta = dav_->SyncCollection(BookUrl(), all.value().token);
  ASSERT_TRUE(delta) << delta.failure().message;
  // a, d and e were not touched since the token and must be absent, which leaves f and b as
  // changed and c as removed. b has to carry its new ETag, not the one from the first report.
  const auto changes = ByUrl(delta.value().changed);
  EXPECT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes.count(Key(BookUrl() + "f.vcf")), 1u);
  EXPECT_EQ(changes.at(Key(BookUrl() + "b.vcf")), changed.value());
  ASSERT_EQ(delta.value().removed.size(), 1u);
  EXPECT_EQ(Key(delta.value().removed[0]), Key(BookUrl() + "c.vcf"));
  // With an unchanged token the next run would start from the old state and get the same three
  // changes again.
  EXPECT_NE(delta.value().token, all.value().token);

  // A token that no report gave out. The failure must carry its own flag, so that a caller can
  // tell it from an ordinary failed request.
  auto rejected = dav_->SyncCollection(BookUrl(), "http://radicale.org/ns/sync/0000");
  ASSERT_FALSE(rejected);
  EXPECT_TRUE(rejected.failure().syncTokenRejected) << rejected.failure().message;

  // Fetched two at a time; a resource deleted since the listing is missing.
  DavClient small(*http_, 2);
  std::vector<std::string> urls;
  for (const char* uid : {"a", "b", "c", "d", "e"}) urls.push_back(BookUrl() + uid + ".vcf");
  // Five URLs at two a time take three requests, so the results must be gathered over all of them:
  // four found and one missing in total. f.vcf exists too but was not asked for, so it must not
  // turn up.
  auto fetched = small.Fetch(BookUrl(), CollectionKind::AddressBook, urls);
  ASSERT_TRUE(fetched) << fetched.failure().message;
  ASSERT_EQ(fetched.value().found.size(), 4u);
  ASSERT_EQ(fetched.value().missing.size(), 1u);
  EXPECT_EQ(Key(fetched.value().missing[0]), Key(BookUrl() + "c.vcf"));
  for (const sync::RemoteObject& card : fetched.value().found) {
    // Takes the single character after the last slash, so ".../b.vcf" gives "b". This works only
    // while the UIDs in this test are one character long.
    const std::string uid = Key(card.url).substr(Key(card.url).rfind('/') + 1, 1);
    // XML gives line ends as LF, whatever the card had.
    EXPECT_NE(card.data.find("UID:" + uid + "\n"), std::string::npos) << card.data;
    // b was rewritten after written was filled, so its current ETag is in changed; the other three
    // still have their first one.
    EXPECT_EQ(card.etag,
              Key(card.url) == Key(BookUrl() + "b.vcf") ? changed.value() : written[Key(card.url)]);
  }
}

TEST_F(Dav, EventsAndTodosInOneCalendar) {
  ASSERT_TRUE(dav_->Put(CalendarUrl() + "m1.ics", CollectionKind::Calendar,
                        Event("m1", "Meeting with Ada"), ""));
  ASSERT_TRUE(dav_->Put(CalendarUrl() + "t1.ics", CollectionKind::Calendar,
                        Todo("t1", "Send the offer"), ""));
  auto report = dav_->SyncCollection(CalendarUrl(), "");
  ASSERT_TRUE(report) << report.failure().message;
  std::vector<std::string> urls;
  // The URLs go to Fetch just as the report gave them, which checks that the output of one call is
  // usable as input of the other.
  for (const sync::RemoteEntry& entry : report.value().changed) urls.push_back(entry.url);
  auto fetched = dav_->Fetch(CalendarUrl(), CollectionKind::Calendar, urls);
  ASSERT_TRUE(fetched) << fetched.failure().message;
  ASSERT_EQ(fetched.value().found.size(), 2u);
  // The texts are joined because the order of the found items is not assumed; each search succeeds
  // wherever its item stands.
  std::string both;
  for (const sync::RemoteObject& item : fetched.value().found) both += item.data;
  EXPECT_NE(both.find("SUMMARY:Meeting with Ada"), std::string::npos);
  EXPECT_NE(both.find("BEGIN:VTODO"), std::string::npos);
}

// A server may cut a sync report short (the collection answers 507) and
// expects to be asked again from the token it gave.
TEST_F(Dav, ACutSyncReportIsAskedAgain) {
  // The token must be taken before late.vcf is written. Only then does a report from this token
  // contain late.vcf, which is how the test recognises the second request.
  auto start = dav_->SyncCollection(BookUrl(), "");
  ASSERT_TRUE(start) << start.failure().message;
  ASSERT_TRUE(
      dav_->Put(BookUrl() + "late.vcf", CollectionKind::AddressBook, Card("late", "L"), ""));
  FaultProxy proxy(Server().Port());
  ASSERT_TRUE(proxy.Started());
  FaultRule cut;
  // The first REPORT gets this made-up 207 without reaching Radicale. With times at 1 the rule is
  // then used up and the follow-up is relayed; a higher count would cut the follow-up as well.
  cut.kind = FaultRule::Kind::Status;
  cut.status = 207;
  cut.method = "REPORT";
  cut.times = 1;
  // The answer holds one ordinary entry, early.vcf, which exists nowhere but here, and the
  // collection itself with 507, which marks the cut. The token is a real one from Radicale, so the
  // follow-up request is one it can answer.
  cut.body = "<d:multistatus xmlns:d=\"DAV:\"><d:response><d:href>" + bookPath_ +
             "early.vcf</d:href><d:propstat><d:prop><d:getetag>\"x1\"</d:getetag></d:prop>"
             "<d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>"
             "<d:response><d:href>" +
             bookPath_ +
             "</d:href><d:status>HTTP/1.1 507 Insufficient Storage</d:status></d:response>"
             "<d:sync-token>" +
             start.value().token + "</d:sync-token></d:multistatus>";
  proxy.SetRule(cut);
  sync::HttpClient http(Account());
  DavClient dav(http);
  auto delta = dav.SyncCollection(proxy.Url(bookPath_), "");
  ASSERT_TRUE(delta) << delta.failure().message;
  std::vector<std::string> names;
  for (const sync::RemoteEntry& entry : delta.value().changed)
    names.push_back(Key(entry.url).substr(Key(entry.url).rfind('/') + 1));
  std::sort(names.begin(), names.end());
  // early.vcf can come only from the made-up answer and late.vcf only from the real one, so having
  // both proves that the two parts were merged.
  EXPECT_EQ(names, (std::vector<std::string>{"early.vcf", "late.vcf"}));
  EXPECT_EQ(proxy.FaultsApplied(), 1);
}

}  // namespace
}  // namespace qv::testing
