#include "exchange/contact_store.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "engine/data_file.h"
#include "engine/index_file.h"
#include "exchange/text_encoding.h"
#include "records/application_files.h"
#include "records/identities.h"
#include "records/kept_properties.h"
#include "records/keys.h"
#include "records/memo_chains.h"

namespace qv {

namespace {

// The memo buffer of the editor: 4096 bytes, of which whole lines are used.
constexpr int kMemoBufferSize = 4096;
// With width 70, 4096 % 70 is 36, so 4060 bytes or 58 lines are used.
int MemoCapacity(int width) { return kMemoBufferSize - kMemoBufferSize % width; }
// atoi stops at the first character that is not a digit, so the picture must begin with the width.
// A width of 0 would divide by zero in MemoCapacity.
int MemoWidth(const FieldVar& field) { return std::atoi(field.picture); }

// The value without its padding (and without blanks in front, which the
// full name has when there is no first name).
std::string_view TrimmedStored(const FieldVar& field) {
  std::string_view text(field.value, field.length);
  // Most of a field is its padding: eight blanks at a time first.
  while (text.size() >= 8 && text.substr(text.size() - 8) == "        ") text.remove_suffix(8);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.remove_suffix(1);
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  return text;
}

std::string Utf8Field(FieldRef field) { return FieldAsExported(FileOf(field.file).Field(field)); }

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
  return MemoAsExported(text, width);
}

// Records read a run at a time where a walk goes through a file in record
// order, as the records of contacts imported or added one after another
// lie: one read of the file for many records (also where the walk takes
// every few records, as a contact's own UID among its items').  A walk that
// jumps about reads record by record, and so does every walk in multi-user operation,
// where each record is read by itself (another program may hold its status
// field).  Nothing is written while a pass reads, so a run stays true.
class RecordRuns {
 public:
  void Read(RecordFile& file, int32_t recordNumber) {
    Run& run = runs_[static_cast<std::size_t>(file.Number())];
    const std::size_t length = static_cast<std::size_t>(file.RecordLength());
    const bool inRun = recordNumber >= run.first && recordNumber < run.first + run.count;
    const bool ahead = recordNumber > run.last && recordNumber - run.last <= kRunRecords / 4;
    if (!inRun && ahead && !Engine().MultiUserMode) {
      run.count = std::min(kRunRecords, RecordCount(file.Data()) - recordNumber);
      run.bytes.resize(static_cast<std::size_t>(run.count) * length);
      run.first = recordNumber;
      if (!ReadRecords(file.Data(), recordNumber, run.count, run.bytes.data())) run.count = 0;
    }
    run.last = recordNumber;
    if (recordNumber >= run.first && recordNumber < run.first + run.count) {
      std::memcpy(file.Buffer(),
                  run.bytes.data() + static_cast<std::size_t>(recordNumber - run.first) * length,
                  length);
      return;
    }
    ReadRecord(file.Data(), recordNumber, file.Buffer());
  }

 private:
  static constexpr int32_t kRunRecords = 64;
  struct Run {
    std::vector<char> bytes;
    int32_t first = 0, count = 0, last = -1;
  };
  std::array<Run, kApplicationFileCount + 1> runs_;
};

// Reads the record an index named into the file's buffer: false, with the
// buffer cleared, when the index names no record in use (a damaged index).
bool ReadRecordInto(RecordRuns& runs, RecordFile& file, int32_t recordNumber) {
  if (recordNumber < 1 || recordNumber >= RecordCount(file.Data())) {
    file.Clear();
    return false;
  }
  // The read covers the whole buffer: nothing of the record before stays.
  runs.Read(file, recordNumber);
  const auto* status = reinterpret_cast<const uint8_t*>(file.Buffer());
  if ((status[0] | status[1] | status[2] | status[3]) == 0) return true;
  file.Clear();
  return false;
}

// A walk over a sub-file's link index (key 1, the contact number first) in
// key order, beside the walk over the contacts in the same order: each
// contact's sub-records are the next entries, found by reading on instead
// of by a search.  Entries of no contact are passed over.
class LinkWalk {
 public:
  explicit LinkWalk(FileId id) : file_(FileOf(id)), links_(file_.Key(1)) {
    ResetIndexPosition(links_);
    Advance();
  }
  // A walk from the first entry at or after `prefix`.
  LinkWalk(FileId id, const char* prefix) : file_(FileOf(id)), links_(file_.Key(1)) {
    std::strcpy(key_, prefix);
    more_ = static_cast<bool>(SeekKey(links_, reference_, key_));
  }

  RecordFile& File() { return file_; }

  // The sub-records of the contact whose link prefix is `prefix`; with a
  // `next` character, only those whose key has it right after the prefix.
  const std::vector<int32_t>& RecordsOf(const char* prefix, std::size_t length, char next = 0) {
    records_.clear();
    while (more_ && std::strncmp(key_, prefix, length) < 0) Advance();
    while (more_ && std::strncmp(key_, prefix, length) == 0) {
      if (next == 0 || key_[length] == next) records_.push_back(reference_);
      Advance();
    }
    return records_;
  }

