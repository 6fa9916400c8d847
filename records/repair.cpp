/*
 * Judges or mends a data directory one application file at a time, working from the bytes of each
 * data file. Both entry points load a file into a DataImage and derive from it the entries its
 * indexes should hold. The check only adds lines to the report, while the repair changes the image
 * in memory, writes it back only when it differs, and then rebuilds the indexes from it. One
 * Repair object serves the whole run, because the owners noted from earlier files decide which
 * records of later ones are dropped. Both borrow each RecordFile's buffer to decode fields, so its
 * former content is lost.
 */
#include "records/repair.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "engine/checker.h"
#include "engine/data_file.h"
#include "engine/index_file.h"
#include "platform/files.h"
#include "platform/fs.h"
#include "records/application_files.h"
#include "records/keys.h"
#include "records/memo_chains.h"
#include "records/own_files_check.h"

namespace qv {
namespace {

// The size limit handed to ReadWholeFile, 2 GiB. The shift is done in size_t because 1 << 31 does
// not fit a 32-bit int.
constexpr std::size_t kLargestFile = std::size_t{1} << 31;
constexpr int32_t kInUse = 0;
constexpr int32_t kLockedMark = -100;  // read under another user's lock; never meant for the disk

// Adds a slash only where one is needed: "data" and "data/" both give "data/NAME", and an empty
// directory gives the bare name, which is relative to the current one.
std::string InDirectory(const std::string& directory, const std::string& name) {
  return directory + (directory.empty() || directory.back() == '/' ? "" : "/") + name;
}

// Numbers are stored low byte first. The cast to uint8_t keeps a byte of 0x80 or more from being
// sign-extended over the others: 9C FF FF FF reads as -100. The caller must make sure that four
// bytes exist at `at`.
int32_t Get32(const std::string& bytes, std::size_t at) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
  return static_cast<int32_t>(value);
}

// The inverse of Get32. It shifts an unsigned copy so that negative marks such as -1 are split by
// their bit pattern, and it overwrites in place without growing the string.
void Put32(std::string& bytes, std::size_t at, int32_t value) {
  for (int i = 0; i < 4; ++i)
    bytes[at + i] = static_cast<char>(static_cast<uint32_t>(value) >> (8 * i));
}

bool ReadAll(const std::string& path, std::string& bytes) {
  int dosError = 0;
  return platform::ReadWholeFile(path.c_str(), kLargestFile, bytes, &dosError);
}

// Where in a record each memo field sits. The four bytes there are the number of the first memo
// record of its chain, 0 for no note.
std::vector<int> MemoOffsets(const RecordFile& file) {
  std::vector<int> offsets;
  const FieldTable& table = file.Table();
  for (int i = 0; i < table.fieldCount; ++i)
    if (table.fields[i].type == 'M') offsets.push_back(table.fields[i].offset);
  return offsets;
}

// The records of a data file as its bytes give them.
struct DataImage {
  // Starts with the status record, which fills slot 0, so the record numbers run from 1 to slots -
  // 1.
  std::string bytes;
  std::size_t length = 0;  // R
  int32_t slots = 0;

