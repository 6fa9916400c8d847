/*
 * Opens a data directory through the application's own record files and makes the changes a test
 * asks for, finding records by UID. The changes to existing contacts and to items run between
 * BeginUpdate and CommitUpdate, while a new contact goes through ContactImport. Records are edited
 * in each file's buffer: a lookup fills it, fields are set in it, then it is written and the keys
 * are brought in line. The reading methods build maps of copies keyed by UID. A UID that is not
 * found is recorded as a test failure, and the method still returns.
 */
#include "local_database.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/transaction.h"
#include "exchange/contact_import.h"
#include "exchange/data_directory.h"
#include "exchange/text_encoding.h"
#include "records/contact_records.h"
#include "records/full_name.h"
#include "records/identities.h"
#include "records/keys.h"
#include "records/record_keys.h"
#include "records/schedule_items.h"

namespace qv::testing {
namespace {

// The record files belong to the application and not to the LocalDatabase object, which holds just
// the outcome of opening them.
RecordFileSet& Files() { return ApplicationFiles(); }

// The contact's record, in the contacts' buffer.
int32_t ContactRecordOf(const std::string& uid) {
  const std::optional<UidHolder> holder = HolderOfUid(Files(), uid);
  EXPECT_TRUE(holder && holder->owner == UidOwner::Contact) << "no contact " << uid;
  // EXPECT_TRUE records a failure and runs on, so an empty holder has to be stopped here. Callers
  // take 0 to mean that there is no record to change.
  if (!holder) return 0;
  return FindContactRecord(Files(), holder->contactNumber);
}

}  // namespace

LocalDatabase::LocalDatabase(const std::string& directory) {
  // An error in making the directory is not looked at here; what counts is the result of
  // OpenDataDirectory, kept in opened_ and problem_.
  std::error_code ignored;
  std::filesystem::create_directories(directory, ignored);
  opened_ = OpenDataDirectory(directory, DataAccess::Write, problem_);
}

LocalDatabase::~LocalDatabase() {
  // Tests rely on this close: they end the object's scope before another process works on the same
  // directory.
  if (opened_) CloseDataDirectory();
}

std::string LocalDatabase::AddContact(const std::string& first, const std::string& last,
                                      const std::string& company) {
  qv::Contact contact;
  contact.firstName = first;
  contact.lastName = last;
  contact.company = company;
  ImportResult result;
  long number = 0;
  {
    // The inner scope ends the import, committed, before the UID of the new contact is looked up.
    ContactImport import;
    number = import.Add(contact, result);
    EXPECT_TRUE(import.Commit());
  }
  return UidOf(Files(), {number, UidOwner::Contact, 0});
}

void LocalDatabase::Edit(const std::string& uid, FieldRef field, const std::string& utf8) {
  BeginUpdate();
  RecordFile& contacts = Files()[FileId::Contacts];
  if (const int32_t record = ContactRecordOf(uid)) {
    RecordKeys old, fresh;
    // The old keys have to be taken while the buffer still holds the old values; after SetText
    // they could no longer be built from it.
    BuildRecordKeys(old, contacts);
    contacts.SetText(field, Utf8ToStored(utf8).bytes);
    // The full name is composed from the changed fields before the fresh keys are built, so that
    // keys and record agree.
    ComposeFullName(contacts);
    BuildRecordKeys(fresh, contacts);
    contacts.WriteBuffer(record);
    InsertChangedKeys(contacts, record, old, fresh);
    RemoveChangedOldKeys(contacts, record, old, fresh);
    CascadeCompanyAndName(Files());
  }
  // Runs also when no contact was found, so each BeginUpdate has its commit.
  CommitUpdate();
}

void LocalDatabase::Delete(const std::string& uid) {
  BeginUpdate();
  if (const int32_t record = ContactRecordOf(uid)) DeleteContactWithRecords(Files(), record);
  CommitUpdate();
}

std::string LocalDatabase::AddItem(const std::string& contactUid, FileId file,
                                   const std::string& kind, const std::string& date, int hour,
                                   int minute, const std::string& description,
                                   const std::string& outcome) {
  BeginUpdate();
  std::string uid;
  RecordFile& contacts = Files()[FileId::Contacts];
  if (const int32_t contactRecord = ContactRecordOf(contactUid)) {
    RecordFile& items = Files()[file];
    // Both files take the same data but in different fields; set below picks the history field or
    // the schedule field by this flag.
    const bool history = file == FileId::History;
    items.Clear();
    // The contacts' buffer still holds the record ContactRecordOf found, and its number links the
    // item to the contact. Name and company are copied from the same buffer further down.
    items.SetText(LinkField(file), contacts.Text(contact::RECORD_NO));
    const ItemTime time = ItemTimeAt(hour, minute);
    const auto set = [&](FieldRef scheduled, FieldRef past, std::string_view text) {
      items.SetText(history ? past : scheduled, text);
    };
    set(schedule::WHT, history::WHT, kind);
    set(schedule::WHDY, history::WHDY, date);
    set(schedule::HR, history::HR, time.hour);
    set(schedule::TMIN, history::TMIN, time.tensOfMinutes);
    set(schedule::MIN, history::MIN, time.minutes);
    set(schedule::AM, history::AM, time.amPm);
    set(schedule::DSC, history::DSC, Utf8ToStored(description).bytes);
    set(schedule::COUNTER, history::COUNTER, "1");
    set(schedule::IS3OPEN, history::IS7OPEN, kOpenMarkText);
    set(schedule::NAME, history::NAME, contacts.Text(contact::NAME));
    set(schedule::CO, history::CO, contacts.Text(contact::COMPANY));
    // Only history items have a result field here, so an outcome given for a scheduled item is not
    // stored.
    if (history) items.SetText(history::RSLT, outcome);
    const int32_t record = InsertItem(Files(), file, contactRecord);
    EXPECT_NE(record, 0) << "the item was refused";
    const long number = static_cast<long>(contacts.Number(contact::RECORD_NO));
    // The UID is given inside the same update as the insert. Without a contact this is not reached
    // and the caller gets an empty string.
    uid = GiveNewUid(Files(), {number, history ? UidOwner::History : UidOwner::Scheduled, record});
  }
  CommitUpdate();
  return uid;
}

void LocalDatabase::EditItem(const std::string& uid, const std::string& description) {
  BeginUpdate();
  const std::optional<UidHolder> holder = HolderOfUid(Files(), uid);
  EXPECT_TRUE(holder && holder->owner != UidOwner::Contact) << "no item " << uid;
  if (holder) {
    const bool history = holder->owner == UidOwner::History;
    RecordFile& items = Files()[history ? FileId::History : FileId::Schedule];
    // Brings the item into the buffer, from which the old keys are built before the description
    // changes; ReplaceItem needs them.
    EXPECT_TRUE(items.ReadStored(holder->ownerNo));
    RecordKeys old;
    BuildRecordKeys(old, items);
    items.SetText(history ? FieldRef(history::DSC) : FieldRef(schedule::DSC),
                  Utf8ToStored(description).bytes);
    EXPECT_TRUE(ReplaceItem(items, holder->ownerNo, old));
  }
  CommitUpdate();
}

std::map<std::string, StoredContact> LocalDatabase::Contacts() {
  std::map<std::string, StoredContact> contacts;
  ForEachStoredContact(true, [&](const StoredContact& stored) {
    contacts[UidOf(Files(), {stored.contact.number, UidOwner::Contact, 0})] = stored;
  });
  return contacts;
}

StoredContact LocalDatabase::Contact(const std::string& uid) {
  std::map<std::string, StoredContact> all = Contacts();
  EXPECT_EQ(all.count(uid), 1u) << "no contact " << uid;
  // For an unknown UID the index operator adds an empty StoredContact, so the caller gets that
  // along with the recorded failure.
  return all[uid];
}

std::map<std::string, LocalDatabase::Item> LocalDatabase::Items() {
  std::map<std::string, Item> items;
  for (const auto& [contactUid, stored] : Contacts())
    for (const std::vector<StoredItem>* list : {&stored.scheduled, &stored.history})
      for (const StoredItem& item : *list) {
        // Schedule and history are separate files, so a record number alone does not name an item;
        // the owner kind tells them apart.
        const UidOwner owner = item.file == 7 ? UidOwner::History : UidOwner::Scheduled;
        items[UidOf(Files(), {stored.contact.number, owner, item.recordNumber})] = {contactUid,
                                                                                    item};
      }
  return items;
}

}  // namespace qv::testing
