/*
 * Keeps the index entries of a record in step with the record itself. The key texts are built from
 * the file's record buffer before and after a change, and comparing the two sets leaves entries
 * that did not change alone. Inserting new entries and removing old ones are separate steps, so a
 * refused insert can be undone while the old entries still stand. The same steps carry a changed
 * contact link down through the sub-files, one level per recursion. Contact counts are changed in
 * the contact's buffer only, not written here.
 */
#include "records/record_keys.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "engine/data_file.h"
#include "engine/index_file.h"
#include "services/number_text.h"
#include "util/numbers.h"

namespace qv {

namespace {

// The engine truncates the key buffer it is given: every call gets a copy.
struct KeyCopy {
  char text[kKeyBufferSize];
  explicit KeyCopy(const char* from) {
    std::strncpy(text, from, kKeyBufferSize - 1);
    // strncpy leaves no terminator when the source fills the space it is given, so the last byte
    // is set by hand.
    text[kKeyBufferSize - 1] = '\0';
  }
};

bool Changed(const RecordKeys& old, const RecordKeys& fresh, int key) {
  return std::strcmp(old.text[key], fresh.text[key]) != 0;
}

bool MultiValued(const RecordFile& file, int key) {
  return IsMultiValued(KeyDefinitionOf(file.Id(), key));
}

// The texts of `from` that `other` does not have.
std::vector<std::string> Missing(const std::vector<std::string>& from,
                                 const std::vector<std::string>& other) {
  // Only presence counts, not how often a text occurs: {A, B, C} against {B} gives {A, C}.
  std::vector<std::string> missing;
  for (const std::string& text : from)
    if (std::find(other.begin(), other.end(), text) == other.end()) missing.push_back(text);
  return missing;
}

bool InsertOneKey(RecordFile& file, int key, int32_t recordNumber, const char* text) {
  KeyCopy copy(text);
  return InsertKey(file.Key(key), recordNumber, copy.text).Ok();
}

void RemoveOneKey(RecordFile& file, int key, int32_t recordNumber, const char* text) {
  KeyCopy copy(text);
  int32_t reference = recordNumber;
  RemoveKey(file.Key(key), reference, copy.text);
}

// A multi-valued key: its texts that `fresh` has and `old` has not go in
// (allowing duplicates, none is refused), those `old` has and `fresh` has
// not come out.
void InsertNewTexts(RecordFile& file, int key, int32_t recordNumber, const RecordKeys& old,
                    const RecordKeys& fresh) {
  for (const std::string& text : Missing(fresh.texts[key], old.texts[key]))
    InsertOneKey(file, key, recordNumber, text.c_str());
}

void RemoveOldTexts(RecordFile& file, int key, int32_t recordNumber, const RecordKeys& old,
                    const RecordKeys& fresh) {
  for (const std::string& text : Missing(old.texts[key], fresh.texts[key]))
    RemoveOneKey(file, key, recordNumber, text.c_str());
}

// The first record of `file` whose key 1 begins with prefix, or 0.
int32_t FirstWithPrefix(RecordFile& file, const char* prefix) {
  char key[kKeyBufferSize];
  std::strcpy(key, prefix);
  int32_t reference = 0;
  // The seek overwrites key with the text it found, which may lie beyond the prefix, hence the
  // second test. The reference is used only when both hold.
  return SeekKey(file.Key(1), reference, key) && StartsWith(key, prefix) ? reference : 0;
}

// The contact's count and mark of a counted file, and the file's weight.
struct Count {
  FieldRef count, mark, counter;
};
bool CountOf(FileId file, Count& out) {
  // This switch decides which files are counted at all; for the others `out` is left as it was.
  switch (file) {
    case FileId::Schedule:
      out = {contact::OPEN3COUNT, contact::IS3OPEN, schedule::COUNTER};
      return true;
    case FileId::ContactCategories:
      out = {contact::OPEN4COUNT, contact::IS4OPEN, contact_category::COUNTER};
      return true;
    case FileId::History:
      out = {contact::OPEN7COUNT, contact::IS7OPEN, history::COUNTER};
      return true;
    default: return false;
  }
}

}  // namespace

void RecordKeys::Clear() {
  // The whole array is zeroed, not just the first bytes, because operator== compares the bytes
  // behind the terminators as well.
  std::memset(text, 0, sizeof text);
  for (std::vector<std::string>& each : texts) each.clear();
}

std::vector<std::string> RecordKeys::Of(const RecordFile& file, int key) const {
  if (!file.HasKey(key)) return {};
  if (MultiValued(file, key)) return texts[key];
  // A single-text key gives a list of one even when its text is empty, so a blank key is handled
  // like any other entry.
  return {text[key]};
}

bool RecordKeys::operator==(const RecordKeys& other) const {
  // Stricter than Changed, which stops at the terminator: here bytes left behind it count too.
  if (std::memcmp(text, other.text, sizeof text) != 0) return false;
  return std::equal(std::begin(texts), std::end(texts), std::begin(other.texts));
}

void BuildRecordKeys(RecordKeys& keys, const RecordFile& file) {
  keys.Clear();
  for (int key = 1; key <= kMaxKeysPerFile; ++key) {
    if (!file.HasKey(key)) continue;
    if (MultiValued(file, key)) {
      keys.texts[key] = BuildKeyTexts(file, key);
      continue;
    }
    BuildKey(keys.text[key], file, key);
    // With a key length of 10 the terminator goes into slot 10 and the first ten characters stay.
    // Without the cut, two texts that differ only further on would look changed although the index
    // holds them as one key.
    keys.text[key][KeyLength(file.Id(), key)] = '\0';
  }
}

int FindDuplicateKey(RecordFile& file, int32_t recordNumber, const RecordKeys& old,
                     const RecordKeys& fresh) {
  for (int key = 1; key <= kMaxKeysPerFile; ++key) {
    // BuildRecordKeys leaves `text` empty for a multi-valued key, so such a key never counts as
    // changed here.
    if (!file.HasKey(key) || KeyDefinitionOf(file.Id(), key).duplicates ||
        !Changed(old, fresh, key))
      continue;
    KeyCopy copy(fresh.text[key]);
    int32_t reference = 0;
    // Finding the record's own entry is no conflict. A new record passes 0, so a hit on any stored
    // record is one.
    if (LookupKey(file.Key(key), reference, copy.text) && reference != recordNumber) return key;
  }
  return 0;
}

int InsertChangedKeys(RecordFile& file, int32_t recordNumber, const RecordKeys& old,
                      const RecordKeys& fresh) {
  for (int key = 1; key <= kMaxKeysPerFile; ++key) {
    if (file.HasKey(key) && MultiValued(file, key)) {
      InsertNewTexts(file, key, recordNumber, old, fresh);
      continue;
    }
    if (!file.HasKey(key) || !Changed(old, fresh, key)) continue;
    if (!InsertOneKey(file, key, recordNumber, fresh.text[key])) {
      // If keys 1, 2 and 3 changed and 3 is refused, the fresh entries of 1 and 2 come out again
      // and 3 is returned. Old entries need no repair, since none has been removed yet.
      RemoveNewKeys(file, recordNumber, key, old, fresh);
      return key;
    }
  }
  return 0;
}

void RemoveNewKeys(RecordFile& file, int32_t recordNumber, int refusedKey, const RecordKeys& old,
                   const RecordKeys& fresh) {
  for (int key = 1; key < refusedKey; ++key) {
    if (!file.HasKey(key)) continue;
    // The two sets are passed the other way round: RemoveOldTexts takes out what its first set has
    // and its second lacks, so `fresh` first undoes InsertNewTexts.
    if (MultiValued(file, key))
      RemoveOldTexts(file, key, recordNumber, fresh, old);  // the texts just put in
    else if (Changed(old, fresh, key))
      RemoveOneKey(file, key, recordNumber, fresh.text[key]);
  }
}

void RemoveChangedOldKeys(RecordFile& file, int32_t recordNumber, const RecordKeys& old,
                          const RecordKeys& fresh) {
  for (int key = 1; key <= kMaxKeysPerFile; ++key) {
    if (!file.HasKey(key)) continue;
    // With old texts {A, B} and fresh {B, C} only A comes out; B is in both and keeps its entry.
    if (MultiValued(file, key))
      RemoveOldTexts(file, key, recordNumber, old, fresh);
    else if (Changed(old, fresh, key))
      RemoveOneKey(file, key, recordNumber, old.text[key]);
  }
}

void RemoveRecordKeys(RecordFile& file, int32_t recordNumber) {
  RecordKeys keys;
  // The texts come from the buffer, so it must still hold the record as it was indexed; after an
  // edit the wrong entries would be looked for.
  BuildRecordKeys(keys, file);
  for (int key = 1; key <= kMaxKeysPerFile; ++key)
    for (const std::string& text : keys.Of(file, key))
      RemoveOneKey(file, key, recordNumber, text.c_str());
}

char* NextContactNumber(char* out, RecordFile& contacts) {
  IndexFile& numbers = contacts.Key(kContactKey);
  char key[kKeyBufferSize] = {};
  int32_t reference = 0;
  // After the reset, stepping back gives the last key, which moves any walk in progress on this
  // index. Right-justified numbers sort as text in numeric order, so the last is the highest: 41
  // gives 42. If the highest contact is deleted, its number is given out again.
  ResetIndexPosition(numbers);
  const double highest = PrevIndexKey(numbers, reference, key) ? ParseReal(key) : 0.0;
  return FormatReal(out, highest + 1, kLinkLength, 0);
}

bool IsCountedFile(const RecordFile& file) {
  Count count;
  return CountOf(file.Id(), count);
}

bool CountIntoContact(RecordFile& file, char sign) {
  Count fields;
  if (!CountOf(file.Id(), fields) || file.Parent() == nullptr) return false;
  RecordFile& contacts = *file.Parent();
  FieldVar& count = contacts.Field(fields.count);
  char weight[kKeyBufferSize] = {};
  const std::string_view counter = file.Text(fields.counter);
  // The field text is a view with a length, so it is copied into a zeroed buffer to get the
  // terminator that the arithmetic needs. The COUNTER text must be shorter than the buffer.
  std::memcpy(weight, counter.data(), counter.size());
  NumberTextArith(count.value, weight, sign);
  // The mark follows the new count: 2 less a weight of 1 keeps it, and one more subtraction
  // reaches 0 and blanks it.
  contacts.SetText(fields.mark, ParseReal(count.value) > 0 ? kOpenMarkText : " ");
  return true;
}

void ClearContactCounts(RecordFile& contacts) {
  // This list must match the cases of CountOf, whose result is not tested here.
  for (FileId counted : {FileId::Schedule, FileId::ContactCategories, FileId::History}) {
    Count fields;
    CountOf(counted, fields);
    contacts.SetText(fields.count, "");
    contacts.SetText(fields.mark, "");
  }
}

void CascadeCompanyAndName(RecordFileSet& files) {
  const RecordFile& contacts = files[FileId::Contacts];
  const struct {
    FileId file;
    FieldRef company, name;
  } targets[] = {{FileId::Schedule, schedule::CO, schedule::NAME},
                 {FileId::ContactCategories, contact_category::COMPANY, contact_category::NAME}};
  for (const auto& target : targets) {
    RecordFile& file = files[target.file];
    char prefix[kKeyBufferSize];
    LinkPrefix(prefix, file);
    IndexFile& links = file.Key(1);
    char key[kKeyBufferSize];
    // Each step overwrites key with the text found, so prefix is kept apart for the comparison
    // that ends the walk.
    std::strcpy(key, prefix);
    int32_t reference = 0;
    // Neither field is part of a key of these files: the walk along key 1
    // is not disturbed by the writes.
    for (EngineResult found = SeekKey(links, reference, key); found && StartsWith(key, prefix);
         found = NextIndexKey(links, reference, key)) {
      ReadRecord(file.Data(), reference, file.Buffer());
      file.CopyText(target.company, contacts, contact::COMPANY);
      file.CopyText(target.name, contacts, contact::NAME);
      file.WriteBuffer(reference);
    }
    file.Clear();
  }
}

void RelinkChildren(RecordFileSet& files, RecordFile& child, const char* oldLink) {
  assert(child.Parent() != nullptr);
  // In a recursive call the parent is itself a sub-record, whose link field has just been given
  // the same contact number.
  const std::string contactNumber(child.Parent()->Text(LinkField(child.Parent()->Id())));
  // Each relinked record leaves the old link's range, so the search starts
  // over until nothing begins with the old link.
  for (int32_t record = FirstWithPrefix(child, oldLink); record != 0;
       record = FirstWithPrefix(child, oldLink)) {
    ReadRecord(child.Data(), record, child.Buffer());
    // The old keys and the sub-files' link prefixes must be taken before the link field is set,
    // because both are worked out from the buffer.
    RecordKeys old;
    BuildRecordKeys(old, child);
    char grandchildLinks[kApplicationFileCount + 1][kKeyBufferSize] = {};
    ForEachChild(files, child,
                 [&](RecordFile& below) { LinkPrefix(grandchildLinks[below.Number()], below); });
    child.SetText(LinkField(child.Id()), contactNumber);
    child.WriteBuffer(record);
    RecordKeys fresh;
    BuildRecordKeys(fresh, child);
    // The search above ends only because the old entry of key 1 leaves the index; otherwise it
    // would find this record again.
    RemoveChangedOldKeys(child, record, old, fresh);
    InsertChangedKeys(child, record, old, fresh);
    ForEachChild(files, child, [&](RecordFile& below) {
      char now[kKeyBufferSize];
      // A sub-file whose prefix did not change is left out: its records would stay in the searched
      // range and the loop would not end.
      if (std::strcmp(LinkPrefix(now, below), grandchildLinks[below.Number()]) != 0)
        RelinkChildren(files, below, grandchildLinks[below.Number()]);
    });
  }
  child.Clear();
}

}  // namespace qv