 private:
  void Advance() { more_ = static_cast<bool>(NextIndexKey(links_, reference_, key_)); }

  RecordFile& file_;
  IndexFile& links_;
  char key_[kKeyBufferSize] = {};
  int32_t reference_ = 0;
  bool more_ = false;
  std::vector<int32_t> records_;
};

// The walks of one pass over the contacts, and the link prefix of the
// contact in the contacts' buffer.
struct SubFileWalks {
  explicit SubFileWalks(bool withItems)
      : second(FileId::SecondAddress),
        categories(FileId::ContactCategories),
        notes5(FileId::Notes5),
        notes6(FileId::Notes6),
        kept(FileId::KeptProperties),
        identities(FileId::Identities) {
    if (withItems) {
      schedule.emplace(FileId::Schedule);
      history.emplace(FileId::History);
    }
  }
  // The walks of one contact, each from its first sub-record.
  SubFileWalks(bool withItems, const char* contactPrefix)
      : second(FileId::SecondAddress, contactPrefix),
        categories(FileId::ContactCategories, contactPrefix),
        notes5(FileId::Notes5, contactPrefix),
        notes6(FileId::Notes6, contactPrefix),
        kept(FileId::KeptProperties, contactPrefix),
        identities(FileId::Identities, contactPrefix) {
    if (withItems) {
      schedule.emplace(FileId::Schedule, contactPrefix);
      history.emplace(FileId::History, contactPrefix);
    }
  }
  LinkWalk second, categories, notes5, notes6, kept, identities;
  std::optional<LinkWalk> schedule, history;
  RecordRuns runs;
  char prefix[kKeyBufferSize] = {};
  std::size_t prefixLength = 0;
  // What of the current contact could not be read (StoredContact::damage).
  std::string* damage = nullptr;
};

// Calls visit(record number) for every record of the walk's file that
// belongs to the current contact, in key 1 order, with the record in the
// file's buffer.
template <typename Visit>
void ForEachSubRecord(LinkWalk& walk, SubFileWalks& walks, const Visit& visit, char next = 0) {
  for (int32_t record : walk.RecordsOf(walks.prefix, walks.prefixLength, next)) {
    if (!ReadRecordInto(walks.runs, walk.File(), record)) {
      *walks.damage = std::string("an index of ") + walk.File().Definition().dataFileName +
                      " names record " + std::to_string(record) + ", which is not in use";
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

void ReadSubRecords(Contact& contact, SubFileWalks& walks) {
  ForEachSubRecord(walks.second, walks, [&](int32_t) {
    for (const ContactField& field : ContactFields())
      if (field.field.file == FileId::SecondAddress) field.Of(contact) = Utf8Field(field.field);
  });
  ForEachSubRecord(walks.categories, walks, [&](int32_t) {
    std::string category = Utf8Field(contact_category::CTGRY);
    if (!category.empty()) contact.categories.push_back(std::move(category));
  });
  for (const ContactMemo& memo : ContactMemos()) {
    if (memo.field.file == FileId::Contacts) continue;
    LinkWalk& walk = memo.field.file == FileId::Notes5 ? walks.notes5 : walks.notes6;
    ForEachSubRecord(walk, walks, [&](int32_t) {
      for (const ContactField& field : ContactFields())
        if (field.field.file == memo.field.file) field.Of(contact) = Utf8Field(field.field);
      contact.*memo.member = MemoOf(memo.field, *walks.damage);
    });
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

std::vector<StoredItem> ReadItems(const ItemFields& fields, LinkWalk& walk, SubFileWalks& walks) {
  std::vector<StoredItem> items;
  const RecordFile& file = FileOf(fields.file);
  ForEachSubRecord(walk, walks, [&](int32_t record) {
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
  });
  return items;
}

// The UIDs of the contact (the current one, in the contacts' buffer) and
// of its items, from its records of the UIDs file.  Without its items only
// the contact's own record is read: the owner follows the contact number in
// that file's key 1.
void ReadUids(StoredContact& stored, SubFileWalks& walks, bool withItems) {
  RecordFile& identities = walks.identities.File();
  const char owner = withItems ? 0 : static_cast<char>(UidOwner::Contact);
  ForEachSubRecord(
      walks.identities, walks,
      [&](int32_t) {
        const UidHolder holder = HolderInBuffer(identities);
        const std::string uid = UidInBuffer(identities);
        if (holder.owner == UidOwner::Contact) stored.contact.uid = uid;
        for (std::vector<StoredItem>* items : {&stored.scheduled, &stored.history})
          for (StoredItem& item : *items)
            if (item.recordNumber == holder.ownerNo &&
                (item.file == FileNumber(FileId::Schedule)) ==
                    (holder.owner == UidOwner::Scheduled))
              item.uid = uid;
      },
      owner);
}

// What the contact keeps beyond its fields: the kept properties and the
// originals, with their fingerprints.
void ReadKept(Contact& contact, SubFileWalks& walks) {
  RecordFile& kept = walks.kept.File();
  ForEachSubRecord(walks.kept, walks, [&](int32_t) {
    const KeptEntry entry = KeptEntryInBuffer(kept);
    Contact::Kept item;
    if (PropertyOf(entry, item.property) ||
        OriginalOf(entry, item.property, item.fields, item.fingerprint))
      contact.kept.push_back(std::move(item));
  });
}

// The contact in the contacts' buffer, read whole with the walks.
void ReadContact(StoredContact& stored, SubFileWalks& walks, bool withItems) {
  walks.damage = &stored.damage;
  LinkPrefix(walks.prefix, walks.second.File());  // the same for every sub-file
  walks.prefixLength = std::strlen(walks.prefix);
  ReadContactFields(stored.contact, stored.damage);
  ReadSubRecords(stored.contact, walks);
  if (withItems) {
    stored.scheduled = ReadItems(kScheduleItem, *walks.schedule, walks);
    stored.history = ReadItems(kHistoryItem, *walks.history, walks);
  }
  ReadKept(stored.contact, walks);
  ReadUids(stored, walks, withItems);
}

}  // namespace

std::string FieldAsExported(const FieldVar& field) { return StoredToUtf8(TrimmedStored(field)); }

std::string MemoAsExported(std::string_view stored, int width) {
  // Converted line by line: the line ends are not stored characters.
  const std::string lines = MemoToText(stored, width);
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
  // The contact key and the link keys begin with the same contact number:
  // both walks go in the same order.
  SubFileWalks walks(withItems);
  StoredContact stored;
  for (int32_t record : contacts) {
    stored = StoredContact{};
    stored.recordNumber = record;
    if (!ReadRecordInto(walks.runs, contactFile, record)) {
      stored.damage = "the contact number index names record " + std::to_string(record) +
                      ", which is not a contact in use";
      visit(stored);
      continue;
    }
    ReadContact(stored, walks, withItems);
    visit(stored);
  }
}

bool ReadStoredContact(int32_t recordNumber, bool withItems, StoredContact& stored) {
  stored = StoredContact{};
  stored.recordNumber = recordNumber;
  RecordFile& contactFile = FileOf(FileId::Contacts);
  RecordRuns runs;
  if (!ReadRecordInto(runs, contactFile, recordNumber)) return false;
  char prefix[kKeyBufferSize];
  LinkPrefix(prefix, FileOf(FileId::SecondAddress));
  SubFileWalks walks(withItems, prefix);
  ReadContact(stored, walks, withItems);
  return true;
}

namespace {

std::size_t FirstWordLength(std::string_view line) {
  const std::size_t blank = line.find(' ');
  return blank == std::string_view::npos ? line.size() : blank;
}

// Whether `line` (trimmed of trailing blanks) ended because the first word
// of `next` would not fit on it: the break of a wrap, not a line end.
bool WrapsOnto(std::string_view line, std::string_view next, std::size_t width) {
  return !line.empty() && !next.empty() && next.front() != ' ' &&
         line.size() + 1 + FirstWordLength(next) > width;
}

// A line cut inside a word of its full width goes on without a blank.
bool CutInsideAWord(std::string_view line, std::size_t width) {
  return line.size() == width && line.find(' ') == std::string_view::npos;
}

std::string_view WithoutTrailingBlanks(std::string_view line) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\0')) line.remove_suffix(1);
  return line;
}

}  // namespace

std::string MemoToText(std::string_view stored, int width) {
  const std::size_t w = static_cast<std::size_t>(width);
  std::vector<std::string_view> lines;
  for (std::size_t start = 0; start < stored.size(); start += w)
    lines.push_back(WithoutTrailingBlanks(stored.substr(start, w)));
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) {
      if (!WrapsOnto(lines[i - 1], lines[i], w))
        text += '\n';
      else if (!CutInsideAWord(lines[i - 1], w))
        text += ' ';
    }
    text.append(lines[i]);
  }
  return text;
}

MemoLines TextToMemo(std::string_view text, int width, int capacity) {
  const std::size_t w = static_cast<std::size_t>(width);
  MemoLines result;
  std::string& memo = result.memo;
  const auto addLine = [&](std::string_view line) {
    if (memo.size() + w > static_cast<std::size_t>(capacity)) {
      if (!TrimBlanks(line).empty()) result.cut = true;
      return;
    }
    std::string padded(line);
    padded.resize(w, ' ');
    memo += padded;
  };
  std::string lastLine;  // of the paragraph before, as stored
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = WithoutTrailingBlanks(line);
    if (start > 0 && WrapsOnto(lastLine, line, w)) ++result.lineEndsAsWraps;
    // Wrap at the last blank that fits, else cut at the width.
    while (line.size() > w) {
      std::size_t breakAt = line.rfind(' ', w);
      if (breakAt == std::string_view::npos || breakAt == 0) breakAt = w;
      addLine(line.substr(0, breakAt));
      line.remove_prefix(breakAt);
      while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    }
    addLine(line);
    lastLine = line;
    start = end + 1;
  }
  // Trailing blank lines carry nothing.
  while (memo.size() >= w && TrimBlanks(std::string_view(memo).substr(memo.size() - w)).empty())
    memo.resize(memo.size() - w);
  return result;
}

}  // namespace qv
