#include "exchange/contact_import.h"

#include <algorithm>
#include <optional>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>

#include "engine/data_file.h"
#include "engine/index_file.h"
#include "engine/transaction.h"
#include "exchange/contact_store.h"
#include "exchange/contact_vcard.h"
#include "exchange/text_encoding.h"
#include "records/application_files.h"
#include "records/contact_records.h"
#include "records/full_name.h"
#include "records/identities.h"
#include "records/kept_properties.h"
#include "records/text_forms.h"
#include "records/keys.h"
#include "records/memo_chains.h"
#include "records/record_keys.h"
#include "util/numbers.h"

namespace qv {

namespace {

constexpr int kMemoBufferSize = 4096;

// The engine may write into the key it is given: each call gets a copy, cut
// to the longest key (and at a zero byte, as a C string ends).
void CopyKey(char* out, const std::string& text) {
  const std::size_t length =
      strnlen(text.c_str(), std::min<std::size_t>(text.size(), kKeyBufferSize - 1));
  std::memcpy(out, text.data(), length);
  out[length] = '\0';
}

}  // namespace

// The index entries of an import, inserted a batch at a time, each index's
// in key order: neighbouring entries then land on the pages the last one
// left in the page buffers.  A key of an index without duplicates is
// checked as it is queued, against what is queued (and, for the categories
// list, the only such index whose keys do not begin with a contact number
// the import gave, against the index), so that the batch never meets a
// duplicate.
class KeyBatch {
 public:
  static constexpr std::size_t kEntries = 1 << 15;

  // Whether an index without duplicates already holds one of the keys.
  bool Taken(RecordFile& file, const RecordKeys& keys) {
    for (int key = 1; key <= kMaxKeysPerFile; ++key) {
      if (!file.HasKey(key) || KeyDefinitionOf(file.Id(), key).duplicates) continue;
      for (const std::string& text : keys.Of(file, key)) {
        if (unique_[&file.Key(key)].count(text)) return true;
        if (file.Id() != FileId::Categories) continue;
        char copy[kKeyBufferSize];
        CopyKey(copy, text);
        int32_t reference = 0;
        if (LookupKey(file.Key(key), reference, copy)) return true;
      }
    }
    return false;
  }

  // Every text of every key of the record (a multi-valued key has several).
  void Queue(RecordFile& file, int32_t record, const RecordKeys& keys) {
    for (int key = 1; key <= kMaxKeysPerFile; ++key) {
      if (!file.HasKey(key)) continue;
      IndexFile& index = file.Key(key);
      const bool unique = !KeyDefinitionOf(file.Id(), key).duplicates;
      for (const std::string& text : keys.Of(file, key)) {
        if (unique) unique_[&index].insert(text);
        Entry& entry = pending_[&index].emplace_back();
        CopyKey(entry.key, text);
        entry.record = record;
        ++count_;
      }
    }
  }

  bool Full() const { return count_ >= kEntries; }

  // False when an index refused an entry, which the checks above rule out
  // unless the files were damaged.
  bool Flush() {
    bool inserted = true;
    for (auto& [index, entries] : pending_) {
      // The order of the index (bytes as unsigned characters, as strcmp
      // compares them).
      std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        const int order = std::strcmp(a.key, b.key);
        return order != 0 ? order < 0 : a.record < b.record;
      });
      for (Entry& entry : entries)
        inserted = InsertKey(*index, entry.record, entry.key).Ok() && inserted;
    }
    pending_.clear();
    unique_.clear();
    count_ = 0;
    return inserted;
  }

 private:
  struct Entry {
    char key[kKeyBufferSize];  // as the index takes it; the engine may write into it
    int32_t record;
  };
  std::map<IndexFile*, std::vector<Entry>> pending_;
  std::map<IndexFile*, std::set<std::string>> unique_;
  std::size_t count_ = 0;
};

namespace {

// The text in the code page, each character CP437 lacks in its nearest
// form; `replaced` is 1 when there was any.
StoredText NearestForm(std::string_view utf8) {
  StoredText stored;
  // Printable ASCII, most text, is the same in the code page.
  if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return c >= 0x20 && c < 0x7F; })) {
    stored.bytes = std::string(utf8);
    return stored;
  }
  stored.bytes = NearestCp437(utf8);
  stored.replaced = FitsCp437(utf8) ? 0 : 1;
  return stored;
}

class RecordFiller {
 public:
  RecordFiller(const Contact& contact, const char* number, KeyBatch& keys, ImportResult& result)
      : contact_(contact), number_(number), keys_(keys), result_(result) {
    where_ = contact.source;
    const std::string name = contact.DisplayName();
    if (!name.empty()) where_ += " (" + name + ")";
  }

  void Note(const std::string& message) { result_.messages.push_back(where_ + ": " + message); }

