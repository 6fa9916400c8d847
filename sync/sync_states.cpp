/*
 * Keeps item states, sync tokens and the calendar contact's UID as records of one file, all in the
 * same layout of four texts. Reading and writing both go through ForEachRecord, which walks the
 * records under a key prefix, and Find, which compares the whole UID because the key holds only
 * its beginning. They share the file's one record buffer: what Find leaves there is what the next
 * step reads, changes or deletes. The public functions therefore clear it before they return.
 */
#include "sync/sync_states.h"

#include <cstring>

#include "records/keys.h"
#include "records/long_texts.h"
#include "records/record_keys.h"

namespace qv::sync {
namespace {

namespace ss = sync_state;

constexpr std::size_t kKeyedUidLength = 40;

char KindLetter(CollectionKind kind) { return kind == CollectionKind::AddressBook ? 'A' : 'C'; }
char TokenLetter() { return 'T'; }
constexpr const char* kCalendarContact = "H";

RecordFile& States(RecordFileSet& files) { return files[FileId::SyncStates]; }

// The four texts of a record, as it stores them one after the other.
struct Texts {
  std::string uid, url, etag, base;
};

// Each text begins where the lengths before it add up to. Lengths of 3, 10, 4 and 20 put the texts
// at 0, 3, 13 and 17 in a whole of 37 bytes. StoreTexts must join them in the same order.
Texts ReadTexts(RecordFile& file) {
  const std::size_t uid = static_cast<std::size_t>(file.Number(ss::UID_LENGTH));
  const std::size_t url = static_cast<std::size_t>(file.Number(ss::URL_LENGTH));
  const std::size_t etag = static_cast<std::size_t>(file.Number(ss::ETAG_LENGTH));
  const std::size_t base = static_cast<std::size_t>(file.Number(ss::BASE_LENGTH));
  const std::string all = ReadLongText(file, ss::TEXT, ss::MORE, uid + url + etag + base);
  Texts texts;
  texts.uid = all.substr(0, uid);
  texts.url = all.substr(uid, url);
  texts.etag = all.substr(uid + url, etag);
  texts.base = all.substr(uid + url + etag, base);
  return texts;
}

// Fills only the buffer's fields; the caller inserts or writes the record afterwards. The UID is
// cut in its key field but stored whole in the long text.
void StoreTexts(RecordFile& file, char kind, const Texts& texts) {
  file.SetText(ss::KIND, std::string(1, kind));
  file.SetText(ss::UID, texts.uid.substr(0, kKeyedUidLength));
  file.SetNumber(ss::UID_LENGTH, static_cast<long>(texts.uid.size()));
  file.SetNumber(ss::URL_LENGTH, static_cast<long>(texts.url.size()));
  file.SetNumber(ss::ETAG_LENGTH, static_cast<long>(texts.etag.size()));
  file.SetNumber(ss::BASE_LENGTH, static_cast<long>(texts.base.size()));
  StoreLongText(file, ss::TEXT, ss::MORE, texts.uid + texts.url + texts.etag + texts.base);
}

// Calls visit(record) for each record of the kind whose UID begins with
// `uidPrefix`, in key order, the record in the buffer; stops when visit
// returns false.
template <typename Visit>
void ForEachRecord(RecordFile& file, char kind, const std::string& uidPrefix, Visit visit) {
  const std::string prefix = std::string(1, kind) + uidPrefix.substr(0, kKeyedUidLength);
  char key[kKeyBufferSize] = {};
  prefix.copy(key, kKeyBufferSize - 1);
  int32_t record = 0;
  IndexFile& index = file.Key(1);
  for (EngineResult step = SeekKey(index, record, key); step && StartsWith(key, prefix.c_str());
       step = NextIndexKey(index, record, key)) {
    ReadRecord(file.Data(), record, file.Buffer());
    if (!visit(record)) break;
  }
}

// The record number of the one whose whole UID is `uid`, 0 for none; the
// buffer holds it when found.
int32_t Find(RecordFile& file, char kind, const std::string& uid) {
  int32_t found = 0;
  ForEachRecord(file, kind, uid, [&](int32_t record) {
    // The prefix "abc" also finds "abcd", so only the whole UID decides; true means go on.
    // Stopping at the match is what leaves its record in the buffer.
    if (ReadTexts(file).uid != uid) return true;
    found = record;
    return false;
  });
  return found;
}

void Write(RecordFileSet& files, char kind, const Texts& texts) {
  RecordFile& file = States(files);
  const int32_t record = Find(file, kind, texts.uid);
  if (record == 0) {
    // A search that found nothing may have left another record in the buffer.
    file.Clear();
    file.ClearStatusField();
    StoreTexts(file, kind, texts);
    int32_t inserted = 0;
    file.InsertBuffer(inserted);
    // The record goes in first, since its keys need the number it was given. Compared with the
    // empty `none`, each of its keys counts as changed and is added.
    RecordKeys none, keys;
    BuildRecordKeys(keys, file);
    InsertChangedKeys(file, inserted, none, keys);
  } else {
    // The key (kind and UID) stays; the texts and their chain change.
    StoreTexts(file, kind, texts);
    file.WriteBuffer(record);
  }
  file.Clear();
}

}  // namespace

// An empty UID prefix leaves the kind letter alone as the key, so all items of this kind come
// back, but no token records, whose letter is "T".
std::vector<ItemState> ReadItemStates(RecordFileSet& files, CollectionKind kind) {
  RecordFile& file = States(files);
  std::vector<ItemState> states;
  ForEachRecord(file, KindLetter(kind), "", [&](int32_t) {
    Texts texts = ReadTexts(file);
    states.push_back(
        {std::move(texts.uid), std::move(texts.url), std::move(texts.etag), std::move(texts.base)});
    return true;
  });
  file.Clear();
  return states;
}

void WriteItemState(RecordFileSet& files, CollectionKind kind, const ItemState& state) {
  Write(files, KindLetter(kind), {state.uid, state.url, state.etag, state.base});
}

void RemoveItemState(RecordFileSet& files, CollectionKind kind, const std::string& uid) {
  RecordFile& file = States(files);
  if (const int32_t record = Find(file, KindLetter(kind), uid)) {
    // The keys and the text chain are dropped while the buffer still holds the record that leads
    // to them; the record itself goes last. An unknown UID changes nothing.
    RemoveRecordKeys(file, record);
    DropLongTextChain(file, ss::MORE);
    DeleteRecord(file.Data(), record);
  }
  file.Clear();
}

// The collection's letter takes the place of the UID, and the token that of the ETag. Without a
// record both fields come back empty.
CollectionToken ReadCollectionToken(RecordFileSet& files, CollectionKind kind) {
  RecordFile& file = States(files);
  CollectionToken token;
  if (Find(file, TokenLetter(), std::string(1, KindLetter(kind))) != 0) {
    Texts texts = ReadTexts(file);
    token = {std::move(texts.url), std::move(texts.etag)};
  }
  file.Clear();
  return token;
}

void WriteCollectionToken(RecordFileSet& files, CollectionKind kind, const CollectionToken& token) {
  Write(files, TokenLetter(), {std::string(1, KindLetter(kind)), token.url, token.token, ""});
}

std::string ReadCalendarContactUid(RecordFileSet& files) {
  RecordFile& file = States(files);
  std::string uid;
  // In this record the URL's place holds the contact's UID, as WriteCalendarContactUid stores it.
  if (Find(file, TokenLetter(), kCalendarContact) != 0) uid = ReadTexts(file).url;
  file.Clear();
  return uid;
}

void WriteCalendarContactUid(RecordFileSet& files, const std::string& uid) {
  Write(files, TokenLetter(), {kCalendarContact, uid, "", ""});
}

}  // namespace qv::sync
