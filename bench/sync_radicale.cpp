// The two-way sync against a real Radicale with 10,000 contacts: a first
// sync that brings them all in, a first sync that finds them all on both
// sides and matches them by UID, and incremental syncs with one change on
// either side.  Uploading is timed on 1,000 new contacts: the server's
// write of each card is the cost there.
//
// The same runs follow with the database's files as the database side (the
// store qvio sync uses), and `qvio sync` itself is timed as a user runs it
// for an incremental sync: the process, the files opened, the server asked
// for its collections, both collections synced.  The in-memory runs show
// what of that time is the sync's and the server's.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/transaction.h"
#include "exchange/data_directory.h"
#include "records/contact_records.h"
#include "records/identities.h"
#include "sync/database_store.h"
#include "sync/dav_discovery.h"
#include "sync/two_way_sync.h"
#include "tests/sync/memory_store.h"
#include "tests/sync/radicale_server.h"

namespace {

using Clock = std::chrono::steady_clock;
using qv::sync::CollectionKind;

constexpr int kContacts = 10000;
constexpr int kUploads = 1000;

std::string Card(int n, const std::string& name) {
  return "BEGIN:VCARD\r\nVERSION:4.0\r\nUID:bench-" + std::to_string(n) + "\r\nFN:" + name +
         "\r\nN:" + name + ";;;;\r\nORG:Company " + std::to_string(n % 97) +
         "\r\nTEL;TYPE=work:+1 555 " + std::to_string(1000 + n % 9000) +
         "\r\nEMAIL;TYPE=work:contact" + std::to_string(n) + "@example.org\r\nADR;TYPE=work:;;" +
         std::to_string(n) + " Main Street;Springfield;IL;62701;USA\r\nEND:VCARD\r\n";
}

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

struct Bench {
  qv::testing::RadicaleServer server;
  std::unique_ptr<qv::sync::HttpClient> http;
  std::unique_ptr<qv::sync::DavClient> dav;