  // The first four bytes of a record are its status. There is no range check here, so a number
  // taken from a link or an index entry must be tested against `slots` first.
  int32_t Status(int32_t record) const {
    return Get32(bytes, static_cast<std::size_t>(record) * length);
  }
  // A locked mark counts as in use because the check looks at the bytes just as they are on disk.
  // In the repair MendData has already turned such marks into 0, which is why the later steps
  // there compare with kInUse alone.
  bool InUse(int32_t record) const {
    const int32_t status = Status(record);
    return status == kInUse || status == kLockedMark;
  }
  bool MemoRecord(int32_t record) const { return Status(record) == kMemoRecordMark; }
  // Points into `bytes`, so it holds only until the image is resized or assigned.
  const char* Record(int32_t record) const {
    return bytes.data() + static_cast<std::size_t>(record) * length;
  }
};

// Every (reference, key) the index must hold: for each record in use, each
// text the record gives the key (one for most keys).
std::vector<std::pair<int32_t, std::string>> ExpectedEntries(RecordFile& file,
                                                             const DataImage& image, int key) {
  std::vector<std::pair<int32_t, std::string>> entries;
  for (int32_t record = 1; record < image.slots; ++record) {
    if (!image.InUse(record)) continue;
    // BuildKeyTexts works on the file's own buffer, so each record is copied there first.
    std::memcpy(file.Buffer(), image.Record(record), image.length);
    for (std::string& text : BuildKeyTexts(file, key)) entries.emplace_back(record, text);
  }
  // The entries come in ascending record order. RebuildIndex inserts them in that order, so where
  // two records share a key in a no-duplicates index, the lower record number keeps it.
  return entries;
}

// A file kept beside itself before it is replaced: NAME.before-repair, or
// the first of .before-repair.2, .3, ... not yet taken.
std::string KeepBeside(const std::string& path) {
  // Earlier copies are never overwritten: with .before-repair and .before-repair.2 present, the
  // next one is .before-repair.3. An empty result means the copy failed, and callers must then
  // leave the original alone.
  std::string kept = path + ".before-repair";
  for (int n = 2; platform::KindOf(kept) != platform::PathKind::Missing; ++n)
    kept = path + ".before-repair." + std::to_string(n);
  return platform::CopyToNewFile(path, kept) == 0 ? kept : "";
}

// Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is returned.
std::string BaseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

class Repair {
 public:
  Repair(const std::string& directory, DirectoryReport& report)
      : directory_(directory), report_(report) {}

  // Mends one data file, then its indexes, then notes what later files need to know about it.
  // Every early return also skips NoteOwners, so a file that could not be read or written never
  // serves as proof that an owner is gone.
  void File(RecordFile& file) {
    const std::string name = file.Definition().dataFileName;
    const std::string path = InDirectory(directory_, name);
    DataImage image;
    image.length = static_cast<std::size_t>(file.RecordLength());
    // A file that is merely created on demand may be absent without a word. Any other missing file
    // is a failure, since the indexes alone cannot give its records back.
    if (platform::KindOf(path) == platform::PathKind::Missing) {
      if (!file.Definition().createdWhenMissing)
        Fail(name + " is missing: nothing to mend it from");
      return;
    }
    std::string original;
    if (!ReadAll(path, original)) return Fail("cannot read " + path);
    image.bytes = original;
    MendData(file, name, image);
    // When the mended bytes cannot be stored the indexes are left alone too: built from the image,
    // they would describe records that differ from those on disk.
    if (image.bytes != original && !Replace(path, image.bytes)) return;
    // Runs even when the data file needed no change, as an index can be damaged or missing by
    // itself. A key length of 0 means the file has no such key.
    for (int key = 1; key <= kMaxKeysPerFile; ++key)
      if (KeyLength(file.Id(), key) > 0) RebuildIndex(file, image, key);
    NoteOwners(file, image);
  }

 private:
  void Note(const std::string& line) { report_.lines.push_back(line); }
  void Fail(const std::string& line) {
    Note(line);
    report_.ok = false;
  }

  // Overwrites the file only after a copy of it has been kept. On false a failure has been
  // reported and the caller must not go on with the new bytes.
  bool Replace(const std::string& path, const std::string& bytes) {
    const std::string kept = KeepBeside(path);
    if (kept.empty()) {
      Fail("cannot keep " + path + " before mending it; it is left as it was");
      return false;
    }
    int dosError = 0;
    if (!platform::WriteFileInPlace(path.c_str(), bytes.data(), bytes.size(), &dosError)) {
      Fail("cannot write " + path + ": " + platform::SystemErrorText(platform::LastSystemError()));
      return false;
    }
    Note(BaseName(path) + ": the file as it was is kept as " + BaseName(kept));
    return true;
  }

  // The order matters. The size is put right first so that `slots` is exact, locked marks are
  // cleared before anything tests for kInUse, and the deleted chain comes last because the two
  // steps before it free records.
  void MendData(RecordFile& file, const std::string& name, DataImage& image) {
    const std::size_t length = image.length;
    // With records of 100 bytes, a file of 1037 bytes loses its last 37 and keeps 10 slots: the
    // status record and records 1 to 9.
    if (image.bytes.size() % length != 0) {
      Note(name + ": cut back to its last whole record (" +
           std::to_string(image.bytes.size() % length) + " bytes of a cut record dropped)");
      image.bytes.resize(image.bytes.size() - image.bytes.size() % length);
    }
    if (image.bytes.empty()) {
      Note(name + ": had no status record; made anew");
      // One zeroed record is enough here, as RebuildDeletedChain fills in the status fields.
      image.bytes.assign(length, '\0');
    }
    image.slots = static_cast<int32_t>(image.bytes.size() / length);
    for (int32_t record = 1; record < image.slots; ++record)
      if (image.Status(record) == kLockedMark) Put32(image.bytes, record * length, kInUse);
    DropRecordsOfNoOwner(file, name, image);  // before the chains: theirs become strays
    MendMemoChains(MemoOffsets(file), name, image);
    RebuildDeletedChain(name, image);
  }

