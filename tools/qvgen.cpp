// qvgen: fills a data directory with generated contacts, for trying the
// program with a full address book, for the tests and for the benchmarks.
//
//   qvgen [--emails] DIR N [SEED]
//
// Writes N contacts into DIR (created when missing; the shipped categories
// list is copied in when DIR holds none of the files), each with a spread
// of records on the other screens: a second address for about a third of
// them, 0 to 20 scheduled items, categories from the categories list,
// history items, notes and a few memos.  Every record is made in the
// application's field tables with the keys, counters and marks the record
// operations leave, so the files pass `qvdb check` and open in the
// program.  The same N and SEED give the same files.
//
// A bulk tool, it writes the files whole in their layouts (data files as
// engine/data_file.h, indexes as engine/index_file.h) instead of record by
// record through the engine: the records go into each data file in the
// order they are made, every key into a list per index, and at the end
// each index is sorted and its tree built from the leaves up.  The keys of
// each data file are built on a thread of its own and the indexes sorted on
// several, while the files are written by the main thread alone.  Nothing
// is synced and there is no journal: a run that fails leaves no file of its
// own behind and is simply run again.  At the end the files are opened as
// the program opens them.
//
// Every contact and item gets a UID (records/identities.h), made from the
// seed: two directories made with the same seed share their UIDs.  With
// --emails nine contacts in ten keep a work e-mail address (records/
// kept_properties.h) made from the name and the company, every third of
// those a home one too; the rest of the files is the same as without.
//
// Some contacts are fixed by their number, for the tests: every 50th contact
// from number 1 has no record on any other screen, from number 3 exactly 3
// scheduled items, from number 7 exactly 20, and from number 9 a memo in its
// notes (the only memos written).

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "records/application_files.h"
#include "records/field_tables.h"
#include "records/identities.h"
#include "records/kept_properties.h"
#include "records/keys.h"
#include "records/memo_chains.h"
#include "records/program_paths.h"
#include "records/record_keys.h"
#include "records/shipped_files.h"
#include "engine/data_file.h"
#include "engine/index_file.h"
#include "platform/files.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "util/dates.h"
#include "util/version.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// A small generator whose sequence is the same on every platform.
class Random {
 public:
  // Multiplying by a large odd constant spreads neighbouring seeds far apart, and adding 1 gives
  // seed 0 the state 1. A zero state would stay zero through the shifts in Next and yield nothing
  // but zeros.
  explicit Random(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ULL + 1) {}
  // One xorshift step on the 64-bit state. The result is bits 16 to 47 of the new state, as the
  // shift drops the low 16 and the cast drops the top 16.
  uint32_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return static_cast<uint32_t>(state_ >> 16);
  }
  // Gives 0 to n - 1 by remainder, so n must be at least 1; with 0 this would divide by zero.
  int Below(int n) { return static_cast<int>(Next() % static_cast<uint32_t>(n)); }
  template <typename T>
  const T& Pick(const std::vector<T>& from) {
    // The list must not be empty, since its size goes to Below. The result refers into the list
    // and uses up exactly one number of the sequence.
    return from[static_cast<std::size_t>(Below(static_cast<int>(from.size())))];
  }

 private:
  uint64_t state_;
};

const std::vector<std::string> kFirstNames = {
    "James",  "Mary",    "Robert",  "Linda",  "Michael", "Susan",   "William", "Karen",   "David",
    "Nancy",  "Richard", "Lisa",    "Joseph", "Betty",   "Thomas",  "Sandra",  "Charles", "Ashley",
    "Daniel", "Emily",   "Matthew", "Donna",  "Anthony", "Carol",   "Mark",    "Ruth",    "Paul",
    "Sharon", "Steven",  "Laura",   "Andrew", "Helen",   "Kenneth", "Amy",     "George",  "Anna"};
const std::vector<std::string> kLastNames = {
    "Smith",     "Johnson",  "Williams",  "Brown",    "Jones",    "Garcia",   "Miller", "Davis",
    "Rodriguez", "Martinez", "Hernandez", "Lopez",    "Wilson",   "Anderson", "Thomas", "Taylor",
    "Moore",     "Jackson",  "Martin",    "Lee",      "Thompson", "White",    "Harris", "Sanchez",
    "Clark",     "Ramirez",  "Lewis",     "Robinson", "Walker",   "Young",    "Allen",  "King",
    "Wright",    "Scott",    "Torres",    "Nguyen",   "Hill",     "Flores",   "Green",  "Adams",
    "Nelson",    "Baker",    "Hall",      "Rivera",   "Campbell", "Mitchell", "Carter", "Roberts",
    "Whitfield", "Okafor"};
const std::vector<std::string> kCompanyWords = {
    "Acme",     "Summit",    "Harbor",     "Pioneer",   "Granite",   "Beacon",
    "Cedar",    "Atlas",     "Orion",      "Keystone",  "Meridian",  "Sterling",
    "Falcon",   "Riverside", "Northwind",  "Bluewater", "Evergreen", "Ironwood",
    "Lakeside", "Redstone",  "Silverline", "Westgate",  "Crescent",  "Highland",
    "Maple",    "Oakridge",  "Prairie",    "Quarry",    "Sunrise",   "Tidewater"};
const std::vector<std::string> kCompanyKinds = {
    "Supply",    "Logistics", "Consulting", "Foods",  "Systems",  "Builders", "Media",   "Labs",
    "Insurance", "Motors",    "Design",     "Health", "Partners", "Energy",   "Textiles"};
const std::vector<std::string> kCompanySuffixes = {"Inc.", "Co.", "LLC", "Corp.", "Ltd.", "Group"};
const std::vector<std::string> kTitles = {"President",
                                          "Vice President",
                                          "Sales Manager",
                                          "Purchasing Agent",
                                          "Office Manager",
                                          "Controller",
                                          "Engineer",
                                          "Account Executive",
                                          "Director of Operations",
                                          "Owner",
                                          "Marketing Director",
                                          "Buyer"};
