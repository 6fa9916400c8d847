/*
 * Brings one collection and the database to the same items, using the text both held after the
 * last sync, the base, to tell which side changed. CollectionRun loads the local items and states,
 * asks for the server's changes, takes them in and then sends what differs here. The server's
 * changes come first, so that an item changed on both sides is merged once, and handled_ keeps the
 * sending half off items already dealt with. The sync token is stored last and only if each change
 * from the server was settled. A failure either leaves one item for the next run or ends this one,
 * and a step that ends it still flushes what was done.
 */
#include "sync/two_way_sync.h"

#include <map>
#include <optional>
#include <set>

#include "exchange/content_lines.h"
#include "sync/item_merge.h"
#include "sync/urls.h"

namespace qv::sync {
namespace {

// What the server holds that this side has not seen.
struct RemoteChanges {
  std::vector<RemoteEntry> changed;
  std::vector<std::string> removed;
  std::string token;
};

// A failure that makes every further request pointless, or that a retry
// might mend: the run stops.  Others concern one item only.
bool StopsTheRun(const DavFailure& failure) {
  return failure.kind == DavFailure::Kind::Transport || failure.status == 401 ||
         failure.status == 407 || failure.status >= 500;
}

// URLs are matched by path alone, so it does not matter whether the server names a resource by its
// full address or by its path.
std::string Key(const std::string& url) { return CanonicalPath(UrlPath(url)); }

// An object serves a single run, since its counts, flags and handled UIDs start empty and are not
// reset. It keeps references to what it was given, which must outlive it.
class CollectionRun {
 public:
  CollectionRun(DavClient& dav, LocalStore& store, const DavCollection& collection,
                const ProgressHook& progress, SyncSummary& summary)
      : dav_(dav),
        store_(store),
        collection_(collection),
        kind_(collection.kind),
        progress_(progress),
        summary_(summary) {}

  bool Run() {
    Load();
    RemoteChanges changes;
    if (!FindRemoteChanges(changes)) return Finish(false);
    if (!BringIn(changes)) return Finish(false);
    if (!SendOut()) return Finish(false);
    // With the old token the next report names the same changes again, so the token moves on only
    // when none of them is still open. It is empty when the server was listed by ETags.
    if (allReceived_ && !changes.token.empty()) {
      std::string reason;
      if (!store_.SetSyncToken(kind_, collection_.url, changes.token, reason))
        return Fail("the sync token could not be kept: " + reason);
    }
    return Finish(true);
  }

 private:
  // --- what both sides hold -------------------------------------------
  void Load() {
    // The subscript copies the UID as the map's key before the assignment moves the item's
    // contents away.
    for (LocalItem& item : store_.Items(kind_))
      if (Takes(item.text)) locals_[item.uid] = std::move(item);
    for (ItemState& state : store_.States(kind_)) {
      // Read from `state` before the next statement moves it. Both maps are filled together, so a
      // UID found in byUrl_ is sure to have a state.
      byUrl_[Key(state.url)] = state.uid;
      states_[state.uid] = std::move(state);
    }
  }

  // A calendar that takes only events, or only to-dos, is not sent the
  // other kind (the server would refuse each one at every run).
  bool Takes(const std::string& text) const {
    if (kind_ != CollectionKind::Calendar) return true;
    // The newline in front ties the match to the start of a line, so the same words inside a
    // property's value do not count. Anything that is not a to-do is treated as an event.
    const bool todo = text.find("\nBEGIN:VTODO") != std::string::npos;
    return todo ? collection_.todos : collection_.events;
  }

  // The maps do not change after Load, so these pointers hold for the whole run. They show what
  // was known before it: a state written during the run is not seen here.
  const ItemState* StateOf(const std::string& uid) const {
    const auto found = states_.find(uid);
    return found == states_.end() ? nullptr : &found->second;
  }
  const LocalItem* LocalOf(const std::string& uid) const {
    const auto found = locals_.find(uid);
    return found == locals_.end() ? nullptr : &found->second;
  }
  std::string UidAt(const std::string& url) const {
    const auto found = byUrl_.find(Key(url));
    return found == byUrl_.end() ? "" : found->second;
  }