  qv::sync::DavCollection Collection(const std::string& name) {
    auto inspected = qv::sync::InspectCollection(*dav, server.Url("/anna/" + name + "/"));
    if (!inspected) std::fprintf(stderr, "%s\n", inspected.failure().message.c_str());
    return inspected.value();
  }
  // Timed run; prints the line and the counts.
  double Run(const char* what, qv::sync::LocalStore& store, const qv::sync::DavCollection& book) {
    qv::sync::SyncSummary summary;
    const auto start = Clock::now();
    const bool done = qv::sync::SyncCollection(*dav, store, book, {}, summary);
    std::string reason;
    store.Flush(reason);
    const double took = Seconds(start);
    const qv::sync::SyncCounts& c = summary.collections.back().counts;
    std::printf("  %-52s %8.3f s   (in %d new %d changed, out %d new %d changed)%s\n", what, took,
                c.receivedNew, c.receivedChanged, c.sentNew, c.sentChanged,
                done && summary.Complete() ? "" : "  INCOMPLETE");
    return took;
  }
};

// Cards written into the server's storage folder as its filesystem storage
// keeps them, then read once so that the server has them in its cache.
void Seed(Bench& bench, const std::string& name, int count) {
  const std::string folder = bench.server.Folder() + "/collections/collection-root/anna/" + name;
  std::filesystem::create_directories(folder);
  std::ofstream(folder + "/.Radicale.props") << "{\"tag\": \"VADDRESSBOOK\"}";
  for (int n = 0; n < count; ++n)
    std::ofstream(folder + "/bench-" + std::to_string(n) + ".vcf", std::ios::binary)
        << Card(n, "Contact " + std::to_string(n));
  const auto start = Clock::now();
  bench.dav->SyncCollection(bench.server.Url("/anna/" + name + "/"), "");
  std::printf("  (the server reads %d new cards into its cache once: %.1f s, not counted)\n", count,
              Seconds(start));
}

// The database's files of `directory`, open for the time of one step.
class OpenDatabase {
 public:
  explicit OpenDatabase(const std::string& directory) {
    std::string reason;
    if (!qv::OpenDataDirectory(directory, qv::DataAccess::Write, reason))
      std::fprintf(stderr, "sync_radicale: %s\n", reason.c_str());
  }
  ~OpenDatabase() { qv::CloseDataDirectory(); }
};

// The title of the contact with that UID, as an edit on its screen sets it.
void EditTitle(const std::string& directory, const std::string& uid, const std::string& title) {
  OpenDatabase open(directory);
  qv::RecordFileSet& files = qv::ApplicationFiles();
  const auto holder = qv::HolderOfUid(files, uid);
  if (!holder) return;
  qv::BeginUpdate();
  qv::RecordFile& contacts = files[qv::FileId::Contacts];
  const int32_t record = qv::FindContactRecord(files, holder->contactNumber);
  contacts.SetText(qv::contact::TITLE, title);
  contacts.WriteBuffer(record);
  qv::CommitUpdate();
}

std::string Scratch(const std::string& name) {
  const std::string path = std::filesystem::temp_directory_path() / ("qv-sync-bench-" + name);
  std::filesystem::remove_all(path);
  std::filesystem::create_directories(path);
  return path;
}

// One timed run of `qvio sync` on the directory, as a user runs it.
double QvioRun(const char* what, const std::string& directory, const std::string& configHome) {
  const std::string command = "XDG_CONFIG_HOME='" + configHome +
                              "' " QV_BUILD_DIR "/qvio --data '" + directory + "' sync >/dev/null";
  const auto start = Clock::now();
  const int status = std::system(command.c_str());
  const double took = Seconds(start);
  std::printf("  %-52s %8.3f s%s\n", what, took, status == 0 ? "" : "  FAILED");
  return took;
}

void DatabaseRuns(Bench& bench, const qv::sync::DavCollection& book) {
  std::printf("the database's files as the database side, %d contacts on the server\n", kContacts);
  const std::string directory = Scratch("data");
  {
    OpenDatabase open(directory);
    qv::sync::DatabaseStore store;
    bench.Run("first sync, all brought into the files", store, book);
  }
  {
    // The same contacts here and there, no sync state: matched by UID.
    std::filesystem::remove(directory + "/QVSYNC.DAT");
    std::filesystem::remove(directory + "/QVSYNC.K1");
    OpenDatabase open(directory);
    qv::sync::DatabaseStore store;
    bench.Run("first sync, all on both sides, matched by UID", store, book);
  }
  {
    OpenDatabase open(directory);
    qv::sync::DatabaseStore store;
    bench.Run("incremental sync, nothing changed", store, book);
  }
  auto listed = bench.dav->ListEntries(book.url);
  for (const qv::sync::RemoteEntry& entry : listed.value())
    if (entry.url.ends_with("/bench-4711.vcf"))
      bench.dav->Put(entry.url, CollectionKind::AddressBook, Card(4711, "Changed Again"),
                     entry.etag);
  {
    OpenDatabase open(directory);
    qv::sync::DatabaseStore store;
    bench.Run("incremental sync, one change on the server", store, book);
  }
  EditTitle(directory, "bench-42", "Changed Here");
  {
    OpenDatabase open(directory);
    qv::sync::DatabaseStore store;
    bench.Run("incremental sync, one change here", store, book);
  }

  // qvio sync as a user runs it (the calendar is an empty one).
  const std::string configHome = Scratch("config");
  std::filesystem::create_directories(configHome + "/quorvantel");
  bench.dav->MakeCollection(bench.server.Url("/anna/calendar/"), CollectionKind::Calendar,
                            "calendar");
  std::ofstream(configHome + "/quorvantel/sync.conf")
      << "url = " << bench.server.Url("/") << "\nuser = " << qv::testing::kRadicaleUser
      << "\npassword-file = password\naddress-book = /anna/book/\ncalendar = /anna/calendar/\n"
      << "timeout = 600\n";
  std::ofstream(configHome + "/quorvantel/password") << qv::testing::kRadicalePassword << "\n";
  std::filesystem::permissions(
      configHome + "/quorvantel/password",
      std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  QvioRun("qvio sync, nothing changed", directory, configHome);
  EditTitle(directory, "bench-43", "Changed Here");
  QvioRun("qvio sync, one change here", directory, configHome);

  std::printf("uploading %d new contacts from the files to an empty address book\n", kUploads);
  bench.dav->MakeCollection(bench.server.Url("/anna/db-uploads/"), CollectionKind::AddressBook,
                            "db-uploads");
  const qv::sync::DavCollection uploads = bench.Collection("db-uploads");
  const std::string generated = Scratch("generated");
  const std::string made =
      QV_BUILD_DIR "/qvgen '" + generated + "' " + std::to_string(kUploads) + " 7 >/dev/null";
  if (std::system(made.c_str()) != 0) std::fprintf(stderr, "sync_radicale: qvgen failed\n");
  OpenDatabase open(generated);
  qv::sync::DatabaseStore store;
  const double took = bench.Run("first sync, all sent from the files", store, uploads);
  std::printf("  %.1f ms per card\n", 1000 * took / kUploads);
}

}  // namespace

int main() {
  Bench bench;
  std::string problem;
  if (!bench.server.Start(problem)) {
    std::fprintf(stderr, "sync_radicale: %s\n", problem.c_str());
    return 1;
  }
  qv::sync::HttpSettings settings;
  settings.user = qv::testing::kRadicaleUser;
  settings.password = qv::testing::kRadicalePassword;
  settings.requestTimeoutMs = 600'000;
  bench.http = std::make_unique<qv::sync::HttpClient>(settings);
  bench.dav = std::make_unique<qv::sync::DavClient>(*bench.http);
  // Radicale makes the user's principal at the first request.
  bench.dav->Propfind(bench.server.Url("/anna/"), 0, "<d:resourcetype/>");

  std::printf("sync against Radicale, %d contacts on the server\n", kContacts);
  Seed(bench, "book", kContacts);
  const qv::sync::DavCollection book = bench.Collection("book");

  qv::testing::MemoryStore empty;
  bench.Run("first sync, all brought in", empty, book);

  qv::testing::MemoryStore both;
  for (int n = 0; n < kContacts; ++n)
    both.ItemsOf(CollectionKind::AddressBook)["bench-" + std::to_string(n)] =
        Card(n, "Contact " + std::to_string(n));
  bench.Run("first sync, all on both sides, matched by UID", both, book);
  bench.Run("incremental sync, nothing changed", both, book);

  auto listed = bench.dav->ListEntries(book.url);
  for (const qv::sync::RemoteEntry& entry : listed.value())
    if (entry.url.ends_with("/bench-4711.vcf"))
      bench.dav->Put(entry.url, CollectionKind::AddressBook, Card(4711, "Changed There"),
                     entry.etag);
  bench.Run("incremental sync, one change on the server", both, book);
  both.ItemsOf(CollectionKind::AddressBook)["bench-42"] = Card(42, "Changed Here");
  bench.Run("incremental sync, one change here", both, book);

  std::printf("uploading %d new contacts to an empty address book\n", kUploads);
  bench.dav->MakeCollection(bench.server.Url("/anna/uploads/"), CollectionKind::AddressBook,
                            "uploads");
  const qv::sync::DavCollection uploads = bench.Collection("uploads");
  qv::testing::MemoryStore fresh;
  for (int n = 0; n < kUploads; ++n)
    fresh.ItemsOf(CollectionKind::AddressBook)["bench-" + std::to_string(n)] =
        Card(n, "Contact " + std::to_string(n));
  const double took = bench.Run("first sync, all sent", fresh, uploads);
  std::printf("  %.1f ms per card\n", 1000 * took / kUploads);

  DatabaseRuns(bench, book);
  return 0;
}
