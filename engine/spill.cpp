// Spilling a group into its files, the bytes it replaces kept in the
// journal first (engine/internal/spill.h).
#include "engine/internal/spill.h"

#include <algorithm>
#include <cstring>

#include "engine/internal/journal.h"
#include "engine/internal/record_cache_store.h"
#include "engine/internal/record_io.h"
#include "platform/files.h"

namespace qv {
namespace {

// A batch's frames go to the journal in pieces of about this size, so that
// its earlier bytes never gather in memory.
constexpr std::size_t kFramesPiece = 1 << 20;
// Neighbouring records go into a file in one call of at most this much.
constexpr std::size_t kLongestFileWrite = 256 * 1024;

struct SpilledFile {
  DataFile* file = nullptr;
  uint16_t number = 0;  // in the journal
  int64_t baseLength = 0;
  // Records below the base whose earlier bytes the journal holds.
  std::vector<bool> saved;
};

struct Spill {
  bool open = false;
  std::vector<SpilledFile> files;
  FrameWriter frames;
  std::vector<uint8_t> record;   // a record's earlier bytes
  std::vector<uint8_t> staging;  // neighbouring records on their way to a file
};
Spill spill;

void RaiseFileError(DataFile& file, int64_t offset, uint16_t error) {
  IoError = error;
  CheckIoError(&file, static_cast<int32_t>(offset / std::max<int64_t>(file.recordLength, 1)));
}

SpilledFile* SpilledFor(const DataFile& file) {
  for (SpilledFile& entry : spill.files)
    if (entry.file == &file) return &entry;
  return nullptr;
}

SpilledFile* SpilledNumbered(uint16_t number) {
  for (SpilledFile& entry : spill.files)
    if (entry.number == number) return &entry;
  return nullptr;
}

// A file's first batch: its file frame and its length before the group
// (nothing of the group has reached it yet).
SpilledFile* StartFile(DataFile& file) {
  SpilledFile entry;
  entry.file = &file;
  entry.number = JournalFileNumber(file, spill.frames);
  int dosError = 0;
  entry.baseLength = platform::FileLength(file.handle, &dosError);
  if (entry.baseLength < 0) {
    RaiseFileError(file, 0, PositionedError(dosError, kErrorDiskRead));
    return nullptr;
  }
  spill.frames.SpillBase(entry.number, entry.baseLength);
  entry.saved.assign(static_cast<std::size_t>(entry.baseLength / file.recordLength), false);
  spill.files.push_back(std::move(entry));
  return &spill.files.back();
}

void SendFramesWhenLong() {
  if (spill.frames.Bytes().size() < kFramesPiece) return;
  AppendSpilledFrames(spill.frames);
  RestartFrames(spill.frames);
}

// The earlier bytes of every record that [offset, offset + length) touches
// below the base, into the journal, once for each record.
void KeepEarlierBytes(SpilledFile& spilled, int64_t offset, std::size_t length) {
  DataFile& file = *spilled.file;
  const int64_t size = file.recordLength;
  const int64_t end = std::min(offset + static_cast<int64_t>(length), spilled.baseLength);
  for (int64_t record = offset / size; record * size < end; ++record) {
    if (spilled.saved[static_cast<std::size_t>(record)]) continue;
    const int64_t at = record * size;
    spill.record.resize(static_cast<std::size_t>(size));
    // The cache holds only what the files hold while a group is open.
    if (!PeekCachedRecord(file.handle, at, spill.record.data(), static_cast<long>(size))) {
      int dosError = 0;
      if (platform::ReadFileAt(file.handle, spill.record.data(), spill.record.size(), at,
                               &dosError) != static_cast<long>(size))
        return RaiseFileError(file, at, PositionedError(dosError, kErrorDiskRead));
    }
    spill.frames.Before(spilled.number, at, spill.record.data(), spill.record.size());
    spilled.saved[static_cast<std::size_t>(record)] = true;
    SendFramesWhenLong();
  }
}

// The held writes of one file into it, neighbours together; what the
// file now holds is what the cache holds of it.
bool WriteHeldFile(HeldFile& entry) {
  DataFile& file = *entry.file;
  for (auto write = entry.writes.begin(); write != entry.writes.end();) {
    const int64_t start = write->first;
    const std::vector<uint8_t>* single = &write->second;
    spill.staging.clear();
    int64_t next = start + static_cast<int64_t>(single->size());
    for (++write; write != entry.writes.end() && write->first == next &&
                  spill.staging.size() + write->second.size() <= kLongestFileWrite;
         ++write) {
      if (spill.staging.empty()) spill.staging = *single;
      spill.staging.insert(spill.staging.end(), write->second.begin(), write->second.end());
      next += static_cast<int64_t>(write->second.size());
    }
    const std::vector<uint8_t>& bytes = spill.staging.empty() ? *single : spill.staging;
    int dosError = 0;
    if (platform::WriteFileAt(file.handle, bytes.data(), bytes.size(), start, &dosError) !=
        static_cast<long>(bytes.size())) {
      ForgetCachedFile(file.handle);
      RaiseFileError(file, start, PositionedError(dosError, kErrorDiskWrite));
      return false;
    }
  }
  for (const auto& [offset, bytes] : entry.writes)
    CacheRecord(file.handle, offset, bytes.data(), static_cast<long>(bytes.size()));
  return true;
}

}  // namespace

void SpillHeldWrites(std::vector<HeldFile>& held) {
  if (ErrorPending() || held.empty()) return;
  if (!spill.open) {
    // The group is alone in the journal's generation: committed groups
    // before it reach their files first.
    JournalDirectoryFor(*held.front().file);
    CheckpointJournal();
    if (ErrorPending()) return;
    spill.open = true;
  }
  RestartFrames(spill.frames);
  for (HeldFile& entry : held) {
    SpilledFile* spilled = SpilledFor(*entry.file);
    if (spilled == nullptr) spilled = StartFile(*entry.file);
    for (const auto& [offset, bytes] : entry.writes) {
      if (ErrorPending()) return;
      KeepEarlierBytes(*spilled, offset, bytes.size());
      if (offset == 0 && bytes.size() >= static_cast<std::size_t>(kJournalFileBaseSize))
        spill.frames.SpilledStatus(spilled->number, bytes.data());
    }
  }
  AppendSpilledFrames(spill.frames);
  SyncSpilledFrames();
  if (spill.frames.Bytes().capacity() > 2 * kFramesPiece) spill.frames = FrameWriter();
  if (ErrorPending()) return;
  // Readers beside the writer (engine/readers.h) read the files as before
  // the group through these frames; none of them may be reading while the
  // files change.
  HoldFilesFromReaders(true);
  bool written = true;
  for (HeldFile& entry : held) written = written && WriteHeldFile(entry);
  LetReadersReadFiles();
  if (written) held.clear();
}

bool GroupSpilled() { return spill.open; }

bool CommitSpilledGroup() {
  if (ErrorPending()) return false;
  int dosError = 0;
  if (Engine().SyncCommits) {
    for (SpilledFile& entry : spill.files) {
      if (platform::SyncFileData(entry.file->handle, &dosError)) continue;
      RaiseFileError(*entry.file, 0,
                     WriteFailure(dosError) != 0 ? WriteFailure(dosError) : kErrorDiskWrite);
      return false;
    }
  }
  RestartFrames(spill.frames);
  spill.frames.Commit();
  AppendToJournal(spill.frames);  // the commit point
  // A commit frame that may be there whole stands: the files hold the group.
  const bool committed = !ErrorPending() || CommittedChangesAwaitNextStart();
  if (committed) spill = Spill{};
  return committed;
}

void UndoSpilledGroup() {
  if (!spill.open) return;
  int dosError = 0;
  HoldFilesFromReaders(true);
  bool undone = !JournalHoldsSpill() || UndoSpillFromJournal([&](const JournalWrite& write) {
    const SpilledFile* entry = SpilledNumbered(write.file);
    return entry != nullptr &&
           platform::WriteFileAt(entry->file->handle, write.bytes.data(), write.bytes.size(),
                                 write.offset, &dosError) == static_cast<long>(write.bytes.size());
  });
  for (SpilledFile& entry : spill.files) {
    undone = undone && platform::TruncateFile(entry.file->handle, entry.baseLength, &dosError);
    undone =
        undone && (!Engine().SyncCommits || platform::SyncFileData(entry.file->handle, &dosError));
    ForgetCachedFile(entry.file->handle);
  }
  // Else the journal keeps the group, never cut in this run, for the next
  // start to undo.
  if (undone) EndSpilledGroup();
  LetReadersReadFiles();
  spill = Spill{};
}

}  // namespace qv