  // --- outcome ------------------------------------------------------------
  bool Finish(bool complete) {
    // What was done stays done, complete or not.
    std::string reason;
    // Flushes even after a failure. The collection's row needs allDone_ as well, since a run can
    // reach its end with single items left over; the returned value tells only whether it reached
    // the end.
    if (!store_.Flush(reason)) complete = Fail("the database: " + reason);
    summary_.collections.push_back({kind_, collection_.url, counts_, complete && allDone_});
    return complete;
  }
  bool Fail(const std::string& message) {
    summary_.failures.push_back(message);
    return false;
  }
  // An item left for the next run; false when the failure stops the run.
  bool Leave(const DavFailure& failure) {
    summary_.failures.push_back(failure.message);
    allDone_ = false;
    return !StopsTheRun(failure);
  }
  void Note(const std::string& text) { summary_.notes.push_back(text); }
  void Progress(std::string_view step, std::size_t done, std::size_t total) {
    if (progress_) progress_({kind_, step, done, total});
  }

  // --- the server's changes -------------------------------------------------
  bool FindRemoteChanges(RemoteChanges& changes) {
    Progress("looking for changes", 0, 0);
    const std::string token = store_.SyncToken(kind_, collection_.url);
    bool everything = true;
    if (collection_.syncReport) {
      // An empty token asks for the whole collection. If a kept token is rejected, the second
      // request is such a whole listing and `everything` stays true; if it is accepted,
      // `everything` becomes false and only the removals the report names count.
      DavResult<SyncDelta> delta = dav_.SyncCollection(collection_.url, token);
      if (!delta && !token.empty() && delta.failure().syncTokenRejected)
        delta = dav_.SyncCollection(collection_.url, "");
      else
        everything = token.empty();
      if (!delta) return Fail(delta.failure().message);
      changes.token = delta.value().token;
      changes.changed = std::move(delta.value().changed);
      changes.removed = std::move(delta.value().removed);
    } else {
      DavResult<std::vector<RemoteEntry>> listed = dav_.ListEntries(collection_.url);
      if (!listed) return Fail(listed.failure().message);
      changes.changed = std::move(listed.value());
    }
    if (everything) {
      // A whole listing: what is known and not listed is gone.
      std::set<std::string> listed;
      // Example: states for a, b and c and a listing of a and c put b among the removed. After a
      // partial report this would wrongly remove each item that had not changed.
      for (const RemoteEntry& entry : changes.changed) listed.insert(Key(entry.url));
      for (const auto& [uid, state] : states_)
        if (listed.count(Key(state.url)) == 0) changes.removed.push_back(state.url);
    }
    // What this side wrote last time comes back with the ETag it kept.
    std::vector<RemoteEntry> unseen;
    for (RemoteEntry& entry : changes.changed) {
      // An unknown URL gives an empty UID and so no state, which keeps the entry as unseen. A
      // known one is fetched only if its ETag differs from the one kept.
      const ItemState* state = StateOf(UidAt(entry.url));
      if (state == nullptr || state->etag != entry.etag) unseen.push_back(std::move(entry));
    }
    changes.changed = std::move(unseen);
    return true;
  }

  bool BringIn(RemoteChanges& changes) {
    const std::size_t total = changes.changed.size();
    for (std::size_t from = 0; from < total; from += kMultigetBatch) {
      Progress("receiving", from, total);
      std::vector<std::string> urls;
      for (std::size_t i = from; i < std::min(total, from + kMultigetBatch); ++i)
        urls.push_back(changes.changed[i].url);
      DavResult<Multiget> fetched = dav_.Fetch(collection_.url, kind_, urls);
      if (!fetched) return Fail(fetched.failure().message);
      for (const RemoteObject& object : fetched.value().found)
        if (!Receive(object)) return false;
      // Listed a moment ago but no longer there: treated like a reported removal.
      for (std::string& gone : fetched.value().missing) changes.removed.push_back(std::move(gone));
    }
    Progress("receiving", total, total);
    // Removals wait until all objects are in. An item that moved to another URL is by then in
    // handled_ under its UID, so the report that its old URL is gone does not delete it here.
    for (const std::string& url : changes.removed)
      if (!ReceiveRemoval(url)) return false;
    return true;
  }

