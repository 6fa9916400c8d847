/*
 * Checks the identities and kept-properties files against the contacts, and the indexes built from
 * data files against their records. The data files are read whole as raw bytes, and findings come
 * back as lines of text, an empty list meaning none. The contact numbers are gathered first and
 * handed to the check of the file asked for. The index check instead borrows the file object's
 * record buffer to build the expected keys, and puts its content back at the end.
 */
#include "records/own_files_check.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <tuple>

#include "engine/checker.h"
#include "records/application_files.h"
#include "records/keys.h"
#include "records/memo_chains.h"

namespace qv {

namespace {

// Little-endian whatever the host. The step through uint8_t keeps a char above 127 from
// sign-extending into the higher bytes: FE FF FF FF gives -2, the memo record mark.
int32_t Int32At(const std::string& bytes, std::size_t at) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i)
    value |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + static_cast<std::size_t>(i)]))
             << (8 * i);
  return static_cast<int32_t>(value);
}

// A data file's records as the checker sees them: the slots whose status
// field is 0 (records in use that are not memo chain records).
struct RawFile {
  std::string bytes;
  std::size_t length = 0;
  bool read = false;

  // A file that cannot be opened leaves read false and bytes empty, so Slots() is 0 and no record
  // counts as owning.
  RawFile(const std::string& path, FileId file)
      : length(static_cast<std::size_t>(RecordLengthOf(file))) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return;
    bytes.assign(std::istreambuf_iterator<char>(in), {});
    read = true;
  }
  // Rounds down: an incomplete record at the end of the file is not a slot.
  int32_t Slots() const { return static_cast<int32_t>(bytes.size() / length); }
  bool Owning(int32_t record) const {
    // The range is tested before the status field is read, so a number taken from a damaged record
    // cannot reach outside bytes. Record 0, the file's status record, never counts.
    return record >= 1 && record < Slots() && Int32At(bytes, Start(record)) == 0;
  }
  std::size_t Start(int32_t record) const { return static_cast<std::size_t>(record) * length; }
  std::string Field(int32_t record, FieldRef field) const {
    const std::string text = bytes.substr(
        Start(record) + static_cast<std::size_t>(FieldOffsetOf(field)), field.Layout().length);
    return text.substr(0, text.find('\0'));
  }
  long Number(int32_t record, FieldRef field) const {
    // atol skips leading blanks and yields 0 for text without digits, so a right-justified "
    // 5" and a plain "5" compare equal as 5.
    return std::atol(Field(record, field).c_str());
  }
  int32_t Memo(int32_t record, FieldRef field) const {
    return Int32At(bytes, Start(record) + static_cast<std::size_t>(FieldOffsetOf(field)));
  }
  // The text of the chain from first, as far as it can be followed (its
  // soundness is the memo chain check's).
  std::string Chain(int32_t first) const {
    std::string text;
    std::set<int32_t> seen;
    // Ends at 0, at a number outside the file, or at a record already visited, so a looping chain
    // cannot hang the check.
    for (int32_t n = first; n >= 1 && n < Slots() && seen.insert(n).second;
         n = Int32At(bytes, Start(n) + length - 4)) {
      if (Int32At(bytes, Start(n)) != kMemoRecordMark) break;
      text += bytes.substr(Start(n) + 4, length - 8);
    }
    return text;
  }
};

