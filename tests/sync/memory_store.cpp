/*
 * Keeps items, their sync states and a token per collection kind in maps. Each change first passes
 * Allowed, which counts it and may refuse it before the maps are touched; reads are not counted.
 */
#include "memory_store.h"

#include "sync/item_merge.h"

namespace qv::testing {

bool MemoryStore::Allowed(std::string& reason) {
  ++changes_;
  // Refused calls count too, so once the limit is reached refusals go on. After 3 changes
  // FailFrom(2) sets the limit to 5: the fourth change passes, the fifth and later ones fail.
  if (failFrom_ > 0 && changes_ >= failFrom_) {
    reason = "refused (a fault of the test)";
    ++refusals_;
    return false;
  }
  return true;
}

std::vector<sync::LocalItem> MemoryStore::Items(Kind kind) {
  std::vector<sync::LocalItem> out;
  for (const auto& [uid, text] : items_[kind]) out.push_back({uid, text, uid});
  return out;
}

std::vector<sync::ItemState> MemoryStore::States(Kind kind) {
  std::vector<sync::ItemState> out;
  for (const auto& [uid, state] : states_[kind]) out.push_back(state);
  return out;
}

std::string MemoryStore::SyncToken(Kind kind, const std::string& collectionUrl) {
  const auto& [collection, token] = tokens_[kind];
  // One token is kept for each kind, and it is valid only for the collection it was stored with.
  return collection == collectionUrl ? token : "";
}

sync::StoreResult MemoryStore::Store(Kind kind, const std::string& text,
                                     const sync::ItemState& state) {
  sync::StoreResult result;
  if (!Allowed(result.reason)) return result;
  sync::ItemState kept = state;
  // An empty text changes the state alone and leaves its base as the caller gave it. Text that
  // cannot be parsed returns with neither item nor state stored.
  if (!text.empty()) {
    // The UID inside the text names the item, as the database's import does.
    sync::ParsedItem item;
    if (!sync::ParseItem(kind, text, item, result.reason)) return result;
    items_[kind][item.uid] = text;
    kept.base = text;
  }
  states_[kind][kept.uid] = kept;
  result.ok = true;
  result.exported = kept.base;
  return result;
}

bool MemoryStore::Remove(Kind kind, const std::string& uid, std::string& reason) {
  if (!Allowed(reason)) return false;
  items_[kind].erase(uid);
  states_[kind].erase(uid);
  return true;
}

bool MemoryStore::Forget(Kind kind, const std::string& uid, std::string& reason) {
  if (!Allowed(reason)) return false;
  states_[kind].erase(uid);
  return true;
}

bool MemoryStore::SetSyncToken(Kind kind, const std::string& collectionUrl,
                               const std::string& token, std::string& reason) {
  if (!Allowed(reason)) return false;
  tokens_[kind] = {collectionUrl, token};
  return true;
}

}  // namespace qv::testing
