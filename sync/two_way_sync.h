// The two-way sync of one collection with the database's items of its kind.
//
// One run: ask the server what changed since the last run (the
// sync-collection report from the token kept then, or the list of ETags
// compared with the ETags kept), fetch those items and bring them in
// (merging with this side's changes), then send this side's additions,
// changes and deletions.  Every write to the server carries the version it
// replaces (If-Match) or asks that nothing be there yet (If-None-Match), so
// a change made on the server meanwhile is never overwritten: it is fetched
// and merged instead.  The token is kept only when every change from the
// server was brought in.
//
// What wins where both sides did something to one item since the last run:
//   changed here and there     merged property by property (item_merge.h)
//   deleted here, changed there   the server's version comes back here
//   changed here, deleted there   this side's version goes back to the server
//   deleted on both sides      forgotten
// On the first run an item found on both sides by its UID is matched, not
// duplicated: if the two differ they are merged.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "sync/dav_client.h"
#include "sync/dav_discovery.h"
#include "sync/local_store.h"

namespace qv::sync {

struct SyncCounts {
  int receivedNew = 0, receivedChanged = 0, receivedDeleted = 0;
  int sentNew = 0, sentChanged = 0, sentDeleted = 0;
  int merged = 0;     // items changed on both sides
  int conflicts = 0;  // properties both sides changed differently

  bool operator==(const SyncCounts&) const = default;
};

struct CollectionSummary {
  CollectionKind kind = CollectionKind::AddressBook;
  std::string url;
  SyncCounts counts;
  bool complete = false;  // every change went both ways
};

struct SyncSummary {
  std::vector<CollectionSummary> collections;
  std::vector<std::string> notes;     // conflicts, items kept or passed over, by name
  std::vector<std::string> failures;  // what was left for the next run, and why

  bool Complete() const;
};

struct SyncProgress {
  CollectionKind kind;
  std::string_view step;  // "looking for changes", "receiving", "sending"
  std::size_t done = 0, total = 0;
};
using ProgressHook = std::function<void(const SyncProgress&)>;

// Adds the run's summary of the collection to `summary`.  False when the run
// stopped early (the server failed or could not be reached, the database
// refused a change): what was done stays done, the next run goes on from there.
bool SyncCollection(DavClient& dav, LocalStore& store, const DavCollection& collection,
                    const ProgressHook& progress, SyncSummary& summary);

// The name of a new item's resource in a collection: its UID, made safe,
// with the kind's extension.  The same for the same UID, so that an upload
// repeated after a cut run finds its first copy instead of making another.
std::string ResourceUrl(const DavCollection& collection, const std::string& uid);

}  // namespace qv::sync