  // Sorts one object from the server by what this side has: no item takes it in, an equal item is
  // only linked, an item unchanged since the base is replaced, and one changed here as well is
  // merged. It returns false only when the run must stop; an object passed over is noted and
  // counts as settled.
  bool Receive(const RemoteObject& object) {
    ParsedItem remote;
    std::string error;
    if (!ParseItem(kind_, object.data, remote, error)) {
      Note("passed over " + object.url + ": " + error);
      return true;
    }
    // The first object with a UID wins; a second one would overwrite the item just stored.
    if (!handled_.insert(remote.uid).second) {
      Note("passed over " + object.url + ": another item on the server has its UID " + remote.uid);
      return true;
    }
    const std::string atUrl = UidAt(object.url);
    if (!atUrl.empty() && atUrl != remote.uid) {
      Note("passed over " + object.url + ": its UID changed on the server");
      return true;
    }
    const ItemState* state = StateOf(remote.uid);
    const LocalItem* local = LocalOf(remote.uid);
    const ItemState fresh{remote.uid, object.url, object.etag, ""};
    if (state == nullptr && local == nullptr) return Take(object.data, fresh, counts_.receivedNew);
    // There is a state but no item, so it was deleted here after the last sync. The change on the
    // server wins over the deletion.
    if (local == nullptr) {
      Note(Label(remote) + ": deleted here but changed on the server, so it is kept");
      return Take(object.data, fresh, counts_.receivedNew);
    }
    ParsedItem mine;
    if (!ParseItem(kind_, local->text, mine, error))
      return Fail("the database's item " + local->label + " cannot be read back: " + error);
    // Both sides already say the same, so only the new URL and ETag are recorded. The comparison
    // in the database's own spelling is made only at a first meeting, when there is no base to
    // tell who changed what.
    if (SameItem(kind_, mine, remote) || (state == nullptr && SameAsHere(mine, object.data)))
      return Link(*local, fresh);
    ParsedItem base;
    const bool hasBase = state != nullptr && ParseItem(kind_, state->base, base, error);
    // With base "A", here "A" and on the server "B", only the server changed and B is taken. With
    // "C" here, both changed and the merge follows. Without a readable base nothing shows which
    // side changed, so that goes to the merge too.
    if (hasBase && SameItem(kind_, mine, base))
      return Take(object.data, fresh, counts_.receivedChanged);
    return MergeAndSend(*local, mine, hasBase ? &base : nullptr, remote, object.url, object.etag);
  }

  bool ReceiveRemoval(const std::string& url) {
    const std::string uid = UidAt(url);
    // A URL this side never knew needs nothing, nor does an item already dealt with in this run.
    if (uid.empty() || !handled_.insert(uid).second) return true;
    // Not null: UidAt found the UID, and Load gives each such UID a state.
    const ItemState& state = *StateOf(uid);
    const LocalItem* local = LocalOf(uid);
    std::string reason;
    // Gone on both sides, so only the state is left to drop. Fail runs only if Forget did not
    // succeed, and its false ends the run.
    if (local == nullptr)
      return store_.Forget(kind_, uid, reason) || Fail("the database: " + reason);
    ParsedItem mine, base;
    std::string error;
    // Equal text settles most cases without parsing. If one of the texts cannot be parsed, the
    // item counts as changed here and is sent back rather than deleted.
    if (local->text == state.base ||
        (ParseItem(kind_, local->text, mine, error) && ParseItem(kind_, state.base, base, error) &&
         SameItem(kind_, mine, base))) {
      std::string why;
      if (!store_.Removable(kind_, uid, why)) {
        Note(local->label + ": deleted on the server, but " + why +
             ", so it goes back to the server");
        return SendNew(*local, state.url);
      }
      if (!store_.Remove(kind_, uid, reason)) return Fail("the database: " + reason);
      ++counts_.receivedDeleted;
      return true;
    }
    Note(local->label + ": changed here but deleted on the server, so it goes back to the server");
    return SendNew(*local, state.url);
  }