struct Place {
  const char* city;
  const char* state;
  const char* zip;
  const char* phoneArea;
};
const std::vector<Place> kPlaces = {
    {"Springfield", "Illinois", "62701", "217"}, {"Columbus", "Ohio", "43215", "614"},
    {"Austin", "Texas", "78701", "512"},         {"Portland", "Oregon", "97201", "503"},
    {"Denver", "Colorado", "80202", "303"},      {"Boston", "Massachusetts", "02108", "617"},
    {"Atlanta", "Georgia", "30303", "404"},      {"Madison", "Wisconsin", "53703", "608"},
    {"Phoenix", "Arizona", "85004", "602"},      {"Raleigh", "North Carolina", "27601", "919"},
    {"Tampa", "Florida", "33602", "813"},        {"Omaha", "Nebraska", "68102", "402"},
    {"Burlington", "Vermont", "05401", "802"},   {"Santa Fe", "New Mexico", "87501", "505"}};
const std::vector<std::string> kStreets = {"Main St.", "Oak Ave.", "Elm St.",    "Park Blvd.",
                                           "Lake Dr.", "Hill Rd.", "Market St.", "First Ave."};
const std::vector<std::string> kSalutations = {"", "", "Mr.", "Ms.", "Dr.", "Mrs."};
const std::vector<std::string> kKinds = {"Call:   ", "Meeting:", "ToDo:   "};
const std::vector<std::vector<std::string>> kOutcomes = {
    {"Made   ", "Rcvd   ", "Tried  ", "Cxled  "},
    {"Held   ", "Skipped", "Cxled  "},
    {"Done   ", "Skipped", "Cxled  "}};
const std::vector<std::string> kTopics = {
    "Follow up on the quote",         "Discuss the new contract", "Send the price list",
    "Review the spring order",        "Confirm delivery dates",   "Introduce the new line",
    "Annual account review",          "Check on the invoice",     "Plan the trade show visit",
    "Thank-you note for the referral"};
// As a string rather than a character, so that it can be handed to SetText.
const std::string kMark(1, kOpenMark);

// ---- fields ----

RecordFile& Contacts() { return FileOf(FileId::Contacts); }

std::string Trim(const std::string& text) {
  // A text of blanks alone has no first character to find, so it is answered before the
  // subtraction below, which needs both ends.
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// ---- the files, written whole ----

void PutInt32(char* at, int32_t value) {
  const auto bits = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) at[i] = static_cast<char>(bits >> (8 * i));
}

// A new file written front to back through a buffer; the first record (the
// status record, known only at the end) is written again in place.  The
// first failure is kept, and every later call does nothing.
class FileWriter {
 public:
  explicit FileWriter(std::string path) : path_(std::move(path)) {
    int error = 0;
    handle_ = platform::CreateFile(path_.c_str(), 0, Engine().SingleUserOpenMode, &error);
    if (handle_ < 0) Fail("cannot create");
    buffer_.reserve(kBufferBytes);
  }
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;
  ~FileWriter() { Close(); }

  void Append(const char* bytes, std::size_t count) {
    if (buffer_.size() + count > kBufferBytes) Flush();
    if (count >= kBufferBytes)
      Write(bytes, count);
    else
      buffer_.insert(buffer_.end(), bytes, bytes + count);
  }
  void WriteAtStart(const std::vector<char>& bytes) {
    Flush();
    int error = 0;
    if (Ok() && platform::WriteFileAt(handle_, bytes.data(), bytes.size(), 0, &error) !=
                    static_cast<long>(bytes.size()))
      Fail("cannot write");
  }
  void Close() {
    Flush();
    int error = 0;
    if (handle_ >= 0 && !platform::CloseFile(handle_, &error)) Fail("cannot close");
    handle_ = -1;
  }
  bool Ok() const { return problem_.empty(); }
  // "cannot write DIR/LS1.DAT: No space left on device"; empty when none.
  const std::string& Problem() const { return problem_; }

 private:
  static constexpr std::size_t kBufferBytes = 1 << 20;

  void Flush() {
    if (!buffer_.empty()) Write(buffer_.data(), buffer_.size());
    buffer_.clear();
  }
  void Write(const char* bytes, std::size_t count) {
    int error = 0;
    if (Ok() && platform::WriteFile(handle_, bytes, count, &error) != static_cast<long>(count))
      Fail("cannot write");
  }
  void Fail(const char* what) {
    if (!Ok()) return;
    const int error = platform::LastSystemError();
    problem_ = std::string(what) + " " + path_ +
               (error != 0 ? ": " + platform::SystemErrorText(error) : std::string{});
  }

  std::string path_;
  int handle_ = -1;
  std::vector<char> buffer_;
  std::string problem_;
};

// The status record of a data file (an index is one, its root set): no
// deleted record, `slots` records counting itself.
std::vector<char> StatusRecord(int recordLength, int32_t root, int32_t slots) {
  std::vector<char> status(static_cast<std::size_t>(recordLength), 0);
  PutInt32(status.data(), -1);  // the deleted chain is empty
  PutInt32(status.data() + 8, root);
  PutInt32(status.data() + 12, slots);
  PutInt32(status.data() + 16, recordLength);
  return status;
}

// One data file as it is made: its records in the order they come.
class DataImage {
 public:
  DataImage(const std::string& path, int recordLength)
      : writer_(path), recordLength_(recordLength) {
    writer_.Append(StatusRecord(recordLength_, 0, 0).data(),
                   static_cast<std::size_t>(recordLength_));
  }
  // Appends a record; its record number.
  int32_t Append(const char* record) {
    writer_.Append(record, static_cast<std::size_t>(recordLength_));
    return next_++;
  }
  int32_t NextRecordNumber() const { return next_; }
  int RecordLength() const { return recordLength_; }
  void Finish() {
    writer_.WriteAtStart(StatusRecord(recordLength_, 0, next_));
    writer_.Close();
  }
  const FileWriter& Writer() const { return writer_; }

