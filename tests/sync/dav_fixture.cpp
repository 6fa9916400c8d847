/*
 * Keeps one Radicale running for a test suite and gives each test a signed-in client with an
 * address book and a calendar named after the test. The server sits in a static pointer; a failed
 * start leaves it null and keeps the reason, with which the set-up of each test then fails. The
 * remaining functions build small card, event and to-do texts, run a sync that has to complete, or
 * read a collection back by UID through the client made in set-up.
 */
#include "dav_fixture.h"

#include "sync/item_merge.h"

namespace qv::testing {

RadicaleServer* DavFixture::server_ = nullptr;
std::string DavFixture::startProblem_;

void DavFixture::SetUpTestSuite() {
  // The null check keeps a repeated call from replacing, and so leaking, a running server.
  if (server_ != nullptr || !RadicaleInstalled()) return;
  server_ = new RadicaleServer();
  if (!server_->Start(startProblem_)) {
    delete server_;
    server_ = nullptr;
  }
}

void DavFixture::TearDownTestSuite() {
  // Deleting null is harmless, so this also fits a server that never started. The reset lets
  // another suite built on this fixture start its own.
  delete server_;
  server_ = nullptr;
}

sync::HttpSettings DavFixture::Account(const std::string& user, const std::string& password) {
  sync::HttpSettings settings;
  settings.user = user;
  settings.password = password;
  settings.requestTimeoutMs = 10'000;
  return settings;
}

void DavFixture::SetUp() {
  // The skip has to come before the assertion: without Radicale the pointer is null too, and the
  // test would fail when it should be skipped.
  if (!RadicaleInstalled()) GTEST_SKIP() << "radicale is not installed";
  ASSERT_NE(server_, nullptr) << startProblem_;
  // The client is built on http_, which the class declares before dav_, so http_ is destroyed
  // after it.
  http_ = std::make_unique<sync::HttpClient>(Account());
  dav_ = std::make_unique<sync::DavClient>(*http_);
  std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  // A slash would add a path level: "Name/0" would give ".../Name/0-book/", a collection inside
  // one that does not exist.
  for (char& c : name)
    if (c == '/') c = '-';  // a parameterised test's name
  bookPath_ = std::string("/") + kRadicaleUser + "/" + name + "-book/";
  calendarPath_ = std::string("/") + kRadicaleUser + "/" + name + "-calendar/";
  auto book = dav_->MakeCollection(BookUrl(), sync::CollectionKind::AddressBook, name + " book");
  ASSERT_TRUE(book) << book.failure().message;
  auto calendar =
      dav_->MakeCollection(CalendarUrl(), sync::CollectionKind::Calendar, name + " calendar");
  ASSERT_TRUE(calendar) << calendar.failure().message;
}

// The name fills the first of the five parts of N, so "Ada" gives "N:Ada;;;;". Both arguments go
// in unescaped, so a semicolon or line break in them would change the card's structure.
std::string DavFixture::Card(const std::string& uid, const std::string& name) {
  return "BEGIN:VCARD\r\nVERSION:4.0\r\nUID:" + uid + "\r\nFN:" + name + "\r\nN:" + name +
         ";;;;\r\nEND:VCARD\r\n";
}

std::string DavFixture::Event(const std::string& uid, const std::string& summary) {
  return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//qv tests//EN\r\nBEGIN:VEVENT\r\nUID:" + uid +
         "\r\nDTSTAMP:20240301T090000Z\r\nDTSTART:20240305T100000Z\r\nDURATION:PT1H\r\nSUMMARY:" +
         summary + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

std::string DavFixture::Todo(const std::string& uid, const std::string& summary) {
  return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//qv tests//EN\r\nBEGIN:VTODO\r\nUID:" + uid +
         "\r\nDTSTAMP:20240301T090000Z\r\nDUE:20240306T170000Z\r\nSUMMARY:" + summary +
         "\r\nEND:VTODO\r\nEND:VCALENDAR\r\n";
}

sync::SyncSummary DavFixture::CompleteRun(sync::DavClient& dav, sync::LocalStore& store,
                                          const sync::DavCollection& collection) {
  sync::SyncSummary summary;
  const bool done = sync::SyncCollection(dav, store, collection, {}, summary);
  // The return value and the summary must both report success. EXPECT is used because ASSERT
  // cannot stand in a function that returns a value.
  EXPECT_TRUE(done && summary.Complete()) << Lines(summary.failures);
  return summary;
}

std::string DavFixture::Lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

std::map<std::string, sync::RemoteObject> DavFixture::ServerItems(const std::string& collectionUrl,
                                                                  sync::CollectionKind kind) {
  std::map<std::string, sync::RemoteObject> items;
  auto listed = dav_->ListEntries(collectionUrl);
  EXPECT_TRUE(listed) << listed.failure().message;
  // The check above records the failure but does not leave the function, so this return is needed
  // before the value is read.
  if (!listed) return items;
  std::vector<std::string> urls;
  for (const sync::RemoteEntry& entry : listed.value()) urls.push_back(entry.url);
  auto fetched = dav_->Fetch(collectionUrl, kind, urls);
  EXPECT_TRUE(fetched) << fetched.failure().message;
  if (!fetched) return items;
  for (sync::RemoteObject& object : fetched.value().found) {
    sync::ParsedItem item;
    std::string error;
    EXPECT_TRUE(sync::ParseItem(kind, object.data, item, error)) << error;
    // Checked before the assignment below, which would silently replace the first of two resources
    // with the same UID.
    EXPECT_EQ(items.count(item.uid), 0u) << "two resources for " << item.uid;
    items[item.uid] = std::move(object);
  }
  return items;
}

}  // namespace qv::testing