  // --- this side's changes --------------------------------------------------
  bool SendOut() {
    std::size_t done = 0;
    // Both loops count into the same `done`: 250 items and 240 states make 490 steps, with a line
    // at 100, 200, 300 and 400 and one at the end.
    const std::size_t total = locals_.size() + states_.size();
    Progress("sending", 0, total);
    for (const auto& [uid, local] : locals_) {
      if (++done % 100 == 0) Progress("sending", done, total);
      if (handled_.count(uid)) continue;
      const ItemState* state = StateOf(uid);
      // Never synced before, so it gets a URL made from its UID.
      if (state == nullptr) {
        if (!SendNew(local, ResourceUrl(collection_, uid))) return false;
        continue;
      }
      // Most items are as they were: their text is the base, byte for byte.
      if (local.text == state->base) continue;
      ParsedItem mine, base;
      std::string error;
      if (!ParseItem(kind_, local.text, mine, error))
        return Fail("the database's item " + local.label + " cannot be read back: " + error);
      const bool hasBase = ParseItem(kind_, state->base, base, error);
      if (hasBase && SameItem(kind_, mine, base)) continue;
      if (!SendChange(local, mine, hasBase ? &base : nullptr, *state)) return false;
    }
    for (const auto& [uid, state] : states_) {
      if (++done % 100 == 0) Progress("sending", done, total);
      // A state whose item is no longer here means that it was deleted on this side.
      if (handled_.count(uid) || LocalOf(uid) != nullptr) continue;
      if (!SendRemoval(state)) return false;
    }
    Progress("sending", total, total);
    return true;
  }

  bool SendNew(const LocalItem& local, const std::string& url) {
    DavResult<std::string> put = dav_.Put(url, kind_, local.text, "");
    // The request names no ETag, so a 412 means that something already lies at this URL. There is
    // no base for it, hence the null state.
    if (!put && put.failure().status == 412)
      return MergeWithServer(local, url, nullptr, put.failure());
    if (!put) return Leave(put.failure());
    ++counts_.sentNew;
    return Keep({local.uid, url, put.value(), local.text});
  }

  // A change of this side goes onto the server's version of the item, so
  // that what the database cannot hold (properties it has no field for, an
  // alarm) stays on the server: this side's changes since the base are
  // applied to it.  A server that changed the item meanwhile has it merged.
  bool SendChange(const LocalItem& local, const ParsedItem& mine, const ParsedItem* base,
                  const ItemState& state) {
    DavResult<RemoteObject> now = dav_.Get(state.url);
    if (!now && now.failure().status == 404) {
      Note(local.label + ": changed here but deleted on the server, so it goes back to the server");
      return SendNew(local, state.url);
    }
    if (!now) return Leave(now.failure());
    ParsedItem remote;
    std::string error;
    // What lies there cannot be merged, so this side's text is sent whole. PutChange still sends
    // the kept ETag with it.
    if (!ParseItem(kind_, now.value().data, remote, error) || remote.uid != local.uid)
      return PutChange(local, state, local.text);
    // An answer without an ETag cannot show a change and is treated as unchanged; the ETag sent
    // with the PUT is then the remaining check.
    if (!now.value().etag.empty() && now.value().etag != state.etag) {
      if (SameItem(kind_, mine, remote))
        return Link(local, {local.uid, state.url, now.value().etag, ""});
      return MergeAndSend(local, mine, base, remote, state.url, now.value().etag);
    }
    // The ETag is the one kept, so the server made no change of its own since the last sync. What
    // differs there is no conflict to report, and only the merged text is used.
    return PutChange(local, state, MergeItems(kind_, base, mine, remote, Conflicts::Resolved).text);
  }

  bool PutChange(const LocalItem& local, const ItemState& state, const std::string& text) {
    DavResult<std::string> put = dav_.Put(state.url, kind_, text, state.etag);
    // The server changed the item between the Get and this PUT. The state is passed on, so that
    // the merge has a base.
    if (!put && put.failure().status == 412)
      return MergeWithServer(local, state.url, &state, put.failure());
    if (!put && put.failure().status == 404) {
      Note(local.label + ": changed here but deleted on the server, so it goes back to the server");
      return SendNew(local, state.url);
    }
    if (!put) return Leave(put.failure());
    ++counts_.sentChanged;
    // The base is this side's text and not the one sent, which may hold properties the database
    // has no field for. SendOut compares the database's text with the base, so the sent text would
    // make the item look changed at the next run.
    return Keep({local.uid, state.url, put.value(), local.text});
  }