 private:
  FileWriter writer_;
  int recordLength_;
  int32_t next_ = 1;
};

// Every page but the root of a built tree holds this many items, give or
// take one: two thirds of a page, as in a tree grown by inserts in no
// particular order, so that the program reads as many pages on a generated
// book as on one grown by use.
constexpr int kBuiltPageItems = 24;

// One index as it is made: its entries, unsorted until Build makes the
// tree.
class IndexImage {
 public:
  IndexImage(FileId file, int key, const std::string& path)
      : path_(path),
        key_(key),
        keyLength_(KeyLength(file, key)),
        duplicates_(KeyDefinitionOf(file, key).duplicates) {}

  int Key() const { return key_; }
  // key is cut to the key length, as the engine cuts it.
  void Add(const char* key, int32_t reference) {
    const std::size_t at = keys_.size();
    keys_.resize(at + KeySize(), '\0');
    std::strncpy(keys_.data() + at, key, KeySize() - 1);
    references_.push_back(reference);
  }
  const std::string& Path() const { return path_; }
  std::size_t Entries() const { return references_.size(); }
  // The bytes of the file: the status record, the leaves in key order,
  // then each level above them, the root last.  Touches nothing but this
  // image, so that indexes are built side by side.
  std::vector<char> Build();

 private:
  std::size_t KeySize() const { return static_cast<std::size_t>(keyLength_) + 1; }
  std::vector<uint32_t> SortedEntries() const;
  const char* KeyOf(uint32_t entry) const { return keys_.data() + entry * KeySize(); }
  // The items [from, from + count) with their children as one page; its
  // page number.
  int32_t WritePage(std::vector<char>& out, const std::vector<uint32_t>& items,
                    const std::vector<int32_t>& references, const std::vector<int32_t>& children,
                    std::size_t from, std::size_t count);

  std::string path_;
  int key_;
  int keyLength_;
  bool duplicates_;
  std::vector<char> keys_;  // the key length and a zero for each entry
  std::vector<int32_t> references_;
  int32_t nextPage_ = 1;
};

// Builds the keys of one data file's records on a thread of its own, into
// that file's index images (which nothing else touches until it is done),
// from copies of the records handed to it in batches.  The key building
// reads only the record and the constant key tables; the thread keeps a
// file set of its own for the record buffer.
class KeyBuilder {
 public:
  KeyBuilder(FileId file, std::vector<IndexImage*> indexes)
      : file_(file), indexes_(std::move(indexes)), thread_([this] { Run(); }) {}
  KeyBuilder(const KeyBuilder&) = delete;
  KeyBuilder& operator=(const KeyBuilder&) = delete;
  ~KeyBuilder() { Finish(); }

  void Add(const char* record, int length, int32_t recordNumber) {
    batch_.records.insert(batch_.records.end(), record, record + length);
    batch_.numbers.push_back(recordNumber);
    if (batch_.numbers.size() == kBatchRecords) Hand();
  }
  // Waits until every key is in its image.
  void Finish() {
    if (!thread_.joinable()) return;
    Hand();
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }

 private:
  static constexpr std::size_t kBatchRecords = 2048;
  static constexpr std::size_t kBatchesWaiting = 8;  // bounds the memory held
  struct Batch {
    std::vector<char> records;
    std::vector<int32_t> numbers;
  };

  void Hand() {
    if (batch_.numbers.empty()) return;
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return waiting_.size() < kBatchesWaiting; });
    waiting_.push_back(std::move(batch_));
    batch_ = {};
    lock.unlock();
    changed_.notify_all();
  }
  void Run() {
    RecordFileSet files;
    RecordFile& file = files[file_];
    const std::size_t length = static_cast<std::size_t>(file.RecordLength());
    RecordKeys keys;
    for (;;) {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return done_ || !waiting_.empty(); });
      if (waiting_.empty()) return;
      Batch batch = std::move(waiting_.front());
      waiting_.pop_front();
      lock.unlock();
      changed_.notify_all();
      for (std::size_t i = 0; i < batch.numbers.size(); ++i) {
        std::memcpy(file.Buffer(), batch.records.data() + i * length, length);
        BuildRecordKeys(keys, file);
        for (IndexImage* index : indexes_)
          for (const std::string& text : keys.Of(file, index->Key()))
            index->Add(text.c_str(), batch.numbers[i]);
      }
    }
  }

  FileId file_;
  std::vector<IndexImage*> indexes_;
  Batch batch_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Batch> waiting_;
  bool done_ = false;
  std::thread thread_;  // last: it starts once everything above is made
};

int32_t IndexImage::WritePage(std::vector<char>& out, const std::vector<uint32_t>& items,
                              const std::vector<int32_t>& references,
                              const std::vector<int32_t>& children, std::size_t from,
                              std::size_t count) {
  const std::size_t start = out.size();
  out.resize(start + static_cast<std::size_t>(IndexPageSize(keyLength_)), 0);
  char* page = out.data() + start;
  page[0] = static_cast<char>(count);
  PutInt32(page + 1, children[from]);
  for (std::size_t i = 0; i < count; ++i) {
    char* item = page + 5 + i * (KeySize() + 8);
    PutInt32(item, references[from + i]);
    PutInt32(item + 4, children[from + i + 1]);
    std::memcpy(item + 8, KeyOf(items[from + i]), KeySize());
  }
  return nextPage_++;
}