std::string TrimmedRight(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string PathOf(const std::string& directory, FileId file) {
  return directory + "/" + ApplicationFileOf(file).dataFileName;
}

// Works in both directions: each identity record must name an existing owner and be the sole one
// for it, then each contact and each item of a known contact must have been named.
std::vector<std::string> CheckIdentities(const std::string& directory,
                                         const std::set<long>& contacts) {
  std::vector<std::string> problems;
  const RawFile uids(PathOf(directory, FileId::Identities), FileId::Identities);
  if (!uids.read) return {"cannot read " + PathOf(directory, FileId::Identities)};
  const RawFile schedule(PathOf(directory, FileId::Schedule), FileId::Schedule);
  const RawFile history(PathOf(directory, FileId::History), FileId::History);
  // Keyed by contact, owner letter and owner number; the value is the first record that claimed
  // the key. The completeness loops below look up the same keys.
  std::map<std::tuple<long, char, long>, int32_t> owners;
  // Each UID seen so far, with the first record that holds it.
  std::map<std::string, int32_t> holders;
  for (int32_t record = 1; record < uids.Slots(); ++record) {
    if (!uids.Owning(record)) continue;
    const std::string at = "record " + std::to_string(record) + ": ";
    const long contact = uids.Number(record, identity::RECORD_NO);
    const std::string owner = uids.Field(record, identity::OWNER);
    const long ownerNo = uids.Number(record, identity::OWNER_NO);
    std::string uid = uids.Field(record, identity::UID);
    if (const int32_t more = uids.Memo(record, identity::MORE)) uid += uids.Chain(more);
    // Trimmed only after the chain is joined, since blanks at the end of the field may lie in the
    // middle of a long UID.
    uid = TrimmedRight(uid);
    if (!contacts.count(contact))
      problems.push_back(at + "UID of contact " + std::to_string(contact) + ", not on file");
    if (owner == "3" || owner == "7") {
      const RawFile& items = owner == "3" ? schedule : history;
      const FieldRef link = owner == "3" ? FieldRef(schedule::RECORD_NO) : history::RECORD_NO;
      // For a schedule or history owner the number is the item's record number in that file, and
      // that item's own link must lead to the same contact.
      const auto item = static_cast<int32_t>(ownerNo);
      if (!items.Owning(item) || items.Number(item, link) != contact)
        problems.push_back(at + "UID of item " + std::to_string(ownerNo) + " of file " + owner +
                           ", no item of contact " + std::to_string(contact));
    } else if (owner != "1" || ownerNo != 0) {
      problems.push_back(at + "owner \"" + owner + "\" " + std::to_string(ownerNo) +
                         " is none of a contact, a scheduled item and a history item");
    }
    if (uid.empty()) problems.push_back(at + "an empty UID");
    const auto key = std::make_tuple(contact, owner.empty() ? ' ' : owner[0], ownerNo);
    // emplace keeps the first entry: if records 4 and 9 name the same owner, the problem is
    // reported at 9 and points to 4.
    if (!owners.emplace(key, record).second)
      problems.push_back(at + "a second UID of the owner of record " + std::to_string(owners[key]));
    // Empty UIDs stay out of the map; they were reported above and would otherwise count as
    // duplicates of one another.
    if (!uid.empty() && !holders.emplace(uid, record).second)
      problems.push_back(at + "UID " + uid + " is also record " + std::to_string(holders[uid]) +
                         "'s");
  }
  for (long contact : contacts)
    if (!owners.count({contact, '1', 0}))
      problems.push_back("contact " + std::to_string(contact) + " has no UID");
  // Items whose contact is not on file are passed over here, as only the items of known contacts
  // are required to have a UID.
  for (const auto& [items, owner, link] :
       {std::make_tuple(&schedule, '3', FieldRef(schedule::RECORD_NO)),
        std::make_tuple(&history, '7', FieldRef(history::RECORD_NO))}) {
    for (int32_t item = 1; item < items->Slots(); ++item) {
      if (!items->Owning(item)) continue;
      const long contact = items->Number(item, link);
      if (contacts.count(contact) && !owners.count({contact, owner, item}))
        problems.push_back(std::string(owner == '3' ? "scheduled" : "history") + " item " +
                           std::to_string(item) + " has no UID");
    }
  }
  return problems;
}

std::vector<std::string> CheckKeptEntries(const std::string& directory,
                                          const std::set<long>& contacts) {
  std::vector<std::string> problems;
  const RawFile kept(PathOf(directory, FileId::KeptProperties), FileId::KeptProperties);
  if (!kept.read) return {"cannot read " + PathOf(directory, FileId::KeptProperties)};
  // An order number may occur once per contact; the value is the first record that took that
  // place.
  std::map<std::pair<long, long>, int32_t> places;
  for (int32_t record = 1; record < kept.Slots(); ++record) {
    if (!kept.Owning(record)) continue;
    const std::string at = "record " + std::to_string(record) + ": ";
    const long contact = kept.Number(record, kept::RECORD_NO);
    const long order = kept.Number(record, kept::ORDER);
    if (!contacts.count(contact))
      problems.push_back(at + "kept for contact " + std::to_string(contact) + ", not on file");
    if (!places.emplace(std::make_pair(contact, order), record).second)
      problems.push_back(at + "place " + std::to_string(order) + " of contact " +
                         std::to_string(contact) + " is also record " +
                         std::to_string(places[{contact, order}]) + "'s");
    const std::string kind = kept.Field(record, kept::KIND);
    if (kind != "P" && kind != "O") problems.push_back(at + "kind \"" + kind + "\" unknown");
  }
  return problems;
}

}  // namespace