  // What the mended contacts, scheduled and history files hold, for the
  // files of our own that come after them: the contact numbers, and the
  // contact of each item (by its record number).
  void NoteOwners(RecordFile& file, const DataImage& image) {
    // Runs `take` on every record in use with the number held in `link`, reading the field through
    // the file's buffer.
    const auto each = [&](FieldRef link, auto&& take) {
      for (int32_t record = 1; record < image.slots; ++record) {
        if (image.Status(record) != kInUse) continue;
        std::memcpy(file.Buffer(), image.Record(record), image.length);
        take(record, static_cast<long>(file.Number(link)));
      }
    };
    if (file.Id() == FileId::Contacts) {
      // Engaging the optional even when no record follows tells "read, and empty" from "not read".
      // In the first case every kept entry and UID is without an owner; in the second none is
      // judged.
      contacts_.emplace();
      each(contact::RECORD_NO, [&](int32_t, long contact) { contacts_->insert(contact); });
    } else if (file.Id() == FileId::Schedule || file.Id() == FileId::History) {
      auto& items = file.Id() == FileId::Schedule ? scheduled_ : history_;
      items.emplace();
      const FieldRef link =
          file.Id() == FileId::Schedule ? FieldRef(schedule::RECORD_NO) : history::RECORD_NO;
      // Keyed by the item's own record number, with its contact as the value, so that a UID can be
      // tested for both.
      each(link, [&](int32_t record, long contact) { (*items)[record] = contact; });
    }
  }

  // The kept entries and UIDs of a contact (or an item) that is not on file
  // are deleted: nothing can reach them, and a new contact or item would
  // seem to own them.  Only against files that were read.
  void DropRecordsOfNoOwner(RecordFile& file, const std::string& name, DataImage& image) {
    // Identities and kept properties must come after the contacts in ApplicationFiles, or this
    // returns without judging anything.
    if ((file.Id() != FileId::Identities && file.Id() != FileId::KeptProperties) || !contacts_)
      return;
    const bool uids = file.Id() == FileId::Identities;
    int dropped = 0;
    for (int32_t record = 1; record < image.slots; ++record) {
      if (image.Status(record) != kInUse) continue;
      std::memcpy(file.Buffer(), image.Record(record), image.length);
      const long contact =
          static_cast<long>(file.Number(uids ? FieldRef(identity::RECORD_NO) : kept::RECORD_NO));
      // The contact must exist in every case. For a UID whose owner is "3" or "7" the item must
      // exist as well and belong to the same contact: a UID for item 12 of contact 5 is dropped
      // when item 12 is now contact 9's. Other owner values, and items whose file was not read,
      // are decided by the contact alone.
      bool owned = contacts_->count(contact) > 0;
      if (owned && uids) {
        const std::string_view owner = file.Text(identity::OWNER);
        const auto* items = owner == "3" ? &scheduled_ : owner == "7" ? &history_ : nullptr;
        if (items != nullptr && items->has_value()) {
          const auto item = (*items)->find(static_cast<int32_t>(file.Number(identity::OWNER_NO)));
          owned = item != (*items)->end() && item->second == contact;
        }
      }
      if (owned) continue;
      // Marked -1 like the end of the deleted chain; RebuildDeletedChain later links the record in
      // with the others.
      Put32(image.bytes, static_cast<std::size_t>(record) * image.length, -1);
      ++dropped;
    }
    if (dropped > 0)
      Note(name + ": " + std::to_string(dropped) + " record" + (dropped == 1 ? "" : "s") +
           " of a contact or an item not on file deleted");
  }