// The entries in index order: by key as unsigned bytes (the zeros after
// a key's end sort it before any longer key it begins), then by data
// reference.  The first 16 bytes of each key, read as two big-endian
// numbers, settle most comparisons without a call.
std::vector<uint32_t> IndexImage::SortedEntries() const {
  struct Sortable {
    uint64_t high, low;
    uint32_t entry;
  };
  const auto word = [this](uint32_t entry, std::size_t from) {
    uint64_t value = 0;
    for (std::size_t i = from; i < from + 8; ++i)
      value = value << 8 | (i < KeySize() ? static_cast<uint8_t>(KeyOf(entry)[i]) : 0u);
    return value;
  };
  std::vector<Sortable> sortable(references_.size());
  for (uint32_t entry = 0; entry < sortable.size(); ++entry)
    sortable[entry] = {word(entry, 0), word(entry, 8), entry};
  std::sort(sortable.begin(), sortable.end(), [this](const Sortable& a, const Sortable& b) {
    if (a.high != b.high) return a.high < b.high;
    if (a.low != b.low) return a.low < b.low;
    if (KeySize() > 16) {
      const int order = std::memcmp(KeyOf(a.entry) + 16, KeyOf(b.entry) + 16, KeySize() - 16);
      if (order != 0) return order < 0;
    }
    return references_[a.entry] < references_[b.entry];
  });
  std::vector<uint32_t> entries(sortable.size());
  for (std::size_t i = 0; i < sortable.size(); ++i) entries[i] = sortable[i].entry;
  return entries;
}

std::vector<char> IndexImage::Build() {
  const int pageSize = IndexPageSize(keyLength_);
  std::vector<char> out(static_cast<std::size_t>(pageSize), 0);  // the status record, at the end
  // The leaves and a little more for the levels above them.
  out.reserve(static_cast<std::size_t>(pageSize) *
              (references_.size() / (kPageOrder + 1) * 11 / 10 + 2));
  // A level: its items (entries) in order and one more child than items,
  // each the page of the keys between its neighbours (0 in the leaves).
  std::vector<uint32_t> items = SortedEntries();
  std::vector<int32_t> references(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) references[i] = references_[items[i]];
  std::vector<int32_t> children(items.size() + 1, 0);
  int32_t root = 0;
  while (!items.empty()) {
    const std::size_t n = items.size();
    if (n <= static_cast<std::size_t>(kMaxPageItems)) {
      root = WritePage(out, items, references, children, 0, n);
      break;
    }
    // As many pages as give each about kBuiltPageItems, but never one
    // below the order: n + 1 = the pages' items and the separators between
    // them, each page taking its share and the separator after it.
    const std::size_t pages =
        std::min((n + 1 + kBuiltPageItems) / (kBuiltPageItems + 1), (n + 1) / (kPageOrder + 1));
    const std::size_t inPages = n - (pages - 1);
    std::vector<uint32_t> upperItems;
    std::vector<int32_t> upperReferences, upperChildren;
    std::size_t at = 0;
    for (std::size_t k = 0; k < pages; ++k) {
      const std::size_t count = inPages / pages + (k < inPages % pages ? 1 : 0);
      upperChildren.push_back(WritePage(out, items, references, children, at, count));
      at += count;
      if (k + 1 < pages) {
        upperItems.push_back(items[at]);
        upperReferences.push_back(references[at]);
        ++at;
      }
    }
    items = std::move(upperItems);
    references = std::move(upperReferences);
    children = std::move(upperChildren);
  }
  const std::vector<char> status = StatusRecord(pageSize, root, nextPage_);
  std::copy(status.begin(), status.end(), out.begin());
  // The entries are in the pages now.
  keys_ = {};
  references_ = {};
  return out;
}

RecordFile& ClearBuffer(FileId id) {
  RecordFile& file = FileOf(id);
  file.Clear();
  file.ClearStatusField();
  return file;
}

// Every file the generator makes, one image per data file and per index.
class Database {
 public:
  explicit Database(const fs::path& directory) {
    for (int number = 1; number <= kApplicationFileCount; ++number) {
      const FileId id = FileIdOf(number);
      if (id == FileId::Categories) continue;
      made_.push_back(directory / ApplicationFileOf(id).dataFileName);
      data_[number] = std::make_unique<DataImage>(made_.back().string(), FileOf(id).RecordLength());
      std::vector<IndexImage*> images;
      for (int key = 1; key <= kMaxKeysPerFile; ++key) {
        if (KeyLength(id, key) == 0) continue;
        made_.push_back(directory / KeyDefinitionOf(id, key).fileName);
        indexes_[number].push_back(std::make_unique<IndexImage>(id, key, made_.back().string()));
        images.push_back(indexes_[number].back().get());
        if (!KeyDefinitionOf(id, key).duplicates) unique_[number].push_back({key, {}});
      }
      keys_[number] = std::make_unique<KeyBuilder>(id, std::move(images));
    }
  }

  DataImage& Data(FileId id) { return *data_[FileNumber(id)]; }

  // A new contact and its records begin.  Every key of an index without
  // duplicates begins with the contact's number (the contact number key,
  // and the link key of the contact's records), so only keys of the same
  // contact can clash, and the ones before it are not looked at again.
  void StartContact() {
    for (auto& list : unique_)
      for (UniqueKey& unique : list) unique.taken.clear();
  }

  // The record in file's buffer (its status field zeroed) with every key
  // of the file, and a UID in file 10 when its file has them; false, with
  // nothing stored, when an index without duplicates holds one of its keys
  // already.
  bool Store(RecordFile& file, int32_t& recordNumber) {
    std::vector<UniqueKey>& unique = unique_[file.Number()];
    char texts[kMaxKeysPerFile][kKeyBufferSize];
    for (std::size_t i = 0; i < unique.size(); ++i) {
      BuildKey(texts[i], file, unique[i].key);
      texts[i][KeyLength(file.Id(), unique[i].key)] = '\0';
      if (unique[i].taken.count(texts[i]) > 0) return false;
    }
    for (std::size_t i = 0; i < unique.size(); ++i) unique[i].taken.emplace(texts[i]);
    file.ClearStatusField();
    recordNumber = Data(file.Id()).Append(file.Buffer());
    keys_[file.Number()]->Add(file.Buffer(), file.RecordLength(), recordNumber);
    if (HasUids(file.Id())) StoreUid(HolderOf(file, recordNumber));
    return true;
  }

