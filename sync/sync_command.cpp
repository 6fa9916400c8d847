#include "sync/sync_command.h"

#include <cstdio>

#include "sync/dav_discovery.h"
#include "sync/sync_config.h"

namespace qv::sync {
namespace {

constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

int Fail(const std::string& message) {
  std::fprintf(stderr, "qvio: sync: %s\n", message.c_str());
  return kFailed;
}

int Usage(const std::string& problem) {
  std::fprintf(stderr, "qvio: %s\nusage: qvio [--data DIR] sync --check [--config FILE]\n",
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
  traits.push_back(collection.syncReport ? "changes by sync report" : "changes by ETags");
  for (std::size_t i = 0; i < traits.size(); ++i) text += (i ? "; " : " (") + traits[i];
  return text + ")";
}

// Settings and password; "" or what stops the sync.
std::string Prepare(const std::string& configPath, SyncSettings& settings, std::string& password) {
  if (configPath.empty()) return "no configuration directory (neither XDG_CONFIG_HOME nor HOME)";
  std::string reason;
  if (!LoadSyncConfig(configPath, settings, reason)) {
    if (reason.find("No such file") != std::string::npos)
      return "no configuration: write the server's url and your user into " + configPath +
             " (README: Syncing with a server)";
    return reason;
  }
  if (!ReadPassword(settings, password, reason)) return reason;
  return "";
}

int Check(const std::string& configPath) {
  SyncSettings settings;
  std::string password;
  const std::string problem = Prepare(configPath, settings, password);
  if (!problem.empty()) return Fail(problem);
  HttpClient http(ClientSettings(settings, password));
  DavClient dav(http);
  DavResult<DiscoveredCollections> found = DiscoverCollections(dav, settings.url);
  if (!found) return Fail(found.failure().message);
  std::printf("configuration: %s\nserver: %s%s\n", configPath.c_str(), settings.url.c_str(),
              settings.user.empty() ? "" : (" (as " + settings.user + ")").c_str());
  int chosen = 0;
  for (CollectionKind kind : {CollectionKind::AddressBook, CollectionKind::Calendar}) {
    const bool book = kind == CollectionKind::AddressBook;
    DavResult<DavCollection> collection =
        ChooseCollection(found.value(), kind, book ? settings.addressBook : settings.calendar);
    const char* label = book ? "address book" : "calendar";
    if (collection) {
      ++chosen;
      std::printf("%s: %s\n", label, Describe(collection.value()).c_str());
    } else {
      std::printf("%s: none, %s\n", label, collection.failure().message.c_str());
    }
  }
  if (chosen == 0) return Fail("nothing to sync with at " + settings.url);
  return kDone;
}

}  // namespace

int RunSyncCommand(const std::string& dataDirectory, std::vector<std::string> words) {
  (void)dataDirectory;
  std::string configPath = SyncConfigPath();
  bool check = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (words[i] == "--check") {
      check = true;
    } else if (words[i] == "--config" && i + 1 < words.size()) {
      configPath = words[++i];
    } else {
      return Usage("unexpected " + words[i]);
    }
  }
  if (!check) return Usage("this version of sync only checks the configuration: sync --check");
  return Check(configPath);
}

}  // namespace qv::sync
