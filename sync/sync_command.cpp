/*
 * Parses the words of the command into a configuration path and two flags, then runs either a
 * check or a sync. Both go through Discover, which loads settings and password, builds the clients
 * and chooses the collections. The check prints the choice; the sync opens the data directory
 * before its first request, runs the chosen collections one after the other into a single summary,
 * closes the directory and prints from the summary. Results go to standard output and failures to
 * standard error, and the exit code follows from the summary and its counts.
 */
#include "sync/sync_command.h"

#include <cstdio>
#include <memory>

#include "exchange/data_directory.h"
#include "sync/database_store.h"
#include "sync/dav_discovery.h"
#include "sync/sync_config.h"
#include "sync/two_way_sync.h"

namespace qv::sync {
namespace {

constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;
constexpr int kPartlyDone = 3;

// Gives back the exit code, so that a caller reports and leaves in one statement.
int Fail(const std::string& message) {
  std::fprintf(stderr, "qvio: sync: %s\n", message.c_str());
  return kFailed;
}

int Usage(const std::string& problem) {
  std::fprintf(stderr,
               "qvio: %s\nusage: qvio [--data DIR] sync [--check] [--progress] [--config FILE]\n",
               problem.c_str());
  return kUsage;
}

std::string Describe(const DavCollection& collection) {
  std::string text = collection.displayName.empty() ? "" : "\"" + collection.displayName + "\" ";
  text += "at " + collection.url;
  std::vector<std::string> traits;
  if (collection.kind == CollectionKind::Calendar) {
    if (collection.events && collection.todos)
      traits.push_back("events and to-dos");
    else if (collection.events)
      traits.push_back("events only: to-dos are not synced");
    else
      traits.push_back("to-dos only: calls and meetings are not synced");
  }
  // This trait is added for both kinds, so the list is never empty and the loop below is sure to
  // open the parenthesis that the return closes. A calendar with both kinds of item ends in
  // "(events and to-dos; changes by ETags)".
  traits.push_back(collection.syncReport ? "changes by sync report" : "changes by ETags");
  for (std::size_t i = 0; i < traits.size(); ++i) text += (i ? "; " : " (") + traits[i];
  return text + ")";
}

// Settings and password; "" or what stops the sync.
std::string Prepare(const std::string& configPath, SyncSettings& settings, std::string& password) {
  if (configPath.empty()) return "no configuration directory (neither XDG_CONFIG_HOME nor HOME)";
  std::string reason;
  if (!LoadSyncConfig(configPath, settings, reason)) {
    // LoadSyncConfig gives a reason in words and no code, so a file that does not exist is told by
    // the system's error text. Any other reason is passed on unchanged.
    if (reason.find("No such file") != std::string::npos)
      return "no configuration: write the server's url and your user into " + configPath +
             " (README: Syncing with a server)";
    return reason;
  }
  if (!ReadPassword(settings, password, reason)) return reason;
  return "";
}

// What the server offers to sync with: the address book and the calendar
// the configuration names (or the only ones there are).
struct Found {
  SyncSettings settings;
  std::vector<DavCollection> collections;
  std::vector<std::string> missing;  // "address book: none, ..."
};

// Returns kDone, which is 0, or an exit code whose message is already printed, so callers test the
// result as a condition. The caller owns both clients and goes on using them through `dav`, a
// plain pointer into `client`. As `client` is built on `*http`, callers declare `http` first,
// which has it destroyed after `client`.
int Discover(const std::string& configPath, DavClient*& dav, std::unique_ptr<HttpClient>& http,
             std::unique_ptr<DavClient>& client, Found& found) {
  std::string password;
  const std::string problem = Prepare(configPath, found.settings, password);
  if (!problem.empty()) return Fail(problem);
  http = std::make_unique<HttpClient>(ClientSettings(found.settings, password));
  client = std::make_unique<DavClient>(*http);
  dav = client.get();
  DavResult<DiscoveredCollections> discovered = DiscoverCollections(*dav, found.settings.url);
  if (!discovered) return Fail(discovered.failure().message);
  for (CollectionKind kind : {CollectionKind::AddressBook, CollectionKind::Calendar}) {
    const bool book = kind == CollectionKind::AddressBook;
    DavResult<DavCollection> collection = ChooseCollection(
        discovered.value(), kind, book ? found.settings.addressBook : found.settings.calendar);
    if (collection)
      found.collections.push_back(collection.value());
    else
      found.missing.push_back(std::string(book ? "address book" : "calendar") + ": none, " +
                              collection.failure().message);
  }
  // One of the two collections is enough: the other is listed in `missing` with its reason and the
  // run goes on. Only when neither was found does the command fail.
  if (found.collections.empty()) return Fail("nothing to sync with at " + found.settings.url);
  return kDone;
}

const char* KindName(CollectionKind kind) {
  return kind == CollectionKind::AddressBook ? "address book" : "calendar";
}

// Does not open the data directory, so it can run while another program holds the database's
// files.
int Check(const std::string& configPath) {
  DavClient* dav = nullptr;
  std::unique_ptr<HttpClient> http;
  std::unique_ptr<DavClient> client;
  Found found;
  if (const int failed = Discover(configPath, dav, http, client, found)) return failed;
  // The temporary string with the user's name lives until the end of this whole statement, so its
  // c_str() is still valid while printf reads it.
  std::printf("configuration: %s\nserver: %s%s\n", configPath.c_str(), found.settings.url.c_str(),
              found.settings.user.empty() ? "" : (" (as " + found.settings.user + ")").c_str());
  for (const DavCollection& collection : found.collections)
    std::printf("%s: %s\n", KindName(collection.kind), Describe(collection).c_str());
  for (const std::string& missing : found.missing) std::printf("%s\n", missing.c_str());
  return kDone;
}

// Merged items are counted apart from received and sent ones. With receivedNew 2, merged 1 and
// conflicts 1 the text is "from the server 2 new, 0 changed, 0 deleted; 1 changed on both sides
// and merged (1 conflicting property kept in the notes)".
std::string CountsText(const SyncCounts& c) {
  const int received = c.receivedNew + c.receivedChanged + c.receivedDeleted;
  const int sent = c.sentNew + c.sentChanged + c.sentDeleted;
  if (received == 0 && sent == 0 && c.merged == 0) return "nothing to do";
  std::string text;
  const auto part = [&](const std::string& words) { text += (text.empty() ? "" : "; ") + words; };
  if (received > 0)
    part("from the server " + std::to_string(c.receivedNew) + " new, " +
         std::to_string(c.receivedChanged) + " changed, " + std::to_string(c.receivedDeleted) +
         " deleted");
  if (sent > 0)
    part("to the server " + std::to_string(c.sentNew) + " new, " + std::to_string(c.sentChanged) +
         " changed, " + std::to_string(c.sentDeleted) + " deleted");
  if (c.merged > 0)
    part(std::to_string(c.merged) + " changed on both sides and merged" +
         (c.conflicts > 0
              ? " (" + std::to_string(c.conflicts) + " conflicting " +
                    (c.conflicts == 1 ? "property" : "properties") + " kept in the notes)"
              : ""));
  return text;
}

// Compares each collection's counts with a fresh SyncCounts; this decides between the exit codes
// for a partial and a failed sync.
bool AnythingDone(const SyncSummary& summary) {
  for (const CollectionSummary& collection : summary.collections)
    if (!(collection.counts == SyncCounts{})) return true;
  return false;
}

void PrintProgress(const SyncProgress& progress) {
  // Receiving or sending nothing is no step worth a line.
  if (progress.total == 0 && progress.step != "looking for changes") return;
  // The step is printed by its length, since a view of characters need not end in a zero; the
  // precision of %.*s must be an int, hence the casts.
  if (progress.total > 0)
    std::printf("%s: %.*s %zu of %zu\n", KindName(progress.kind),
                static_cast<int>(progress.step.size()), progress.step.data(), progress.done,
                progress.total);
  else
    std::printf("%s: %.*s\n", KindName(progress.kind), static_cast<int>(progress.step.size()),
                progress.step.data());
  // Output to a pipe is buffered in blocks, so without this a program following the progress would
  // see the lines late or all at once.
  std::fflush(stdout);
}

int Sync(const std::string& dataDirectory, const std::string& configPath, bool progress) {
  // The files first: while the program has them open, nothing is asked of
  // the server.
  std::string reason;
  if (!OpenDataDirectory(dataDirectory, DataAccess::Write, reason)) return Fail(reason);
  DavClient* dav = nullptr;
  std::unique_ptr<HttpClient> http;
  std::unique_ptr<DavClient> client;
  Found found;
  if (const int failed = Discover(configPath, dav, http, client, found)) {
    // The directory is open by now and has to be closed on this way out as well; Discover has
    // printed the reason.
    CloseDataDirectory();
    return failed;
  }
  SyncSummary summary;
  // An empty hook means no progress lines: it is tested before each call.
  const ProgressHook hook = progress ? ProgressHook(PrintProgress) : ProgressHook();
  // The result of each run is not looked at here because the summary records it. A failure in the
  // address book therefore does not keep the calendar from being synced.
  for (const DavCollection& collection : found.collections) {
    DatabaseStore store;
    SyncCollection(*dav, store, collection, hook, summary);
  }
  CloseDataDirectory();
  for (const CollectionSummary& collection : summary.collections)
    std::printf("%s: %s\n", KindName(collection.kind), CountsText(collection.counts).c_str());
  for (const std::string& missing : found.missing) std::printf("%s\n", missing.c_str());
  for (const std::string& note : summary.notes) std::printf("note: %s\n", note.c_str());
  for (const std::string& failure : summary.failures)
    std::fprintf(stderr, "qvio: sync: %s\n", failure.c_str());
  if (summary.Complete()) {
    std::printf("synced\n");
    return kDone;
  }
  std::fprintf(stderr, "qvio: sync: not complete; the next sync goes on from here\n");
  // Something counted before the failure stays in place, which gives 3; a run that counted nothing
  // gives 1.
  return AnythingDone(summary) ? kPartlyDone : kFailed;
}

}  // namespace

int RunSyncCommand(const std::string& dataDirectory, std::vector<std::string> words) {
  // May be empty when there is no home directory. That is reported only in Prepare, so --config
  // still works without one.
  std::string configPath = SyncConfigPath();
  bool check = false, progress = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (words[i] == "--check") {
      check = true;
    } else if (words[i] == "--progress") {
      progress = true;
    } else if (words[i] == "--config" && i + 1 < words.size()) {
      configPath = words[++i];
    } else {
      return Usage("unexpected " + words[i]);
    }
  }
  return check ? Check(configPath) : Sync(dataDirectory, configPath, progress);
}

}  // namespace qv::sync