  // Writes what is still held; the first problem, or "".  The indexes are
  // sorted and built on several threads, the largest first, and written by
  // this one (the file layer is not shared between threads) as each is
  // done.
  std::string Finish() {
    for (auto& builder : keys_)
      if (builder != nullptr) builder->Finish();
    std::string problem;
    for (auto& data : data_) {
      if (data == nullptr) continue;
      data->Finish();
      if (problem.empty()) problem = data->Writer().Problem();
    }
    std::vector<IndexImage*> indexes;
    for (auto& list : indexes_)
      for (auto& index : list) indexes.push_back(index.get());
    std::sort(indexes.begin(), indexes.end(),
              [](const IndexImage* a, const IndexImage* b) { return a->Entries() > b->Entries(); });
    const std::size_t threads = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
    for (std::size_t first = 0; first < indexes.size(); first += threads) {
      std::vector<std::future<std::vector<char>>> built;
      for (std::size_t i = first; i < std::min(first + threads, indexes.size()); ++i)
        built.push_back(
            std::async(std::launch::async, [index = indexes[i]] { return index->Build(); }));
      for (std::size_t i = 0; i < built.size(); ++i) {
        const std::vector<char> bytes = built[i].get();
        FileWriter out(indexes[first + i]->Path());
        out.Append(bytes.data(), bytes.size());
        out.Close();
        if (problem.empty()) problem = out.Problem();
      }
    }
    return problem;
  }

  // A new UID for the holder, as a record of file 10 (identities.h: the
  // holder's contact, owner and record number; the UID in its field, whole,
  // as a new one always fits it, so no chain of the rest).
  void StoreUid(const UidHolder& holder) {
    RecordFile& identities = ClearBuffer(FileId::Identities);
    identities.SetNumber(identity::RECORD_NO, holder.contactNumber);
    identities.SetText(identity::OWNER, std::string(1, static_cast<char>(holder.owner)));
    identities.SetNumber(identity::OWNER_NO, holder.ownerNo);
    identities.SetText(identity::UID, NewUid(holder.owner));
    int32_t record = 0;
    Store(identities, record);
  }

  // After a failure: no file of this run is left.
  void RemoveAll() {
    for (const fs::path& path : made_) {
      std::error_code ignored;
      fs::remove(path, ignored);
    }
  }

 private:
  // The texts an index without duplicates holds for the current contact.
  struct UniqueKey {
    int key;
    std::unordered_set<std::string> taken;
  };

  std::unique_ptr<DataImage> data_[kApplicationFileCount + 1];
  std::vector<std::unique_ptr<IndexImage>> indexes_[kApplicationFileCount + 1];
  std::vector<UniqueKey> unique_[kApplicationFileCount + 1];
  // Declared after the images they fill, so that they stop first.
  std::unique_ptr<KeyBuilder> keys_[kApplicationFileCount + 1];
  std::vector<fs::path> made_;
};

// The UIDs come from a generator of their own, so that the rest of the
// files is the same as before there were UIDs.
Random* uidRandom = nullptr;
void SeededUidBytes(uint8_t bytes[16]) {
  for (int i = 0; i < 16; ++i) bytes[i] = static_cast<uint8_t>(uidRandom->Next());
}

// A memo of a few lines (each line the memo's width) stored as a chain in
// the file (memo_chains.h: each record marked -2, its share of the text,
// the next record's number) and named by the memo field.
void AddMemo(DataImage& data, RecordFile& file, FieldRef memo, int lines, Random& random) {
  constexpr int kMemoWidth = 76;
  std::string text;
  for (int line = 0; line < lines; ++line) {
    std::string words = random.Pick(kTopics) + ".";
    words.resize(kMemoWidth, ' ');
    text += words;
  }
  const std::size_t perRecord = static_cast<std::size_t>(MemoBytesPerRecord(data.RecordLength()));
  const int32_t first = data.NextRecordNumber();
  std::vector<char> record(static_cast<std::size_t>(data.RecordLength()));
  for (std::size_t at = 0; at < text.size(); at += perRecord) {
    std::fill(record.begin(), record.end(), ' ');
    PutInt32(record.data(), kMemoRecordMark);
    text.copy(record.data() + 4, perRecord, at);
    const bool last = at + perRecord >= text.size();
    PutInt32(record.data() + record.size() - 4, last ? 0 : data.NextRecordNumber() + 1);
    data.Append(record.data());
  }
  file.SetMemo(memo, first);
}

// ---- the contact and its records ----

struct ContactPlan {
  // The plan is drawn before anything is stored because the contact's own record carries the
  // numbers of scheduled items, categories and history items. The defaults describe a contact with
  // no other records.
  bool secondAddress = false;
  int scheduled = 0;
  int categories = 0;
  int history = 0;
  bool notes5 = false;
  bool notes6 = false;
};

