/*
 * Exports the open database's contacts and items as vCard and calendar text, and writes cards and
 * items from the server back into its records. A writing call opens an update with Begin, changes
 * the records and the sync state together, then counts itself with Changed, which commits once the
 * batch is full; Flush commits the rest. After a write the record is exported again from the
 * files, and that text becomes the state's base, so an untouched record later gives the same text.
 * The helpers share the record buffers of one file set, so the contact an item belongs to has to
 * be looked up before the item is filled or linked.
 */
#include "sync/database_store.h"

#include <cstdio>
#include <cstring>

#include "engine/index_file.h"

#include "engine/transaction.h"
#include "exchange/contact_import.h"
#include "exchange/contact_store.h"
#include "exchange/contact_vcard.h"
#include "exchange/content_lines.h"
#include "exchange/schedule_export.h"
#include "exchange/text_encoding.h"
#include "exchange/vcard_reader.h"
#include "records/contact_records.h"
#include "records/identities.h"
#include "records/keys.h"
#include "records/schedule_items.h"
#include "sync/calendar_items.h"
#include "sync/item_merge.h"
#include "sync/sync_states.h"
#include "util/dates.h"

namespace qv::sync {
namespace {

// Every item's DTSTAMP: the same in every export, so that an item that did
// not change is the same text as the one the sync last recorded.
constexpr const char* kItemStamp = "20000101T000000Z";
// The contact that takes the calendar's items that name no contact.
constexpr const char* kCalendarContactName = "Calendar";
constexpr const char* kCalendarContactNote =
    "Events and to-dos of the server's calendar that name no contact of this database.";
// A scheduled item kept a minute later than another of its contact's at the
// same date, time and kind: tried this many minutes on.
constexpr int kMinutesTried = 60;

RecordFileSet& Files() { return ApplicationFiles(); }

UidOwner OwnerOf(FileId file) {
  // The result is Scheduled for whatever is not the history, so pass only the schedule or the
  // history; the contacts file would come out as Scheduled too.
  return file == FileId::History ? UidOwner::History : UidOwner::Scheduled;
}
FileId FileOfOwner(UidOwner owner) {
  // A Contact owner would come out as the schedule, so StoreItem and Remove rule that owner out
  // before they call this.
  return owner == UidOwner::History ? FileId::History : FileId::Schedule;
}

// The name by which items name a contact (their CONTACT), as the export
// writes it: the name, and the company after it when it is another.
std::string ContactLabel(const Contact& contact) {
  // "Ann Lee" of "Acme" gives "Ann Lee, Acme"; a contact without a name gives "Acme" alone.
  // ContactForItem matches on this exact text.
  std::string label = contact.DisplayName();
  if (!contact.company.empty() && contact.company != label)
    label += (label.empty() ? "" : ", ") + contact.company;
  return label;
}

// Puts the one item into an otherwise empty copy of its contact, so that the general export yields
// a calendar object with just that item. The caller's two UIDs then replace what the export put
// there. Returns "" when the export gives no entry for the item.
std::string ItemText(const StoredContact& stored, const StoredItem& item,
                     const std::string& itemUid, const std::string& contactUid) {
  StoredContact alone;
  alone.contact = stored.contact;
  (item.file == FileNumber(FileId::History) ? alone.history : alone.scheduled).push_back(item);
  std::vector<std::string> skipped;
  std::vector<CalendarItem> entries = CalendarItemsOf(alone, skipped);
  if (entries.empty()) return "";
  entries[0].uid = itemUid;
  entries[0].contactUid = contactUid;
  return WriteCalendar(entries, kItemStamp);
}

// The item `record` of `file` as the database exports it now ("" when its
// date cannot be read).
std::string ExportedItem(int32_t contactRecord, FileId file, int32_t record) {
  StoredContact stored;
  // Reads the contact anew with its items and picks out the one by file and record number, as the
  // two files number their records separately. Called after a write, it shows what the fields
  // really hold.
  if (!ReadStoredContact(contactRecord, true, stored)) return "";
  const std::string contactUid = UidOf(Files(), {stored.contact.number, UidOwner::Contact, 0});
  for (const std::vector<StoredItem>* items : {&stored.scheduled, &stored.history})
    for (const StoredItem& item : *items)
      if (item.file == FileNumber(file) && item.recordNumber == record)
        return ItemText(stored, item,
                        UidOf(Files(), {stored.contact.number, OwnerOf(file), record}), contactUid);
  return "";
}

// Items, ExportedCard and AsStored all go through here, so their texts can be compared byte for
// byte.
std::string CardText(const Contact& contact) { return ContactToVcard(contact, VcardVersion::V4); }

std::string ExportedCard(int32_t contactRecord) {
  StoredContact stored;
  // The false leaves the contact's items unread, since a card has none of them.
  if (!ReadStoredContact(contactRecord, false, stored)) return "";
  return CardText(stored.contact);
}

// The fields of an item from the calendar, into the file's buffer; the
// contact (NAME, CO, RECORD_NO) from the contacts' buffer for a new one.
void FillItem(RecordFile& items, const CalendarEntry& entry, bool isNew) {
  const bool history = items.Id() == FileId::History;
  const RecordFile& contacts = Files()[FileId::Contacts];
  // An item already stored keeps its link, counter, name and company; only the fields below, which
  // the calendar can change, are written over it.
  if (isNew) {
    items.Clear();
    // The link is copied from whatever contact the contacts' buffer holds, so the right one has to
    // be current there before a new item is filled.
    items.SetText(LinkField(items.Id()), contacts.Text(contact::RECORD_NO));
    items.SetText(history ? FieldRef(history::COUNTER) : FieldRef(schedule::COUNTER), "1");
    items.SetText(history ? FieldRef(history::IS7OPEN) : FieldRef(schedule::IS3OPEN),
                  kOpenMarkText);
    items.SetText(history ? FieldRef(history::NAME) : FieldRef(schedule::NAME),
                  contacts.Text(contact::NAME));
    items.SetText(history ? FieldRef(history::CO) : FieldRef(schedule::CO),
                  contacts.Text(contact::COMPANY));
    if (history) items.SetText(history::JUMP, "Y");
  }
  items.SetText(history ? FieldRef(history::WHT) : FieldRef(schedule::WHT), entry.kind);
  items.SetText(history ? FieldRef(history::WHDY) : FieldRef(schedule::WHDY),
                ComposeStoredDate(entry.day, entry.month, entry.year));
  // An untimed entry writes the four fields of a default ItemTime, which also wipes the time an
  // existing item had before.
  const ItemTime time = entry.timed ? ItemTimeAt(entry.hour, entry.minute) : ItemTime{};
  items.SetText(history ? FieldRef(history::HR) : FieldRef(schedule::HR), time.hour);
  items.SetText(history ? FieldRef(history::TMIN) : FieldRef(schedule::TMIN), time.tensOfMinutes);
  items.SetText(history ? FieldRef(history::MIN) : FieldRef(schedule::MIN), time.minutes);
  items.SetText(history ? FieldRef(history::AM) : FieldRef(schedule::AM), time.amPm);
  // The entry's text is UTF-8 and the field takes the database's own encoding, so characters can
  // be lost here.
  items.SetText(history ? FieldRef(history::DSC) : FieldRef(schedule::DSC),
                Utf8ToStored(entry.description).bytes);
  // Only the history has a result field, so an outcome is not written for a scheduled item.
  if (history) items.SetText(history::RSLT, entry.outcome);
}

// The next minute of the item's time (an untimed item starts at midnight).
void NextMinute(CalendarEntry& entry) {
  // The first step for an untimed item gives it 0:00, the next one 0:01.
  if (!entry.timed) {
    entry.timed = true;
    entry.hour = entry.minute = 0;
    return;
  }
  // From 9:59 the minute wraps to 0 and the hour goes to 10; the remainders keep both within a
  // clock's range.
  entry.minute = (entry.minute + 1) % 60;
  if (entry.minute == 0) entry.hour = (entry.hour + 1) % 24;
}

std::string TimeWords(const CalendarEntry& entry) {
  char text[16];
  std::snprintf(text, sizeof text, "%d:%02d", entry.hour, entry.minute);
  return text;
}

// Tells whether the current contact has a record in the schedule or the history. It takes no
// contact number, so FindContactRecord has to have found the contact first, as Removable does.
bool HasItems(RecordFileSet& files) {
  for (FileId file : {FileId::Schedule, FileId::History}) {
    RecordFile& items = files[file];
    char prefix[kKeyBufferSize], key[kKeyBufferSize];
    LinkPrefix(prefix, items);
    // The seek works on a copy because the key it finds comes back in the same buffer, while the
    // prefix is still needed for the comparison.
    std::strcpy(key, prefix);
    int32_t reference = 0;
    // A seek can land on the next contact's key when this one has no items, so a hit counts only
    // if the found key begins with this contact's prefix.
    if (SeekKey(items.Key(1), reference, key) && StartsWith(key, prefix)) return true;
  }
  return false;
}

}  // namespace

// A batch of 0 is taken as 1, which commits each change by itself.
DatabaseStore::DatabaseStore(std::size_t batch) : batch_(batch == 0 ? 1 : batch) {}

DatabaseStore::~DatabaseStore() {
  std::string ignored;
  // A destructor has no way to report a reason; a caller who wants the outcome calls Flush first.
  Flush(ignored);
}

void DatabaseStore::Begin() {
  // Calls within one batch join the update that is already open, so each writer may call this
  // without asking.
  if (open_) return;
  BeginUpdate();
  open_ = true;
}

void DatabaseStore::Changed() {
  // Call this once a change is complete, its sync state included, because the commit may happen
  // right here. With a batch of 200 the 200th call commits, and the next Begin opens a new update.
  if (++pending_ < batch_) return;
  CommitUpdate();
  open_ = false;
  pending_ = 0;
}

bool DatabaseStore::Flush(std::string& reason) {
  (void)reason;
  // open_ is only this class's own view; an import may have abandoned the update meanwhile, and
  // then there is nothing to commit and just the counters are reset.
  if (open_ && UpdateOpen()) CommitUpdate();
  open_ = false;
  pending_ = 0;
  return true;
}

std::vector<LocalItem> DatabaseStore::Items(CollectionKind kind) {
  std::vector<LocalItem> items;
  // Records made before they had UIDs get theirs (as a database made before
  // them gets them when it is opened).
  std::vector<UidHolder> without;
  const bool book = kind == CollectionKind::AddressBook;
  ForEachStoredContact(!book, [&](const StoredContact& stored) {
    // A damaged entry is passed over only when it has no record number either; one with a number
    // is still exported.
    if (!stored.damage.empty() && stored.recordNumber == 0) return;
    const long number = stored.contact.number;
    if (book) {
      // A record without a UID is only noted during the walk. Its UID is written after the walk
      // ends, so the files do not change under it.
      if (stored.contact.uid.empty()) {
        without.push_back({number, UidOwner::Contact, 0});
        return;
      }
      items.push_back({stored.contact.uid, CardText(stored.contact), stored.contact.DisplayName()});
      return;
    }
    for (const std::vector<StoredItem>* list : {&stored.scheduled, &stored.history})
      for (const StoredItem& item : *list) {
        if (item.uid.empty()) {
          without.push_back({number, OwnerOf(FileIdOf(item.file)), item.recordNumber});
          continue;
        }
        std::string text = ItemText(stored, item, item.uid, stored.contact.uid);
        if (text.empty()) continue;  // a date that cannot be read: not sent
        items.push_back({item.uid, std::move(text),
                         std::string(TrimBlanks(item.kind)) + " " + item.description});
      }
  });
  if (without.empty()) return items;
  // All the new UIDs together count as one change of the batch, however many there are.
  Begin();
  for (const UidHolder& holder : without) GiveNewUid(Files(), holder);
  Changed();
  // The list is built again from the start, now with the records that had no UID the first time.
  return Items(kind);
}

std::vector<ItemState> DatabaseStore::States(CollectionKind kind) {
  return ReadItemStates(Files(), kind);
}

std::string DatabaseStore::SyncToken(CollectionKind kind, const std::string& collectionUrl) {
  const CollectionToken token = ReadCollectionToken(Files(), kind);
  // A token means something only to the collection that issued it. For another address the answer
  // is "", with which a sync starts from the beginning; the addresses are compared as plain text.
  return token.url == collectionUrl ? token.token : "";
}

StoreResult DatabaseStore::Store(CollectionKind kind, const std::string& text,
                                 const ItemState& state) {
  Begin();
  StoreResult result;
  // An empty text means that only the state is to be recorded; its base then stays as the caller
  // gave it.
  if (text.empty()) {
    result.ok = true;
  } else {
    result = kind == CollectionKind::AddressBook ? StoreCard(text) : StoreItem(text);
    if (!open_ || !UpdateOpen()) {
      // The import refused a key and abandoned the update.
      open_ = false;
      pending_ = 0;
      result.ok = false;
      if (result.reason.empty())
        result.reason = "an index refused a key; the files may be damaged (qvdb check)";
      return result;
    }
    // A refused text gets no state and is not counted, while the update stays open with the
    // changes gathered before it.
    if (!result.ok) return result;
  }
  ItemState kept = state;
  // The base is the record as exported after the write, not the text received. If a field cut a
  // long value, the next export shows the same cut value, and that does not pass for a change made
  // here.
  if (!text.empty()) kept.base = result.exported;
  WriteItemState(Files(), kind, kept);
  Changed();
  return result;
}

// Runs the card through the same reading and conversion as StoreCard, but only in memory. The
// answer is "" for calendars and for a card that cannot be read.
std::string DatabaseStore::AsStored(CollectionKind kind, const std::string& text) {
  if (kind != CollectionKind::AddressBook) return "";
  VcardFile file;
  VcardProblem refusal;
  ParsedItem parsed;
  std::string error;
  if (!ReadVcardFile(text, "UTF-8", file, refusal) || file.cards.empty() ||
      !ParseItem(CollectionKind::AddressBook, text, parsed, error))
    return "";
  CardNotes notes;
  Contact contact = CardToContact(file.cards[0], notes);
  contact.uid = parsed.uid;
  // The import stores an unknown marital status as "?".  What else it
  // changes (a value cut to its field, a character the code page lacks)
  // makes the two differ, and the sync merges them as before.
  if (contact.maritalStatus.empty()) contact.maritalStatus = "?";
  return CardText(contact);
}

StoreResult DatabaseStore::StoreCard(const std::string& text) {
  StoreResult result;
  VcardFile file;
  VcardProblem refusal;
  if (!ReadVcardFile(text, "UTF-8", file, refusal) || file.cards.empty()) {
    result.reason = "the card cannot be read: " +
                    (refusal.message.empty() ? std::string("no card in it") : refusal.message);
    // refused marks a failure that lies in the text itself; a failed import further down leaves it
    // unset.
    result.refused = true;
    return result;
  }
  ParsedItem parsed;
  std::string error;
  if (!ParseItem(CollectionKind::AddressBook, text, parsed, error)) {
    result.reason = "the card cannot be read: " + error;
    result.refused = true;
    return result;
  }
  CardNotes notes;
  Contact contact = CardToContact(file.cards[0], notes);
  contact.source = "the card";
  contact.uid = parsed.uid;
  // A UID that belongs to no contact, or whose contact Replace does not take, leads to a new
  // contact. Otherwise the contact keeps its number, and so its items.
  const std::optional<UidHolder> holder = HolderOfUid(Files(), parsed.uid);
  ImportResult imported;
  long number = 0;
  {
    // The block ends the import before the contact is looked up and exported below.
    ContactImport import;
    if (holder && holder->owner == UidOwner::Contact &&
        import.Replace(holder->contactNumber, contact, imported)) {
      number = holder->contactNumber;
    } else {
      number = import.Add(contact, imported);
    }
    // Returns without a reason; Store supplies one when it finds the update abandoned.
    if (!import.Commit()) return result;
  }
  // What the fields could not take as it was (cut, characters the code
  // page lacks); the server's card keeps it whole.
  result.notes = std::move(imported.messages);
  // The card may have brought another name or company, so the names gathered for ContactForItem no
  // longer hold.
  byName_.reset();
  const int32_t record = FindContactRecord(Files(), number);
  result.exported = ExportedCard(record);
  result.ok = true;
  return result;
}

// Replaces the item that holds the UID if it stays in its file; otherwise deletes it there, if it
// exists, and inserts a new record. Either way the result carries the item as exported from its
// final place.
StoreResult DatabaseStore::StoreItem(const std::string& text) {
  StoreResult result;
  ParsedItem parsed;
  std::string error;
  if (!ParseItem(CollectionKind::Calendar, text, parsed, error)) {
    result.reason = "the item cannot be read: " + error;
    result.refused = true;
    return result;
  }
  const DateParts today = ReadDateParts(TodayStoredDate());
  CalendarEntry entry;
  if (!ReadCalendarEntry(parsed.Main(), {today.year, today.month, today.day}, entry, error)) {
    result.reason = "the item " + parsed.uid + " cannot be kept: " + error;
    result.refused = true;
    return result;
  }
  RecordFileSet& files = Files();
  const FileId wanted = entry.history ? FileId::History : FileId::Schedule;
  const std::optional<UidHolder> holder = HolderOfUid(files, parsed.uid);
  // Contacts and items share one set of UIDs, so an item must not take over a UID that a contact
  // holds.
  if (holder && holder->owner == UidOwner::Contact) {
    result.reason = "the item's UID " + parsed.uid + " is a contact's";
    result.refused = true;
    return result;
  }
  // Zero stands for "not settled yet" in both: contactRecord until the contact is known, record
  // until the item is stored.
  int32_t contactRecord = 0;
  int32_t record = 0;
  if (holder) {
    contactRecord = FindContactRecord(files, holder->contactNumber);
    const FileId file = FileOfOwner(holder->owner);
    RecordFile& items = files[file];
    if (contactRecord != 0 && items.ReadStored(holder->ownerNo)) {
      if (file == wanted) {
        // The old keys have to be taken while the buffer still holds the stored record, because
        // FillItem overwrites it and ReplaceItem needs them.
        RecordKeys old;
        BuildRecordKeys(old, items);
        FillItem(items, entry, false);
        // The first try uses the item's own time and up to 60 more follow: an item at 9:30 is
        // tried last at 10:30, then refused.
        for (int tried = 0; !ReplaceItem(items, holder->ownerNo, old); ++tried) {
          if (tried == kMinutesTried) {
            result.reason = "no free time for " + parsed.uid;
            result.refused = true;
            return result;
          }
          NextMinute(entry);
          FillItem(items, entry, false);
        }
        record = holder->ownerNo;
      } else {
        // Finished or reopened on the server: it moves to the history or
        // back to the schedule, with its UID.
        DeleteItem(files, file, holder->ownerNo, contactRecord);
      }
    } else {
      // A UID left by an item that is gone: the item is made anew.
      RemoveUid(files, *holder);
      // The contact is chosen afresh from what the entry names, like that of an item never seen
      // before.
      contactRecord = 0;
    }
  }
  if (record == 0) {
    if (contactRecord == 0)
      contactRecord = ContactForItem(entry.contactUid, entry.contactName, result);
    // Zero comes back only when the contact for unassigned items could not be made.
    if (contactRecord == 0) return result;
    RecordFile& items = files[wanted];
    const CalendarEntry asSent = entry;
    for (int tried = 0;; ++tried) {
      // Each try fills the whole record again from the entry, with the contact's fields taken from
      // the contacts' buffer.
      FillItem(items, entry, true);
      record = InsertItem(files, wanted, contactRecord);
      if (record != 0) break;
      if (tried == kMinutesTried) {
        result.reason = "no free time for " + parsed.uid;
        result.refused = true;
        return result;
      }
      NextMinute(entry);
    }
    // The timed flag is compared as well: an untimed item moved to 0:00 may differ in nothing
    // else.
    if (entry.timed != asSent.timed || entry.hour != asSent.hour || entry.minute != asSent.minute)
      result.notes.push_back(entry.description + ": kept at " + TimeWords(entry) +
                             ", as another item of its contact is at that date and time");
    // The number comes from the contacts' buffer, which still has to hold the item's contact at
    // this point.
    const long number = static_cast<long>(files[FileId::Contacts].Number(contact::RECORD_NO));
    SetUid(files, {number, OwnerOf(wanted), record}, parsed.uid);
  }
  result.exported = ExportedItem(contactRecord, wanted, record);
  result.ok = true;
  return result;
}

// Tries the UID, then the name, then falls back to the calendar's own contact. A UID or name whose
// contact is gone moves on to the next way. Zero means that no contact could be found or made.
int32_t DatabaseStore::ContactForItem(const std::string& contactUid, const std::string& contactName,
                                      StoreResult& result) {
  RecordFileSet& files = Files();
  if (!contactUid.empty()) {
    const std::optional<UidHolder> holder = HolderOfUid(files, contactUid);
    if (holder && holder->owner == UidOwner::Contact)
      if (const int32_t record = FindContactRecord(files, holder->contactNumber)) return record;
  }
  if (!contactName.empty()) {
    if (!byName_) {
      byName_.emplace();
      ForEachStoredContact(false, [&](const StoredContact& stored) {
        // Each contact is entered under "name, company" and under its name alone. emplace keeps
        // the first entry, so of two contacts with the same name the one walked first gets the
        // item.
        byName_->emplace(ContactLabel(stored.contact), stored.contact.number);
        byName_->emplace(stored.contact.DisplayName(), stored.contact.number);
      });
    }
    const auto found = byName_->find(contactName);
    if (found != byName_->end())
      if (const int32_t record = FindContactRecord(files, found->second)) return record;
  }
  return CalendarContact(result);
}

int32_t DatabaseStore::CalendarContact(StoreResult& result) {
  RecordFileSet& files = Files();
  // The contact is remembered by its UID, so it is found again after the user renames it; only
  // when it no longer exists is another one made.
  const std::string uid = ReadCalendarContactUid(files);
  if (!uid.empty()) {
    const std::optional<UidHolder> holder = HolderOfUid(files, uid);
    if (holder && holder->owner == UidOwner::Contact)
      if (const int32_t record = FindContactRecord(files, holder->contactNumber)) return record;
  }
  Contact calendar;
  calendar.company = kCalendarContactName;
  calendar.notes = kCalendarContactNote;
  ImportResult imported;
  long number = 0;
  {
    ContactImport import;
    number = import.Add(calendar, imported);
    if (!import.Commit()) return 0;
  }
  // The map was built without the new contact, so it is dropped and built again at the next lookup
  // by name.
  byName_.reset();
  WriteCalendarContactUid(files, UidOf(files, {number, UidOwner::Contact, 0}));
  result.notes.push_back(std::string("the contact \"") + kCalendarContactName +
                         "\" was made for the calendar's items that name no contact here");
  return FindContactRecord(files, number);
}

bool DatabaseStore::Removable(CollectionKind kind, const std::string& uid, std::string& why) {
  if (kind != CollectionKind::AddressBook) return true;
  RecordFileSet& files = Files();
  const std::optional<UidHolder> holder = HolderOfUid(files, uid);
  if (!holder || holder->owner != UidOwner::Contact) return true;
  // The order matters: FindContactRecord makes the contact current, and HasItems then looks for
  // the items of that one.
  if (FindContactRecord(files, holder->contactNumber) == 0 || !HasItems(files)) return true;
  why = "it has scheduled or history items here";
  return false;
}

bool DatabaseStore::Remove(CollectionKind kind, const std::string& uid, std::string& reason) {
  (void)reason;
  Begin();
  RecordFileSet& files = Files();
  // Deletes only when the UID's owner fits the collection's kind; a UID that is unknown or of the
  // other kind deletes nothing, but its state is still dropped below.
  if (const std::optional<UidHolder> holder = HolderOfUid(files, uid)) {
    const int32_t contactRecord = FindContactRecord(files, holder->contactNumber);
    if (kind == CollectionKind::AddressBook && holder->owner == UidOwner::Contact) {
      if (contactRecord != 0) DeleteContactWithRecords(files, contactRecord);
      byName_.reset();
    } else if (kind == CollectionKind::Calendar && holder->owner != UidOwner::Contact) {
      const FileId file = FileOfOwner(holder->owner);
      if (contactRecord != 0 && files[file].ReadStored(holder->ownerNo))
        DeleteItem(files, file, holder->ownerNo, contactRecord);
    }
  }
  RemoveItemState(files, kind, uid);
  Changed();
  return true;
}

bool DatabaseStore::Forget(CollectionKind kind, const std::string& uid, std::string& reason) {
  (void)reason;
  // Only the state goes; the contact or item itself stays as it is.
  Begin();
  RemoveItemState(Files(), kind, uid);
  Changed();
  return true;
}

bool DatabaseStore::SetSyncToken(CollectionKind kind, const std::string& collectionUrl,
                                 const std::string& token, std::string& reason) {
  (void)reason;
  Begin();
  // The token goes into the same sequence of updates as the changes, so it does not become durable
  // before those made ahead of it.
  WriteCollectionToken(Files(), kind, {collectionUrl, token});
  Changed();
  return true;
}

}  // namespace qv::sync