  // The field takes the text, blank-padded; longer text is cut, with a note.
  void SetStored(FieldRef where, const std::string& stored) {
    FieldVar& field = FileOf(where.file).Field(where);
    const char* name = field.name;
    std::string value = stored;
    if (value.size() > field.length) {
      value.resize(field.length);
      Note(std::string(name) + " cut to " + std::to_string(field.length) +
           (field.length == 1 ? " character" : " characters"));
    }
    // Fields whose picture upper-cases what is typed hold upper case.
    if (std::strchr(field.picture, 'U') != nullptr)
      for (char& c : value)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    value.resize(field.length, ' ');
    std::memcpy(field.value, value.data(), field.length);
    field.value[field.length] = '\0';
  }

  // A number right-justified in the field, as numeric fields hold it.
  void SetNumber(FieldRef where, long number) {
    const FieldVar& field = FileOf(where.file).Field(where);
    std::string digits = std::to_string(number);
    if (digits.size() < field.length) digits.insert(0, field.length - digits.size(), ' ');
    SetStored(where, digits);
  }

  // A character the code page lacks is written in its nearest form
  // (records/text_forms.h); where a card gave the text, its original is
  // kept beside the field, else the change is said.
  void SetText(FieldRef where, const std::string& utf8) {
    const StoredText stored = NearestForm(utf8);
    if (stored.replaced > 0 && NoOriginals())
      Note(std::string(where.Layout().name) +
           ": characters the program cannot show are written in their nearest form");
    if (std::strchr(FileOf(where.file).Field(where).picture, 'U') != nullptr &&
        UpperAscii(stored.bytes) != stored.bytes)
      Note(std::string(where.Layout().name) + " \"" + utf8 +
           "\" is kept in capitals, as the field holds it");
    SetStored(where, stored.bytes);
  }

  void SetMemo(FieldRef where, const std::string& utf8) {
    RecordFile& file = FileOf(where.file);
    FieldVar& field = file.Field(where);
    const char* name = field.name;
    SetMemoReference(field, 0);
    if (TrimBlanks(utf8).empty()) return;
    // Line ends stay line ends: each line is converted on its own.
    std::string stored;
    int replaced = 0;
    std::size_t start = 0;
    while (start <= utf8.size()) {
      std::size_t end = utf8.find('\n', start);
      if (end == std::string::npos) end = utf8.size();
      const StoredText line = NearestForm(std::string_view(utf8).substr(start, end - start));
      replaced += line.replaced;
      if (start > 0) stored += '\n';
      stored += line.bytes;
      start = end + 1;
    }
    const int width = std::atoi(field.picture);
    const MemoLines memo = TextToMemo(stored, width, kMemoBufferSize - kMemoBufferSize % width);
    if (replaced > 0 && NoOriginals())
      Note(std::string(name) +
           ": characters the program cannot show are written in their nearest form");
    if (memo.cut)
      Note(std::string(name) + " cut to " + std::to_string(kMemoBufferSize / width) + " lines");
    if (memo.lineEndsAsWraps > 0)
      Note(std::string(name) + ": " + std::to_string(memo.lineEndsAsWraps) +
           " line end(s) after a full line; an export joins those lines with a blank");
    SetMemoReference(field, WriteMemoChain(file.Data(), 0, memo.memo.data(),
                                           static_cast<int>(memo.memo.size())));
    for (const ContactMemo& memoField : ContactMemos())
      if (memoField.field == where) stored_.*memoField.member = MemoAsExported(memo.memo, width);
  }

  // What the fields of the record in the file's buffer hold, as an export
  // reads them back: the fingerprints of the card's originals are taken
  // from it.
  void TakeStoredFields(FileId id) {
    for (const ContactField& field : ContactFields())
      if (field.field.file == id)
        field.Of(stored_) = FieldAsExported(FileOf(id).Field(field.field));
  }
  const Contact& Stored() const { return stored_; }
  bool NoOriginals() const {
    return std::none_of(contact_.kept.begin(), contact_.kept.end(),
                        [](const Contact::Kept& k) { return k.IsOriginal(); });
  }

  RecordFile& StartRecord(FileId id) {
    RecordFile& file = FileOf(id);
    file.Clear();
    file.ClearStatusField();
    return file;
  }

  // A sub-record: the contact's number and the file's mark.
  void StartSubRecord(FileId id, FieldRef markField) {
    RecordFile& file = StartRecord(id);
    std::memcpy(file.Field(LinkField(id)).value,
                FileOf(FileId::Contacts).Field(contact::RECORD_NO).value, kLinkLength);
    SetStored(markField, std::string(kOpenMarkText));
  }