ContactPlan PlanFor(long number, Random& random) {
  ContactPlan plan;
  const long slot = number % 50;
  // Returns before drawing anything, so such a contact takes no numbers from the sequence for its
  // plan.
  if (slot == 1) return plan;  // nothing on screens 2 to 7
  plan.secondAddress = random.Below(3) == 0;
  const int spread = random.Below(100);
  // Out of 100 draws, 35 give no items, 40 give 1 to 3, 20 give 4 to 10 and 5 give 11 to 20. A
  // spread of 80, for example, falls in the third group and yields 4 + 0 to 6.
  plan.scheduled = spread < 35   ? 0
                   : spread < 75 ? 1 + random.Below(3)
                   : spread < 95 ? 4 + random.Below(7)
                                 : 11 + random.Below(10);
  // The fixed counts replace the drawn one after the draw, so the rest of the plan is still drawn
  // as for any other contact.
  if (slot == 3) plan.scheduled = 3;
  if (slot == 7) plan.scheduled = 20;
  plan.categories = random.Below(4);
  // Four contacts in ten have no history; the others get 1 to 6 items.
  plan.history = random.Below(100) < 40 ? 0 : 1 + random.Below(6);
  plan.notes5 = random.Below(10) == 0;
  plan.notes6 = random.Below(20) == 0;
  return plan;
}

std::string RandomDate(Random& random, int firstYear, int years) {
  // Days stop at 28 so that each one exists in each month, February included. The last year is
  // firstYear + years - 1: 2026 with 2 years gives 2026 or 2027.
  return ComposeStoredDate(1 + random.Below(28), 1 + random.Below(12),
                           firstYear + random.Below(years));
}

std::string Phone(Random& random, const Place& place) {
  char text[32];
  // The middle group runs from 200 to 999 and the last is zero-filled to four digits, as in "(217)
  // 305-0042". That is 14 characters, well within the buffer.
  std::snprintf(text, sizeof text, "(%s) %03d-%04d", place.phoneArea, 200 + random.Below(800),
                random.Below(10000));
  return text;
}

std::string FullName(const std::string& salutation, const std::string& first,
                     const std::string& middle, const std::string& last) {
  std::string name;
  // Empty parts bring no blank or full stop with them: "Mr. James B. Smith", but "James Smith"
  // without salutation and middle initial. The full stop is added only here; the initial's own
  // field holds the bare letter.
  if (!salutation.empty()) name += salutation + " ";
  name += first + " ";
  if (!middle.empty()) name += middle + ". ";
  name += last;
  return name;
}

void FillContact(Database& database, long number, const ContactPlan& plan, Random& random) {
  RecordFile& file = ClearBuffer(FileId::Contacts);
  const std::string first = random.Pick(kFirstNames);
  const std::string last = random.Pick(kLastNames);
  const std::string middle =
      random.Below(2) ? std::string(1, static_cast<char>('A' + random.Below(26))) : "";
  const std::string salutation = random.Pick(kSalutations);
  const Place& place = random.Pick(kPlaces);
  std::string company = random.Pick(kCompanyWords) + " " + random.Pick(kCompanyKinds);
  if (random.Below(2)) company += " " + random.Pick(kCompanySuffixes);
  file.SetText(contact::COMPANY, company);
  file.SetText(contact::FIRST_NAME, first);
  file.SetText(contact::MIDDLE_INITIAL, middle);
  file.SetText(contact::LAST_NAME, last);
  file.SetText(contact::SALUTATION, salutation);
  file.SetText(contact::NAME, FullName(salutation, first, middle, last));
  if (random.Below(5) == 0)
    file.SetText(contact::AKA, first.substr(0, 3) + "-" + last.substr(0, 4));
  file.SetText(contact::TITLE, random.Pick(kTitles));
  file.SetText(contact::PHONE1, Phone(random, place));
  if (random.Below(3) == 0) file.SetText(contact::PHONE2, Phone(random, place));
  if (random.Below(2) == 0) file.SetText(contact::FAX1, Phone(random, place));
  file.SetText(contact::ADDRESS1,
               std::to_string(10 + random.Below(9000)) + " " + random.Pick(kStreets));
  if (random.Below(4) == 0)
    file.SetText(contact::ADDRESS2, "Suite " + std::to_string(100 + random.Below(800)));
  file.SetText(contact::CITY, place.city);
  file.SetText(contact::STATE, place.state);
  file.SetText(contact::ZIPCODE, place.zip);
  file.SetText(contact::COUNTRY, "USA");
  if (random.Below(2)) file.SetText(contact::BIRTHDAY, RandomDate(random, 1940, 60));
  const int married = random.Below(3);
  file.SetText(contact::MARRIEDYND, married == 0 ? "?" : married == 1 ? "Y" : "N");
  if (married == 1) {
    file.SetText(contact::MARRIED, RandomDate(random, 1970, 50));
    file.SetText(contact::SPOUSES_NAME, random.Pick(kFirstNames));
  }
  file.SetNumber(contact::RECORD_NO, number);
  file.SetNumber(contact::MREC, 0);
  if (number % 50 == 9)
    AddMemo(database.Data(FileId::Contacts), file, contact::NOTES, 1 + random.Below(4), random);
  file.SetText(contact::IS1OPEN, kMark);
  const int counts[] = {plan.scheduled, plan.categories, plan.history};
  const FieldRef countFields[] = {contact::OPEN3COUNT, contact::OPEN4COUNT, contact::OPEN7COUNT};
  const FieldRef markFields[] = {contact::IS3OPEN, contact::IS4OPEN, contact::IS7OPEN};
  for (int i = 0; i < 3; ++i) {
    file.SetNumber(countFields[i], counts[i]);
    file.SetText(markFields[i], counts[i] > 0 ? kMark : " ");
  }
}

// The fields every sub-record takes from its contact.
RecordFile& LinkToContact(FileId id, FieldRef markField) {
  RecordFile& file = ClearBuffer(id);
  file.SetText(LinkField(id), Contacts().Text(contact::RECORD_NO));
  file.SetText(markField, kMark);
  return file;
}