  bool SendRemoval(const ItemState& state) {
    DavResult<Done> removed = dav_.Delete(state.url, state.etag);
    std::string reason;
    // A 404 means that it is gone already, which is just what was wanted.
    if (removed || removed.failure().status == 404) {
      if (!store_.Forget(kind_, state.uid, reason)) return Fail("the database: " + reason);
      ++counts_.sentDeleted;
      return true;
    }
    if (removed.failure().status != 412) return Leave(removed.failure());
    // Another version on the server: if it says something new, it comes
    // back here; if not (only its stamps changed), it goes.
    DavResult<RemoteObject> now = dav_.Get(state.url);
    if (!now) return Leave(now.failure());
    ParsedItem remote, base;
    std::string error;
    if (ParseItem(kind_, now.value().data, remote, error) &&
        ParseItem(kind_, state.base, base, error) && SameItem(kind_, remote, base)) {
      // Uses the ETag just read, so that only the version compared above is deleted.
      DavResult<Done> again = dav_.Delete(state.url, now.value().etag);
      if (!again && again.failure().status != 404) return Leave(again.failure());
      if (!store_.Forget(kind_, state.uid, reason)) return Fail("the database: " + reason);
      ++counts_.sentDeleted;
      return true;
    }
    Note(state.url + ": deleted here but changed on the server, so it is kept");
    return Take(now.value().data, {state.uid, state.url, now.value().etag, ""},
                counts_.receivedNew);
  }

  // The server holds a version this side has not seen at `url`: fetch it and
  // merge.  A further change on the server meanwhile is left for the next run.
  bool MergeWithServer(const LocalItem& local, const std::string& url, const ItemState* state,
                       const DavFailure& refusal) {
    DavResult<RemoteObject> now = dav_.Get(url);
    if (!now) {
      DavFailure failure = now.failure();
      // The message keeps the first refusal too, but whether the run stops depends on the second
      // failure.
      failure.message = refusal.message + "; then " + failure.message;
      return Leave(failure);
    }
    ParsedItem mine, remote, base;
    std::string error;
    if (!ParseItem(kind_, local.text, mine, error) ||
        !ParseItem(kind_, now.value().data, remote, error)) {
      allDone_ = false;
      return Fail(url + ": " + error);
    }
    if (remote.uid != local.uid) {
      // Another item took the name this side meant for it.
      allDone_ = false;
      Note(local.label + ": not sent, " + url + " holds another item (UID " + remote.uid + ")");
      // No state is written, so the item is tried again at the next run.
      return true;
    }
    const ItemState fresh{local.uid, url, now.value().etag, ""};
    if (SameItem(kind_, mine, remote) || (state == nullptr && SameAsHere(mine, now.value().data)))
      return Link(local, fresh);
    const bool hasBase = state != nullptr && ParseItem(kind_, state->base, base, error);
    return MergeAndSend(local, mine, hasBase ? &base : nullptr, remote, url, now.value().etag);
  }

  bool MergeAndSend(const LocalItem& local, const ParsedItem& mine, const ParsedItem* base,
                    const ParsedItem& remote, const std::string& url, const std::string& etag) {
    const MergedItem merged = MergeItems(kind_, base, mine, remote);
    // The server is written before the database. If it refuses, nothing has changed here and the
    // next run finds the same two versions to merge.
    DavResult<std::string> put = dav_.Put(url, kind_, merged.text, etag);
    if (!put) {
      // A 412 again: the server changed once more; the next run merges that.
      allReceived_ = false;
      return Leave(put.failure());
    }
    ++counts_.merged;
    counts_.conflicts += static_cast<int>(merged.conflicts.size());
    for (const PropertyConflict& conflict : merged.conflicts)
      Note(local.label + ": " + conflict.name +
           " was changed here and on the server; this side's value is kept, the server's is "
           "in the notes");
    // Keeps the ETag of the merged version, so the next run does not take this side's own PUT for
    // a change of the server.
    return Stored(store_.Store(kind_, merged.text, {local.uid, url, put.value(), ""}));
  }