  // Inserts the record in the file's buffer and queues all its keys; false,
  // with nothing stored, when a key that must be unique is taken.
  bool Store(FileId id) {
    RecordFile& file = FileOf(id);
    RecordKeys keys;
    BuildRecordKeys(keys, file);
    if (keys_.Taken(file, keys)) return false;
    int32_t recordNumber = 0;
    file.InsertBuffer(recordNumber);
    keys_.Queue(file, recordNumber, keys);
    if (id == FileId::ContactCategories)
      stored_.categories.push_back(FieldAsExported(file.Field(contact_category::CTGRY)));
    else if (id != FileId::Categories)
      TakeStoredFields(id);
    return true;
  }

  void FillContact() {
    RecordFile& contacts = StartRecord(FileId::Contacts);
    for (const ContactField& field : ContactFields())
      if (field.field.file == FileId::Contacts && field.member != &Contact::fullName)
        SetText(field.field, field.Of(contact_));
    const std::string status = UpperAscii(contact_.maritalStatus);
    if (status.empty() || std::string("YNDW?").find(status) == std::string::npos ||
        status.size() != 1) {
      if (!status.empty())
        Note("married \"" + contact_.maritalStatus + "\" is none of Y N D W ?; taken as ?");
      SetStored(contact::MARRIEDYND, "?");
    }
    SetStored(contact::RECORD_NO, number_);
    SetNumber(contact::MREC, 0);
    SetStored(contact::IS1OPEN, std::string(kOpenMarkText));
    for (FieldRef count : {contact::OPEN3COUNT, contact::OPEN4COUNT, contact::OPEN7COUNT})
      SetNumber(count, 0);
    ComposeFullName(contacts);
    NoteComposedName();
    SetMemo(contact::NOTES, contact_.notes);
  }

  // The stored name is composed from its parts; a full name that reads
  // otherwise is said, unless the card's own is kept beside it.
  void NoteComposedName() {
    if (!NoOriginals()) return;
    const std::string composed(TrimBlanks(FileOf(FileId::Contacts).Field(contact::NAME).value));
    const std::string given(TrimBlanks(Utf8ToStored(contact_.fullName).bytes));
    if (given.empty() || composed == given) return;
    if (composed.empty() && contact_.fullName == contact_.company) return;
    Note("the full name \"" + contact_.fullName + "\" is composed from its parts as \"" +
         StoredToUtf8(composed) + "\"");
  }

  void AddSecondScreen() {
    if (!contact_.HasSecondScreen()) return;
    StartSubRecord(FileId::SecondAddress, second_address::IS2OPEN);
    for (const ContactField& field : ContactFields())
      if (field.field.file == FileId::SecondAddress) SetText(field.field, field.Of(contact_));
    const std::string kind = UpperAscii(contact_.secondKind);
    if (kind != "H" && kind != "W" && kind != "2") {
      if (!kind.empty())
        Note("second address kind \"" + contact_.secondKind + "\" is none of H W 2; taken as 2");
      SetStored(second_address::ADDRESS2KIND, "2");
    }
    Store(FileId::SecondAddress);
  }

  void AddCategories() {
    const RecordFile& contacts = FileOf(FileId::Contacts);
    RecordFile& categories = FileOf(FileId::ContactCategories);
    for (const std::string& category : contact_.categories) {
      StartSubRecord(FileId::ContactCategories, contact_category::IS4OPEN);
      SetText(contact_category::CTGRY, category);
      SetStored(contact_category::COUNTER, "1");
      SetStored(contact_category::NAME, std::string(contacts.Field(contact::NAME).value));
      SetStored(contact_category::COMPANY, std::string(contacts.Field(contact::COMPANY).value));
      if (!Store(FileId::ContactCategories)) {
        Note("category \"" + category + "\" begins like another one of the contact; left out");
        continue;
      }
      CountIntoContact(categories, '+');
      AddToCategoriesList(categories.Field(contact_category::CTGRY).value);
    }
  }

  void AddToCategoriesList(const char* stored) {
    StartRecord(FileId::Categories);
    SetStored(category_list::CATEGORIES, stored);
    if (Store(FileId::Categories)) ++result_.categoriesAdded;  // unless it is there
  }

  void AddNotesScreens() {
    for (const ContactMemo& memo : ContactMemos()) {
      const FileId file = memo.field.file;
      if (file == FileId::Contacts) continue;
      const ContactField* subject = nullptr;
      for (const ContactField& field : ContactFields())
        if (field.field.file == file) subject = &field;
      if (contact_.*memo.member == "" && subject->Of(contact_).empty()) continue;
      StartSubRecord(
          file, file == FileId::Notes5 ? FieldRef(notes5::IS5OPEN) : FieldRef(notes6::IS6OPEN));
      SetText(subject->field, subject->Of(contact_));
      SetMemo(memo.field, contact_.*memo.member);
      Store(file);
    }
  }