  // Follows each note from its owner and records in ownerOf who claimed each memo record, 0
  // meaning nobody. As a record can be claimed only once, even a chain that loops comes to an end,
  // and of two notes sharing a record the one reached first keeps it.
  void MendMemoChains(const std::vector<int>& offsets, const std::string& name, DataImage& image) {
    std::vector<int32_t> ownerOf(static_cast<std::size_t>(image.slots), 0);
    const std::size_t length = image.length;
    for (int32_t owner = 1; owner < image.slots; ++owner) {
      if (image.Status(owner) != kInUse) continue;
      for (int offset : offsets) {
        // `at` is the place of the link being followed, first the memo field in the owner and then
        // the last four bytes of each memo record. With 100-byte records and a memo field at
        // offset 60, record 4's link is at 460; if it names record 7, the next link is at 796.
        std::size_t at = owner * length + static_cast<std::size_t>(offset);
        int32_t holder = owner;
        for (int32_t next = Get32(image.bytes, at); next != 0; next = Get32(image.bytes, at)) {
          // The range test must come first, since MemoRecord and ownerOf would otherwise be read
          // outside their bounds.
          const char* why = next < 1 || next >= image.slots ? "outside the file"
                            : !image.MemoRecord(next)       ? "not a memo record"
                            : ownerOf[next] != 0            ? "back into a chain"
                                                            : nullptr;
          if (why != nullptr) {
            // Zeroing the link that led astray ends the chain there, so the part of the note
            // before the break survives.
            Put32(image.bytes, at, 0);
            Note(name + ": the note of record " + std::to_string(owner) + " cut at record " +
                 std::to_string(holder) + " (it led to " + std::to_string(next) + ", " + why + ")");
            break;
          }
          ownerOf[next] = owner;
          holder = next;
          at = next * length + length - 4;
        }
      }
    }
    int strays = 0;
    for (int32_t record = 1; record < image.slots; ++record) {
      // What is still marked as a memo record but was claimed by no owner is a stray, including
      // the rest of any chain cut above.
      if (!image.MemoRecord(record) || ownerOf[record] != 0) continue;
      Put32(image.bytes, record * length, -1);  // deleted: linked below
      ++strays;
    }
    if (strays > 0)
      Note(name + ": " + std::to_string(strays) + " memo record" + (strays == 1 ? "" : "s") +
           " that no note reaches put on the deleted chain");
  }

  // Each deleted record's status holds the number of the next one, and the last holds -1. With 3,
  // 5 and 8 deleted, record 3 holds 5, record 5 holds 8, record 8 holds -1, and the status record
  // gives 3 as first free and 3 as the count.
  void RebuildDeletedChain(const std::string& name, DataImage& image) {
    const std::size_t length = image.length;
    std::vector<int32_t> deleted;
    for (int32_t record = 1; record < image.slots; ++record)
      if (image.Status(record) != kInUse && !image.MemoRecord(record)) deleted.push_back(record);
    // Copied before any link is written, to tell below whether the chain or only the status record
    // changed.
    const std::string before = image.bytes;
    for (std::size_t i = 0; i < deleted.size(); ++i)
      Put32(image.bytes, deleted[i] * length, i + 1 < deleted.size() ? deleted[i + 1] : -1);
    // Read before the fill, which wipes the whole status record, including any bytes not set again
    // below.
    const int32_t oldFirst = Get32(image.bytes, 0), oldCount = Get32(image.bytes, 4);
    std::fill(image.bytes.begin(), image.bytes.begin() + static_cast<long>(length), '\0');
    Put32(image.bytes, 0, deleted.empty() ? -1 : deleted.front());
    Put32(image.bytes, 4, static_cast<int32_t>(deleted.size()));
    Put32(image.bytes, 12, image.slots);
    Put32(image.bytes, 16, static_cast<int32_t>(length));
    // A different first record, count or link anywhere is reported as a new chain. If only other
    // bytes of the status record differ, the shorter note is given instead.
    const bool chainChanged = oldFirst != Get32(image.bytes, 0) ||
                              oldCount != static_cast<int32_t>(deleted.size()) ||
                              !std::equal(before.begin() + static_cast<long>(length), before.end(),
                                          image.bytes.begin() + static_cast<long>(length));
    if (chainChanged)
      Note(name + ": deleted chain made anew (" + std::to_string(deleted.size()) + " record" +
           (deleted.size() == 1 ? "" : "s") + ", first free " + std::to_string(oldFirst) + " -> " +
           std::to_string(Get32(image.bytes, 0)) + ")");
    else if (before.compare(0, length, image.bytes, 0, length) != 0)
      Note(name + ": status record written anew");
  }

