#include "exchange/contact_import.h"

#include <cstdlib>
#include <cstring>

#include "app/application_files.h"
#include "app/contact_screens.h"
#include "app/field_tables.h"
#include "app/keys.h"
#include "app/memo_chains.h"
#include "app/record_ops_keys.h"
#include "engine/data_file.h"
#include "engine/index_file.h"
#include "engine/transaction.h"
#include "exchange/contact_store.h"
#include "exchange/text_encoding.h"

namespace qv {

namespace {

constexpr int kMemoBufferSize = 4096;
constexpr const char kMark[] = {kOpenMark, '\0'};

class RecordFiller {
 public:
  RecordFiller(const Contact& contact, ImportResult& result) : contact_(contact), result_(result) {
    where_ = contact.source;
    const std::string name = contact.DisplayName();
    if (!name.empty()) where_ += " (" + name + ")";
  }

  void Note(const std::string& message) { result_.messages.push_back(where_ + ": " + message); }

  // The field takes the text, blank-padded; longer text is cut, with a note.
  void SetStored(int file, const char* name, const std::string& stored) {
    FieldVar& field = *FindField(file, name);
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
  void SetNumber(int file, const char* name, long number) {
    const FieldVar& field = *FindField(file, name);
    std::string digits = std::to_string(number);
    if (digits.size() < field.length) digits.insert(0, field.length - digits.size(), ' ');
    SetStored(file, name, digits);
  }

  void SetText(int file, const char* name, const std::string& utf8) {
    const StoredText stored = Utf8ToStored(utf8);
    if (stored.replaced > 0)
      Note(std::string(name) + ": " + std::to_string(stored.replaced) +
           " character(s) the program cannot show became \"?\"");
    if (std::strchr(FindField(file, name)->picture, 'U') != nullptr &&
        UpperAscii(stored.bytes) != stored.bytes)
      Note(std::string(name) + " \"" + utf8 + "\" is kept in capitals, as the field holds it");
    SetStored(file, name, stored.bytes);
  }

  void SetMemo(int file, const char* name, const std::string& utf8) {
    FieldVar& field = *FindField(file, name);
    SetMemoReference(field, 0);
    if (TrimBlanks(utf8).empty()) return;
    // Line ends stay line ends: each line is converted on its own.
    std::string stored;
    int replaced = 0;
    std::size_t start = 0;
    while (start <= utf8.size()) {
      std::size_t end = utf8.find('\n', start);
      if (end == std::string::npos) end = utf8.size();
      const StoredText line = Utf8ToStored(std::string_view(utf8).substr(start, end - start));
      replaced += line.replaced;
      if (start > 0) stored += '\n';
      stored += line.bytes;
      start = end + 1;
    }
    const int width = std::atoi(field.picture);
    const MemoLines memo = TextToMemo(stored, width, kMemoBufferSize - kMemoBufferSize % width);
    if (replaced > 0)
      Note(std::string(name) + ": " + std::to_string(replaced) +
           " character(s) the program cannot show became \"?\"");
    if (memo.cut)
      Note(std::string(name) + " cut to " + std::to_string(kMemoBufferSize / width) + " lines");
    if (memo.lineEndsAsWraps > 0)
      Note(std::string(name) + ": " + std::to_string(memo.lineEndsAsWraps) +
           " line end(s) after a full line; an export joins those lines with a blank");
    SetMemoReference(field, WriteMemoChain(*DataFileSlot(file), 0, memo.memo.data(),
                                           static_cast<int>(memo.memo.size())));
  }

  void StartRecord(int file) {
    ClearRecord(ApplicationFieldTable(file));
    std::memset(RecordBuffer(file), 0, kStatusFieldSize);
  }

  // A sub-record: the contact's number and the file's mark.
  void StartSubRecord(int file, const char* markField) {
    StartRecord(file);
    std::memcpy(FindField(file, "RECORD_NO")->value, FindField(kContactFile, "RECORD_NO")->value,
                kLinkLength);
    SetStored(file, markField, kMark);
  }

  // Inserts the record in the file's buffer with all its keys; false, with
  // nothing left behind, when a key that must be unique is taken.
  bool Store(int file) {
    int32_t recordNumber = 0;
    InsertRecord(*DataFileSlot(file), recordNumber, RecordBuffer(file));
    RecordKeys none, keys;
    none.Clear();
    BuildRecordKeys(keys, file);
    if (InsertChangedKeys(file, recordNumber, none, keys) == 0) return true;
    DeleteRecord(*DataFileSlot(file), recordNumber);
    return false;
  }

  void FillContact() {
    StartRecord(kContactFile);
    for (const ContactField& field : ContactFields())
      if (field.file == kContactFile && field.member != &Contact::fullName)
        SetText(kContactFile, field.recordField, field.Of(contact_));
    const std::string status = UpperAscii(contact_.maritalStatus);
    if (status.empty() || std::string("YNDW?").find(status) == std::string::npos ||
        status.size() != 1) {
      if (!status.empty())
        Note("married \"" + contact_.maritalStatus + "\" is none of Y N D W ?; taken as ?");
      SetStored(kContactFile, "MARRIEDYND", "?");
    }
    char number[kKeyBufferSize];
    NextContactNumber(number);
    SetStored(kContactFile, "RECORD_NO", number);
    SetNumber(kContactFile, "MREC", 0);
    SetStored(kContactFile, "IS1OPEN", kMark);
    for (const char* count : {"OPEN3COUNT", "OPEN4COUNT", "OPEN7COUNT"})
      SetNumber(kContactFile, count, 0);
    ComposeFullName();
    NoteComposedName();
    SetMemo(kContactFile, "NOTES", contact_.notes);
  }

  // The stored name is composed from its parts; a full name that reads
  // otherwise is not kept.
  void NoteComposedName() {
    const std::string composed(TrimBlanks(FindField(kContactFile, "NAME")->value));
    const std::string given(TrimBlanks(Utf8ToStored(contact_.fullName).bytes));
    if (given.empty() || composed == given) return;
    if (composed.empty() && contact_.fullName == contact_.company) return;
    Note("the full name \"" + contact_.fullName + "\" is composed from its parts as \"" +
         StoredToUtf8(composed) + "\"");
  }

  void AddSecondScreen() {
    if (!contact_.HasSecondScreen()) return;
    StartSubRecord(2, "IS2OPEN");
    for (const ContactField& field : ContactFields())
      if (field.file == 2) SetText(2, field.recordField, field.Of(contact_));
    const std::string kind = UpperAscii(contact_.secondKind);
    if (kind != "H" && kind != "W" && kind != "2") {
      if (!kind.empty())
        Note("second address kind \"" + contact_.secondKind + "\" is none of H W 2; taken as 2");
      SetStored(2, "ADDRESS2KIND", "2");
    }
    Store(2);
  }

  void AddCategories() {
    for (const std::string& category : contact_.categories) {
      StartSubRecord(4, "IS4OPEN");
      SetText(4, "CTGRY", category);
      SetStored(4, "COUNTER", "1");
      SetStored(4, "NAME", std::string(FindField(kContactFile, "NAME")->value));
      SetStored(4, "COMPANY", std::string(FindField(kContactFile, "COMPANY")->value));
      if (!Store(4)) {
        Note("category \"" + category + "\" begins like another one of the contact; left out");
        continue;
      }
      CountIntoContact(4, '+');
      AddToCategoriesList(FindField(4, "CTGRY")->value);
    }
  }

  void AddToCategoriesList(const char* stored) {
    StartRecord(kCategoriesFile);
    SetStored(kCategoriesFile, "CATEGORIES", stored);
    char key[kKeyBufferSize];
    BuildKey(key, kCategoriesFile, 1);
    int32_t reference = 0;
    if (LookupKey(*IndexFileSlot(kCategoriesFile, 1), reference, key)) return;
    if (Store(kCategoriesFile)) ++result_.categoriesAdded;
  }

  void AddNotesScreens() {
    for (const ContactMemo& memo : ContactMemos()) {
      if (memo.file == kContactFile) continue;
      const ContactField* subject = nullptr;
      for (const ContactField& field : ContactFields())
        if (field.file == memo.file) subject = &field;
      if (contact_.*memo.member == "" && subject->Of(contact_).empty()) continue;
      StartSubRecord(memo.file, memo.file == 5 ? "IS5OPEN" : "IS6OPEN");
      SetText(memo.file, subject->recordField, subject->Of(contact_));
      SetMemo(memo.file, memo.recordField, contact_.*memo.member);
      Store(memo.file);
    }
  }

 private:
  const Contact& contact_;
  ImportResult& result_;
  std::string where_;
};

}  // namespace

void AddImportedContact(const Contact& contact, ImportResult& result) {
  RecordFiller filler(contact, result);
  filler.FillContact();
  // The sub-records take the contact's number, name and company from its
  // buffer; the contact itself is stored last, with its final count.
  filler.AddSecondScreen();
  filler.AddCategories();
  filler.AddNotesScreens();
  filler.Store(kContactFile);
  ++result.contactsAdded;
}

void AddImportedContacts(const std::vector<Contact>& contacts, ImportResult& result) {
  BeginUpdate();
  for (const Contact& contact : contacts) AddImportedContact(contact, result);
  CommitUpdate();
}

}  // namespace qv