 private:
  const Contact& contact_;
  const char* number_;  // the contact's number, as the field holds it
  KeyBatch& keys_;
  ImportResult& result_;
  std::string where_;
  Contact stored_;
};

// The contact's UID: the card's own, unless another contact has it (the
// same card imported twice), else a new one.
void GiveUid(const Contact& contact, long number, ImportResult& result) {
  const UidHolder holder{number, UidOwner::Contact, 0};
  if (!contact.uid.empty() && !HolderOfUid(ApplicationFiles(), contact.uid)) {
    SetUid(ApplicationFiles(), holder, contact.uid);
    return;
  }
  const std::string uid = GiveNewUid(ApplicationFiles(), holder);
  if (!contact.uid.empty())
    result.messages.push_back(contact.source + ": UID " + contact.uid +
                              " is another contact's already; this one gets " + uid);
}

// What the contact keeps beyond its fields: the card's properties of no
// field, and the originals of the rest, each with the fingerprint of the
// fields it filled as they are now stored.
void KeepTheRest(const Contact& contact, const Contact& stored, long number) {
  std::vector<KeptEntry> entries;
  std::optional<WrittenByFields> written;  // made for the first original
  for (const Contact::Kept& kept : contact.kept) {
    if (!kept.IsOriginal()) {
      entries.push_back(EntryOf(kept.property));
      continue;
    }
    if (!written)
      written.emplace(stored, contact.keptVersion == 4 ? VcardVersion::V4 : VcardVersion::V3);
    if (!written->Writes(kept.property))
      entries.push_back(
          OriginalEntry(kept.property, kept.fields, FieldsFingerprint(stored, kept.fields)));
  }
  if (!entries.empty()) WriteKeptEntries(ApplicationFiles(), number, entries);
}

}  // namespace

long ContactImport::Add(const Contact& contact, ImportResult& result) {
  // The numbers follow the highest one stored: the contact key's entries of
  // this import wait in the batch.
  RecordFile& contacts = FileOf(FileId::Contacts);
  if (nextNumber_ == 0) {
    char first[kKeyBufferSize];
    nextNumber_ = static_cast<long>(ParseReal(NextContactNumber(first, contacts)));
  }
  const long number = nextNumber_++;
  Store(contact, number, result, nullptr);
  GiveUid(contact, number, result);
  ++result.contactsAdded;
  if (keys_->Full() && !keys_->Flush()) refused_ = true;
  return number;
}

bool ContactImport::Replace(long number, const Contact& contact, ImportResult& result) {
  RecordFileSet& files = ApplicationFiles();
  const int32_t record = FindContactRecord(files, number);
  if (record == 0) return false;
  // The keys this import queued may name the contact's records: they go in
  // before the old ones are taken out.
  if (!keys_->Flush()) refused_ = true;
  const ContactCarryOver carried = RemoveContactOwnData(files, record);
  Store(contact, number, result, &carried);
  // The scheduled items and categories carry the contact's name and company.
  if (!keys_->Flush()) refused_ = true;
  CascadeCompanyAndName(files);
  return true;
}

void ContactImport::Store(const Contact& contact, long number, ImportResult& result,
                          const ContactCarryOver* carried) {
  char numberText[kKeyBufferSize];
  FormatReal(numberText, static_cast<double>(number), kLinkLength, 0);
  RecordFiller filler(contact, numberText, *keys_, result);
  filler.FillContact();
  if (carried != nullptr) ApplyCarryOver(FileOf(FileId::Contacts), *carried);
  // The sub-records take the contact's number, name and company from its
  // buffer; the contact itself is stored last, with its final count.
  filler.AddSecondScreen();
  filler.AddCategories();
  filler.AddNotesScreens();
  filler.Store(FileId::Contacts);
  KeepTheRest(contact, filler.Stored(), number);
}

ContactImport::ContactImport() : keys_(std::make_unique<KeyBatch>()) { BeginUpdate(); }

ContactImport::~ContactImport() { Abandon(); }

bool ContactImport::Commit() {
  if (!open_) return false;
  if (!keys_->Flush() || refused_) {
    Abandon();
    return false;
  }
  open_ = false;
  CommitUpdate();
  return true;
}

void ContactImport::Abandon() {
  if (!open_) return;
  open_ = false;
  AbandonUpdate();
}

void AddImportedContact(const Contact& contact, ImportResult& result) {
  ContactImport import;
  import.Add(contact, result);
  import.Commit();
}

void AddImportedContacts(const std::vector<Contact>& contacts, ImportResult& result) {
  ContactImport import;
  for (const Contact& contact : contacts) import.Add(contact, result);
  import.Commit();
}

}  // namespace qv