  // Builds the index under a temporary name and puts it in place only if its entries differ from
  // those of the present one, so a good index is not touched and gets no kept copy.
  void RebuildIndex(RecordFile& file, const DataImage& image, int key) {
    const KeyDefinition& definition = KeyDefinitionOf(file.Id(), key);
    const std::string path = InDirectory(directory_, definition.fileName);
    const std::string building = path + ".repair";
    IndexFile index;
    CreateIndexFile(index, building.c_str(), definition.length, definition.duplicates);
    int leftOut = 0;
    for (auto& [record, text] : ExpectedEntries(file, image, key)) {
      std::string copy = text;
      // InsertKey is given a full-size key buffer, padded with NULs. Working on a copy leaves
      // `text` as it was for the message.
      copy.resize(kKeyBufferSize);
      if (InsertKey(index, record, copy.data()).outcome != Outcome::Duplicate) continue;
      // Only the first three are named, to keep the report short. With five left out there are
      // three such lines and then the total.
      if (++leftOut <= 3)
        Note(definition.fileName + std::string(": record ") + std::to_string(record) +
             " left out, its key \"" + text + "\" being another record's");
    }
    // Must come before the check, which opens the file again by its path.
    CloseIndexFile(index);
    if (leftOut > 3)
      Note(definition.fileName + std::string(": ") + std::to_string(leftOut) +
           " records left out in all");
    // Reading the new index back gives its entries in the form the check also gives for the old
    // one, so the two lists can be compared directly.
    const CheckResult built =
        CheckIndexFileAt(building.c_str(), definition.length, definition.duplicates);
    const bool existed = platform::KindOf(path) != platform::PathKind::Missing;
    const CheckResult old =
        existed ? CheckIndexFileAt(path.c_str(), definition.length, definition.duplicates)
                : CheckResult{};
    if (existed && old.Ok() && old.entries == built.entries) {
      platform::RemoveFile(building);
      return;
    }
    std::string was = !existed    ? "it was missing"
                      : !old.Ok() ? "it had: " + old.problems.front()
                                  : "it held " + std::to_string(old.entries.size()) +
                                        " entries, some naming no such record";
    // Without a kept copy the old index stays in use, and the temporary one is removed.
    if (existed && KeepBeside(path).empty()) {
      platform::RemoveFile(building);
      return Fail("cannot keep " + path + " before mending it; it is left as it was");
    }
    int dosError = 0;
    if (!platform::RenameFile(building.c_str(), path.c_str(), &dosError))
      return Fail("cannot put the rebuilt " + path + " in place");
    // The rename is a change to the directory, so it is the directory that has to be flushed for
    // it to survive a crash.
    platform::SyncDirectory(directory_.c_str(), &dosError);
    Note(definition.fileName + std::string(": made anew from ") + file.Definition().dataFileName +
         " (" + std::to_string(built.entries.size()) + " entries; " + was + ")");
  }