  // Whether the server's item, which this side has not met before, is what
  // the database holds already in its own spelling (a phone writes TEL
  // without VALUE=text, the database writes its fields' defaults): then the
  // two are linked as they are, and nothing is written on either side.
  bool SameAsHere(const ParsedItem& mine, const std::string& remoteText) {
    const std::string kept = store_.AsStored(kind_, remoteText);
    ParsedItem parsed;
    std::string error;
    // If the text stays the same in the database's spelling, the comparison would only repeat the
    // one the callers have just made. An empty result means there is nothing to compare.
    return !kept.empty() && kept != remoteText && ParseItem(kind_, kept, parsed, error) &&
           SameItem(kind_, mine, parsed);
  }

  // --- this side's records --------------------------------------------------
  bool Take(const std::string& text, const ItemState& state, int& counter) {
    const StoreResult stored = store_.Store(kind_, text, state);
    // `counter` is one of the fields of counts_; an item the database refused is noted but not
    // counted.
    if (stored.ok) ++counter;
    return Stored(stored);
  }
  // False when the database failed; what it could not keep is passed over.
  bool Stored(const StoreResult& stored) {
    for (const std::string& note : stored.notes) Note(note);
    if (stored.ok) return true;
    // Only a failure of the database ends the run. A refusal concerns this one item, which is
    // passed over with a note.
    if (!stored.refused) return Fail("the database: " + stored.reason);
    Note("passed over: " + stored.reason);
    return true;
  }
  bool Link(const LocalItem& local, ItemState state) {
    // Takes the database's own text as the base, so that the next run finds the item unchanged.
    state.base = local.text;
    return Keep(state);
  }
  bool Keep(const ItemState& state) {
    handled_.insert(state.uid);
    // The empty text stands for an item the database already holds; only its state is new.
    return Stored(store_.Store(kind_, "", state));
  }

  std::string Label(const ParsedItem& item) const {
    const std::string name =
        UnescapeText(item.Main().Value(kind_ == CollectionKind::AddressBook ? "FN" : "SUMMARY"));
    // An item without a name or summary is called by its UID in the notes.
    return name.empty() ? item.uid : name;
  }

  DavClient& dav_;
  LocalStore& store_;
  const DavCollection& collection_;
  const CollectionKind kind_;
  const ProgressHook& progress_;
  SyncSummary& summary_;
  SyncCounts counts_;
  std::map<std::string, LocalItem> locals_;
  std::map<std::string, ItemState> states_;
  std::map<std::string, std::string> byUrl_;  // canonical path -> uid
  std::set<std::string> handled_;             // uids this run has dealt with
  bool allReceived_ = true;                   // every change of the server is in
  // False once an item was left for later. Unlike allReceived_ it does not hold the token back:
  // changes of this side are found by comparing with the base, not through the token.
  bool allDone_ = true;
};

}  // namespace

bool SyncSummary::Complete() const {
  // Both tests are needed: an item whose URL turned out to hold another one is only noted, which
  // leaves its collection incomplete without any failure.
  for (const CollectionSummary& collection : collections)
    if (!collection.complete) return false;
  return failures.empty();
}

// Gives the name for an item the server has not had yet; known items keep the URL in their state.
// The UID is escaped as one path segment, so that a slash in it does not start a new one. Calendar
// "/cal" and UID "42" give "/cal/42.ics".
std::string ResourceUrl(const DavCollection& collection, const std::string& uid) {
  return WithTrailingSlash(collection.url) + EscapePathSegment(uid) +
         (collection.kind == CollectionKind::AddressBook ? ".vcf" : ".ics");
}

bool SyncCollection(DavClient& dav, LocalStore& store, const DavCollection& collection,
                    const ProgressHook& progress, SyncSummary& summary) {
  return CollectionRun(dav, store, collection, progress, summary).Run();
}

}  // namespace qv::sync