void AddSecondAddress(Database& database, Random& random) {
  RecordFile& file = LinkToContact(FileId::SecondAddress, second_address::IS2OPEN);
  const Place& place = random.Pick(kPlaces);
  file.SetText(second_address::ADDRESS2KIND, "2");
  file.SetText(second_address::ASSOC1PHONE, Contacts().Text(contact::PHONE1));
  file.SetText(second_address::ASSOC1FAX, Contacts().Text(contact::FAX1));
  file.SetText(second_address::ADDRESS12,
               std::to_string(10 + random.Below(9000)) + " " + random.Pick(kStreets));
  file.SetText(second_address::CITY2, place.city);
  file.SetText(second_address::STATE2, place.state);
  file.SetText(second_address::ZIPCODE2, place.zip);
  file.SetText(second_address::ASSOCIATE1,
               random.Pick(kFirstNames) + " " + random.Pick(kLastNames));
  if (random.Below(2))
    file.SetText(second_address::REFERRAL,
                 random.Pick(kFirstNames) + " " + random.Pick(kLastNames));
  int32_t number = 0;
  database.Store(file, number);
}

// The item fields of the schedule and the history.
struct ScheduleItem {
  static constexpr FieldRef WHDY = schedule::WHDY, HR = schedule::HR, TMIN = schedule::TMIN,
                            MIN = schedule::MIN, AM = schedule::AM, WHT = schedule::WHT,
                            DSC = schedule::DSC, COUNTER = schedule::COUNTER;
};
struct HistoryItem {
  static constexpr FieldRef WHDY = history::WHDY, HR = history::HR, TMIN = history::TMIN,
                            MIN = history::MIN, AM = history::AM, WHT = history::WHT,
                            DSC = history::DSC, COUNTER = history::COUNTER;
};

// The date, time and kind of a scheduled or history item.
template <typename Item>
void FillItem(RecordFile& file, Random& random, int firstYear, int kind) {
  const int hour = 8 + random.Below(10);  // 8 am to 5 pm
  const int minutes = random.Below(12) * 5;
  file.SetText(Item::WHDY, RandomDate(random, firstYear, 2));
  const int clock = hour % 12 == 0 ? 12 : hour % 12;
  file.SetText(Item::HR, (clock < 10 ? " " : "") + std::to_string(clock));
  file.SetText(Item::TMIN, std::to_string(minutes / 10));
  file.SetText(Item::MIN, std::to_string(minutes % 10));
  file.SetText(Item::AM, hour >= 12 ? "pm" : "am");
  file.SetText(Item::WHT, kKinds[static_cast<std::size_t>(kind)]);
  file.SetText(Item::DSC, random.Pick(kTopics));
  file.SetText(Item::COUNTER, "1");
}

void AddScheduledItems(Database& database, int count, Random& random) {
  for (int stored = 0; stored < count;) {
    RecordFile& file = LinkToContact(FileId::Schedule, schedule::IS3OPEN);
    FillItem<ScheduleItem>(file, random, 2026, random.Below(3));
    file.SetText(schedule::NAME, Contacts().Text(contact::NAME));
    file.SetText(schedule::CO, Contacts().Text(contact::COMPANY));
    int32_t number = 0;
    // The same date, time and kind twice is refused by the link key: try
    // another time.
    if (database.Store(file, number)) ++stored;
  }
}

void AddCategories(Database& database, int count, const std::vector<std::string>& categories,
                   Random& random) {
  std::set<std::string> taken;
  while (static_cast<int>(taken.size()) < count && taken.size() < categories.size()) {
    const std::string& category = random.Pick(categories);
    if (!taken.insert(category).second) continue;
    RecordFile& file = LinkToContact(FileId::ContactCategories, contact_category::IS4OPEN);
    file.SetText(contact_category::CTGRY, category);
    file.SetText(contact_category::NAME, Contacts().Text(contact::NAME));
    file.SetText(contact_category::COMPANY, Contacts().Text(contact::COMPANY));
    file.SetText(contact_category::COUNTER, "1");
    int32_t number = 0;
    database.Store(file, number);
  }
}

void AddHistory(Database& database, int count, Random& random) {
  for (int i = 0; i < count; ++i) {
    RecordFile& file = LinkToContact(FileId::History, history::IS7OPEN);
    const int kind = random.Below(3);
    FillItem<HistoryItem>(file, random, 2024, kind);
    file.SetText(history::RSLT, random.Pick(kOutcomes[static_cast<std::size_t>(kind)]));
    file.SetText(history::JUMP, "Y");
    file.SetText(history::NAME, Contacts().Text(contact::NAME));
    file.SetText(history::CO, Contacts().Text(contact::COMPANY));
    int32_t number = 0;
    database.Store(file, number);
  }
}

void AddNotes(Database& database, FileId id, Random& random) {
  const bool five = id == FileId::Notes5;
  RecordFile& file =
      LinkToContact(id, five ? FieldRef(notes5::IS5OPEN) : FieldRef(notes6::IS6OPEN));
  file.SetText(five ? FieldRef(notes5::CNCRNG5) : FieldRef(notes6::CNCRNG6), random.Pick(kTopics));
  int32_t number = 0;
  database.Store(file, number);
}

// --emails: contacts keep e-mail addresses.
bool withEmails = false;

// Lower-case letters alone: "O'Brien" gives "obrien".
std::string MailWord(std::string_view text) {
  std::string word;
  for (char c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c >= 'a' && c <= 'z') word += c;
  }
  return word;
}