  std::string directory_;
  // Held by reference: the report must outlive this object.
  DirectoryReport& report_;
  // Unset until the file concerned has been read and mended, which DropRecordsOfNoOwner takes as
  // "cannot tell".
  std::optional<std::set<long>> contacts_;
  std::optional<std::map<int32_t, long>> scheduled_, history_;
};

// Compares the index with the records both ways. If record 7's key changed from SMITH to SMYTH
// without the index following, the entry (7, SMITH) is extra and (7, SMYTH) is missing, and both
// are reported.
void CheckIndexAgainstRecords(RecordFile& file, const DataImage& image, int key,
                              const std::string& directory, DirectoryReport& report) {
  const KeyDefinition& definition = KeyDefinitionOf(file.Id(), key);
  const std::string path = InDirectory(directory, definition.fileName);
  const std::string name = definition.fileName;
  if (platform::KindOf(path) == platform::PathKind::Missing) {
    report.lines.push_back(name + ": missing");
    report.ok = false;
    return;
  }
  const CheckResult index =
      CheckIndexFileAt(path.c_str(), definition.length, definition.duplicates);
  for (const std::string& problem : index.problems) report.lines.push_back(name + ": " + problem);
  // The entries of an index that fails its own check are not compared.
  if (!index.Ok()) {
    report.ok = false;
    return;
  }
  using Entry = std::pair<int32_t, std::string>;
  std::vector<Entry> expected = ExpectedEntries(file, image, key);
  std::vector<Entry> actual = index.entries;
  // set_difference needs both ranges in the same order. It also counts repeats, so an entry held
  // twice but expected once leaves one extra.
  std::sort(expected.begin(), expected.end());
  std::sort(actual.begin(), actual.end());
  std::vector<Entry> extra, missing;
  std::set_difference(actual.begin(), actual.end(), expected.begin(), expected.end(),
                      std::back_inserter(extra));
  std::set_difference(expected.begin(), expected.end(), actual.begin(), actual.end(),
                      std::back_inserter(missing));
  for (std::size_t i = 0; i < extra.size() && i < 3; ++i) {
    const int32_t record = extra[i].first;
    // An entry may name any number, so the range is tested before the status is read.
    const bool live = record >= 1 && record < image.slots && image.InUse(record);
    report.lines.push_back(name + ": entry \"" + extra[i].second + "\" names record " +
                           std::to_string(record) +
                           (live ? ", whose key is another" : ", which is not a record in use"));
  }
  for (std::size_t i = 0; i < missing.size() && i < 3; ++i)
    report.lines.push_back(name + ": record " + std::to_string(missing[i].first) +
                           " is not in the index under \"" + missing[i].second + "\"");
  // Decided by the full lists, not by the three lines shown of each.
  if (!extra.empty() || !missing.empty()) report.ok = false;
}

}  // namespace

DirectoryReport CheckDataDirectory(const std::string& directory) {
  DirectoryReport report;
  for (RecordFile& file : ApplicationFiles()) {
    const std::string name = file.Definition().dataFileName;
    const std::string path = InDirectory(directory, name);
    DataImage image;
    image.length = static_cast<std::size_t>(file.RecordLength());
    if (platform::KindOf(path) == platform::PathKind::Missing || !ReadAll(path, image.bytes)) {
      report.lines.push_back(name + ": missing");
      report.ok = false;
      continue;
    }
    // The number of lines so far serves as the test: if nothing is added for this file by the end
    // of the loop, it is sound; any new line makes the whole report not ok.
    const std::size_t before = report.lines.size();
    if (image.bytes.size() % image.length != 0)
      report.lines.push_back(name + ": cut in the middle of a record");
    const CheckResult data = CheckDataFileAt(path.c_str(), file.RecordLength());
    for (const std::string& problem : data.problems) report.lines.push_back(name + ": " + problem);
    // Memo chains are followed only in a file whose own structure passed.
    if (data.Ok())
      for (const std::string& problem :
           CheckMemoChains(path.c_str(), file.RecordLength(), MemoOffsets(file)))
        report.lines.push_back(name + ": " + problem);
    // The division leaves out a partial record at the end, so the index comparison still works on
    // a file that was cut short.
    image.slots = static_cast<int32_t>(image.bytes.size() / image.length);
    for (int key = 1; key <= kMaxKeysPerFile; ++key)
      if (KeyLength(file.Id(), key) > 0)
        CheckIndexAgainstRecords(file, image, key, directory, report);
    if (data.Ok())
      for (const std::string& problem : CheckOwnFileAgainstContacts(directory, file.Id()))
        report.lines.push_back(name + ": " + problem);
    if (report.lines.size() == before)
      report.lines.push_back(name + ": sound, with its indexes (" + data.summary + ")");
    else
      report.ok = false;
  }
  return report;
}

// One Repair is used for all files so that the owners it notes carry over from one to the next.
// Failures also leave a line, so "nothing to mend" appears only when nothing was changed and
// nothing failed.
DirectoryReport RepairDataDirectory(const std::string& directory) {
  DirectoryReport report;
  Repair repair(directory, report);
  for (RecordFile& file : ApplicationFiles()) repair.File(file);
  if (report.lines.empty()) report.lines.push_back("nothing to mend");
  return report;
}

}  // namespace qv
