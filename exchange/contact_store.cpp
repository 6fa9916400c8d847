#include "exchange/contact_store.h"

#include <cstring>

#include "engine/data_file.h"
#include "engine/index_file.h"
#include "exchange/text_encoding.h"
#include "records/application_files.h"
#include "records/keys.h"
#include "records/memo_chains.h"

namespace qv {

namespace {

// The memo buffer of the editor: 4096 bytes, of which whole lines are used.
constexpr int kMemoBufferSize = 4096;
int MemoCapacity(int width) { return kMemoBufferSize - kMemoBufferSize % width; }
int MemoWidth(const FieldVar& field) { return std::atoi(field.picture); }

// The value without its padding (and without blanks in front, which the
// full name has when there is no first name).
std::string StoredText(const FieldVar& field) {
  std::string_view text(field.value, field.length);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.remove_suffix(1);
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  return std::string(text);
}

std::string Utf8Field(FieldRef field) {
  return StoredToUtf8(StoredText(FileOf(field.file).Field(field)));
}

// A note whose chain breaks off gives what could be read, and says so in
// `damage`.
std::string MemoOf(FieldRef memo, std::string& damage) {
  RecordFile& file = FileOf(memo.file);
  const FieldVar& field = file.Field(memo);
  const int32_t first = MemoReference(field);
  if (first == 0) return "";
  const int width = MemoWidth(field);
  std::string text(static_cast<std::size_t>(MemoCapacity(width)), ' ');
  bool damaged = false;
  ReadMemoChain(file.Data(), first, text.data(), static_cast<int>(text.size()), &damaged);
  if (damaged)
    damage = std::string("its note in ") + file.Definition().dataFileName + " is damaged";
  // Converted line by line: the line ends are not stored characters.
  const std::string lines = MemoToText(text, width);
  std::string utf8;
  std::size_t start = 0;
  while (start <= lines.size()) {
    std::size_t end = lines.find('\n', start);
    if (end == std::string::npos) end = lines.size();
    if (start > 0) utf8 += '\n';
    utf8 += StoredToUtf8(std::string_view(lines).substr(start, end - start));
    start = end + 1;
  }
  return utf8;
}

// Reads the record an index named into the file's buffer: false, with the
// buffer cleared, when the index names no record in use (a damaged index).
bool ReadRecordInto(RecordFile& file, int32_t recordNumber) {
  file.Clear();
  if (recordNumber < 1 || recordNumber >= RecordCount(file.Data())) return false;
  ReadRecord(file.Data(), recordNumber, file.Buffer());
  const auto* status = reinterpret_cast<const uint8_t*>(file.Buffer());
  if ((status[0] | status[1] | status[2] | status[3]) == 0) return true;
  file.Clear();
  return false;
}

// Calls visit(record number) for every record of `file` that belongs to
// the contact in the contacts' buffer, in key 1 order, with the record in
// the file's buffer.
void ForEachSubRecord(FileId id, const std::function<void(int32_t)>& visit, std::string& damage) {
  RecordFile& file = FileOf(id);
  char prefix[kKeyBufferSize];
  LinkPrefix(prefix, file);
  IndexFile& links = file.Key(1);
  char key[kKeyBufferSize];
  std::strcpy(key, prefix);
  int32_t reference = 0;
  const std::size_t prefixLength = std::strlen(prefix);
  std::vector<int32_t> records;
  for (EngineResult found = SeekKey(links, reference, key);
       found && std::strncmp(key, prefix, prefixLength) == 0;
       found = NextIndexKey(links, reference, key))
    records.push_back(reference);
  for (int32_t record : records) {
    if (!ReadRecordInto(file, record)) {
      damage = std::string("an index of ") + file.Definition().dataFileName + " names record " +
               std::to_string(record) + ", which is not in use";
      continue;
    }
    visit(record);
  }
}

void ReadContactFields(Contact& contact, std::string& damage) {
  for (const ContactField& field : ContactFields())
    if (field.field.file == FileId::Contacts) field.Of(contact) = Utf8Field(field.field);
  contact.number = static_cast<long>(FileOf(FileId::Contacts).Number(contact::RECORD_NO));
  contact.notes = MemoOf(contact::NOTES, damage);
}

void ReadSubRecords(Contact& contact, std::string& damage) {
  ForEachSubRecord(
      FileId::SecondAddress,
      [&](int32_t) {
        for (const ContactField& field : ContactFields())
          if (field.field.file == FileId::SecondAddress) field.Of(contact) = Utf8Field(field.field);
      },
      damage);
  ForEachSubRecord(
      FileId::ContactCategories,
      [&](int32_t) {
        const std::string category = Utf8Field(contact_category::CTGRY);
        if (!category.empty()) contact.categories.push_back(category);
      },
      damage);
  for (const ContactMemo& memo : ContactMemos()) {
    if (memo.field.file == FileId::Contacts) continue;
    ForEachSubRecord(
        memo.field.file,
        [&](int32_t) {
          for (const ContactField& field : ContactFields())
            if (field.field.file == memo.field.file) field.Of(contact) = Utf8Field(field.field);
          contact.*memo.member = MemoOf(memo.field, damage);
        },
        damage);
  }
}

// The item fields of the schedule and the history.
struct ItemFields {
  FileId file;
  FieldRef kind, date, hour, tensOfMinutes, minutes, amPm, description;
};
constexpr ItemFields kScheduleItem{FileId::Schedule, schedule::WHT, schedule::WHDY, schedule::HR,
                                   schedule::TMIN,   schedule::MIN, schedule::AM,   schedule::DSC};
constexpr ItemFields kHistoryItem{FileId::History, history::WHT, history::WHDY, history::HR,
                                  history::TMIN,   history::MIN, history::AM,   history::DSC};

std::vector<StoredItem> ReadItems(const ItemFields& fields, std::string& damage) {
  std::vector<StoredItem> items;
  const RecordFile& file = FileOf(fields.file);
  ForEachSubRecord(
      fields.file,
      [&](int32_t record) {
        StoredItem item;
        item.file = file.Number();
        item.recordNumber = record;
        item.kind = Utf8Field(fields.kind);
        item.date = Utf8Field(fields.date);
        item.hour = std::string(file.Field(fields.hour).value, 2);
        item.tensOfMinutes = Utf8Field(fields.tensOfMinutes);
        item.minutes = Utf8Field(fields.minutes);
        item.amPm = Utf8Field(fields.amPm);
        item.description = Utf8Field(fields.description);
        if (fields.file == FileId::History) item.outcome = Utf8Field(history::RSLT);
        items.push_back(std::move(item));
      },
      damage);
  return items;
}

}  // namespace

void ForEachStoredContact(bool withItems, const std::function<void(const StoredContact&)>& visit) {
  RecordFile& contactFile = FileOf(FileId::Contacts);
  IndexFile& numbers = contactFile.Key(kContactKey);
  char key[kKeyBufferSize] = {};
  int32_t reference = 0;
  // The walk collects the record numbers first: reading the sub-files moves
  // no position of this index, but a visitor may.
  std::vector<int32_t> contacts;
  ResetIndexPosition(numbers);
  while (NextIndexKey(numbers, reference, key)) contacts.push_back(reference);
  for (int32_t record : contacts) {
    StoredContact stored;
    stored.recordNumber = record;
    if (!ReadRecordInto(contactFile, record)) {
      stored.damage = "the contact number index names record " + std::to_string(record) +
                      ", which is not a contact in use";
      visit(stored);
      continue;
    }
    ReadContactFields(stored.contact, stored.damage);
    ReadSubRecords(stored.contact, stored.damage);
    if (withItems) {
      stored.scheduled = ReadItems(kScheduleItem, stored.damage);
      stored.history = ReadItems(kHistoryItem, stored.damage);
    }
    visit(stored);
  }
}

std::string MemoToText(std::string_view stored, int width) {
  std::vector<std::string_view> lines;
  for (std::size_t start = 0; start < stored.size(); start += static_cast<std::size_t>(width)) {
    std::string_view line = stored.substr(start, static_cast<std::size_t>(width));
    while (!line.empty() && (line.back() == ' ' || line.back() == '\0')) line.remove_suffix(1);
    lines.push_back(line);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += '\n';
    text.append(lines[i]);
  }
  return text;
}

std::string TextToMemo(std::string_view text, int width, int capacity, bool& cut) {
  const std::size_t w = static_cast<std::size_t>(width);
  std::string memo;
  cut = false;
  const auto addLine = [&](std::string_view line) {
    if (memo.size() + w > static_cast<std::size_t>(capacity)) {
      if (!TrimBlanks(line).empty()) cut = true;
      return;
    }
    std::string padded(line);
    padded.resize(w, ' ');
    memo += padded;
  };
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
    // Wrap at the last blank that fits, else cut at the width.
    while (line.size() > w) {
      std::size_t breakAt = line.rfind(' ', w);
      if (breakAt == std::string_view::npos || breakAt == 0) breakAt = w;
      addLine(line.substr(0, breakAt));
      line.remove_prefix(breakAt);
      while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    }
    addLine(line);
    start = end + 1;
  }
  // Trailing blank lines carry nothing.
  while (memo.size() >= w && TrimBlanks(std::string_view(memo).substr(memo.size() - w)).empty())
    memo.resize(memo.size() - w);
  return memo;
}

}  // namespace qv