std::vector<std::string> CheckOwnFileAgainstContacts(const std::string& directory, FileId file) {
  const RawFile contactsFile(PathOf(directory, FileId::Contacts), FileId::Contacts);
  if (!contactsFile.read) return {"cannot read " + PathOf(directory, FileId::Contacts)};
  std::set<long> contacts;
  // Numbers are compared as integers, so padding in the stored RECORD_NO makes no difference to
  // the look-ups.
  for (int32_t record = 1; record < contactsFile.Slots(); ++record)
    if (contactsFile.Owning(record))
      contacts.insert(contactsFile.Number(record, contact::RECORD_NO));
  if (file == FileId::Identities) return CheckIdentities(directory, contacts);
  if (file == FileId::KeptProperties) return CheckKeptEntries(directory, contacts);
  return {};
}

std::vector<std::string> CheckOwnIndexes(const std::string& directory, FileId file) {
  const RawFile data(PathOf(directory, file), file);
  if (!data.read) return {"cannot read " + PathOf(directory, file)};
  // The keys are built in the file object's buffer, as the program builds
  // them; the files need not be open.
  RecordFile& buffer = ApplicationFiles()[file];
  // The buffer belongs to the shared file object, so its content is kept here and restored after
  // the loop; each record checked overwrites it.
  std::vector<char> saved(buffer.Buffer(), buffer.Buffer() + buffer.RecordLength());
  std::vector<std::string> problems;
  for (int key = 1; key <= kMaxKeysPerFile; ++key) {
    const KeyDefinition& definition = KeyDefinitionOf(file, key);
    if (definition.length == 0 || !definition.own) continue;
    const std::string path = directory + "/" + definition.fileName;
    // A missing one is built at the next open: nothing to disagree yet.
    if (!std::ifstream(path)) continue;
    const CheckResult index =
        CheckIndexFileAt(path.c_str(), definition.length, definition.duplicates);
    // The entries of an index with structural faults are not compared, and only its first fault is
    // reported.
    if (!index.Ok()) {
      problems.push_back(std::string(definition.fileName) + ": " + index.problems.front());
      continue;
    }
    std::vector<std::pair<std::string, int32_t>> expected, actual;
    for (int32_t record = 1; record < data.Slots(); ++record) {
      if (!data.Owning(record)) continue;
      std::memcpy(buffer.Buffer(), data.bytes.data() + data.Start(record), data.length);
      // A multi-valued key may give no text or several for one record, so the number of entries
      // expected can differ from the number of records.
      for (const std::string& text : BuildKeyTexts(buffer, key))
        expected.emplace_back(text, record);
    }
    for (const auto& [reference, text] : index.entries) actual.emplace_back(text, reference);
    // Expected pairs arise in record order and actual ones in the order the index check returned
    // them. Sorting both by text, then record, makes the comparison independent of order, while
    // repeated pairs still count.
    std::sort(expected.begin(), expected.end());
    std::sort(actual.begin(), actual.end());
    // Equal counts can still hide different texts or record numbers: 5 entries against 5 that do
    // not match are reported with "(others)".
    if (expected != actual)
      problems.push_back(std::string(definition.fileName) + ": holds " +
                         std::to_string(actual.size()) + " entries, the records give " +
                         std::to_string(expected.size()) +
                         (expected.size() == actual.size() ? " (others)" : ""));
  }
  std::memcpy(buffer.Buffer(), saved.data(), saved.size());
  return problems;
}

}  // namespace qv