// The contact's kept e-mail addresses, made from its fields alone (so that
// the rest of the files is the same as before there were any): none for
// every tenth contact and for the bare ones of the tests (every 50th from
// 1), else a work address at the company's first word, and a home one
// beside it for every third.
void AddEmails(Database& database, long number) {
  if (!withEmails || number % 10 == 5 || number % 50 == 1) return;
  RecordFile& contact = Contacts();
  const std::string first = MailWord(contact.Text(contact::FIRST_NAME));
  const std::string last = MailWord(contact.Text(contact::LAST_NAME));
  const std::string name = Trim(std::string(contact.Text(contact::COMPANY)));
  const std::string company = MailWord(name.substr(0, name.find(' ')));
  std::vector<KeptProperty> emails = {
      {"", "EMAIL", {{"TYPE", {"work"}}}, first + "." + last + "@" + company + ".example"}};
  if (number % 3 == 0)
    emails.push_back({"",
                      "EMAIL",
                      {{"TYPE", {"home"}}},
                      first.substr(0, 1) + last + std::to_string(number) + "@mail.example"});
  long order = 0;
  for (const KeptProperty& email : emails) {
    const KeptEntry entry = EntryOf(email);
    RecordFile& kept = ClearBuffer(FileId::KeptProperties);
    kept.SetNumber(kept::RECORD_NO, number);
    kept.SetNumber(kept::ORDER, ++order);
    kept.SetText(kept::KIND, std::string(1, entry.kind));
    kept.SetText(kept::NAME, entry.name);
    kept.SetNumber(kept::VALUE_LENGTH, static_cast<long>(entry.value.size()));
    kept.SetNumber(kept::EXTRA_LENGTH, static_cast<long>(entry.extra.size()));
    kept.SetText(kept::TEXT, entry.value + entry.extra);  // short enough for the field
    int32_t record = 0;
    database.Store(kept, record);
  }
}

bool AddContact(Database& database, long number, const std::vector<std::string>& categories,
                Random& random) {
  database.StartContact();
  const ContactPlan plan = PlanFor(number, random);
  FillContact(database, number, plan, random);
  int32_t recordNumber = 0;
  if (!database.Store(Contacts(), recordNumber)) return false;
  AddEmails(database, number);
  if (plan.secondAddress) AddSecondAddress(database, random);
  AddScheduledItems(database, plan.scheduled, random);
  AddCategories(database, plan.categories, categories, random);
  AddHistory(database, plan.history, random);
  if (plan.notes5) AddNotes(database, FileId::Notes5, random);
  if (plan.notes6) AddNotes(database, FileId::Notes6, random);
  return true;
}

// The categories of the directory's categories list, in key order; false
// when the list does not open.
bool ReadCategories(const fs::path& directory, std::vector<std::string>& categories) {
  RecordFile& file = FileOf(FileId::Categories);
  const KeyDefinition& key = KeyDefinitionOf(FileId::Categories, 1);
  const std::string dataName = (directory / file.Definition().dataFileName).string();
  const std::string indexName = (directory / key.fileName).string();
  DataFile data;
  IndexFile index;
  if (!OpenDataFile(data, dataName.c_str(), file.RecordLength())) return false;
  if (!OpenIndexFile(index, indexName.c_str(), key.length, key.duplicates)) {
    CloseDataFile(data);
    return false;
  }
  char text[kKeyBufferSize];
  int32_t number = 0;
  while (NextIndexKey(index, number, text)) {
    ReadRecord(data, number, file.Buffer());
    categories.push_back(Trim(std::string(file.Text(category_list::CATEGORIES))));
  }
  CloseIndexFile(index);
  CloseDataFile(data);
  return true;
}

int Usage() {
  std::fprintf(stderr, "usage: qvgen [--emails] DIR N [SEED]\n");
  return 2;
}

}  // namespace
}  // namespace qv

int main(int argc, char** argv) {
  if (qv::AnswerHelpOrVersion(argc, argv, "qvgen",
                              "usage: qvgen [--emails] DIR N [SEED]\n"
                              "Fills the data directory DIR with N generated contacts (the same "
                              "SEED, the same files); --emails gives them e-mail addresses.\n"))
    return 0;
  using namespace qv;
  if (argc > 1 && std::string(argv[1]) == "--emails") {
    withEmails = true;
    --argc;
    ++argv;
  }
  if (argc < 3 || argc > 4) return Usage();
  char* end = nullptr;
  const long count = std::strtol(argv[2], &end, 10);
  if (*end != 0 || count < 0 || count > 9999999) return Usage();
  unsigned long seed = 1;
  if (argc == 4) {
    seed = std::strtoul(argv[3], &end, 10);
    if (*end != 0) return Usage();
  }
  const fs::path directory = fs::absolute(argv[1]);
  // The directory holds personal data, as the program's own does: 0700.
  if (!platform::MakeDirectories(directory.string())) {
    std::fprintf(stderr, "qvgen: cannot create %s: %s\n", directory.c_str(),
                 platform::SystemErrorText(errno).c_str());
    return 1;
  }
  if (DataDirectoryContents(directory.string()) == DirectoryContents::Database) {
    std::fprintf(stderr, "qvgen: %s already holds a database\n", directory.c_str());
    return 1;
  }
  platform::SetArguments(argc, argv);
  DatesInit();
  ProgramPathInit();
  FileSearchPathInit();
  InitEngine();
  std::vector<std::string> categories;
  if (!ProvideShippedCategories(directory.string()) || !ReadCategories(directory, categories)) {
    std::fprintf(stderr, "qvgen: no categories list for %s (the shipped one is not found)\n",
                 directory.c_str());
    return 1;
  }
  Random random(seed);
  Random uids(seed ^ 0x5549445355494453ULL);
  uidRandom = &uids;
  SetUidRandomSource(SeededUidBytes);
  Database database(directory);
  for (long number = 1; number <= count; ++number) AddContact(database, number, categories, random);
  std::string problem = database.Finish();
  // Opened as the program opens them, the files show they are whole, and
  // what is ours beside the shipped categories list (its folded index) is
  // built from it there.
  SetDataPath(directory.string());
  if (problem.empty() && !OpenAllFiles()) problem = "the files made do not open";
  CloseAllFiles();
  if (!problem.empty()) {
    database.RemoveAll();
    std::fprintf(stderr, "qvgen: %s\n", problem.c_str());
    return 1;
  }
  std::printf("qvgen: %ld contacts in %s\n", count, directory.c_str());
  return 0;
}
