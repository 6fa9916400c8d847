// Groups of engine operations: the writes they hold, the commit through the
// journal, the checkpoint, and abandoning a group.
#include "engine/transaction.h"

#include <cassert>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/internal/committed_writes.h"
#include "engine/internal/group_writes.h"
#include "engine/internal/held_writes.h"
#include "engine/internal/journal.h"
#include "engine/internal/journal_format.h"
#include "engine/internal/page_stack.h"
#include "engine/internal/record_cache_store.h"
#include "engine/internal/record_io.h"
#include "engine/internal/spill.h"
#include "engine/readers.h"
#include "platform/files.h"

namespace qv {

namespace {

// Committed bytes held while readers keep them out of the files: past this
// much the next commit waits for the readers to finish.
constexpr std::size_t kMostCommittedBytesHeld = 8 << 20;

// A handle's status copy as it was before the group changed it.
struct StatusSnapshot {
  DataFile* file = nullptr;
  IndexFile* index = nullptr;  // set once its root is about to change
  DataFile saved;
  int32_t indexRoot = 0;
};

// The open group (nested `depth` deep) with what it holds, and the files
// created since their last sync.
struct Group {
  int depth = 0;
  bool holding = false;  // a single-user group is open: writes are held
  std::vector<HeldFile> held;
  std::size_t heldBytes = 0;          // what `held` takes, for GroupMemoryLimit
  bool spilling = false;              // a spill is under way
  std::set<DataFile*> statusWritten;  // status records the group wrote, held or spilled
  std::vector<StatusSnapshot> snapshots;
  std::set<int> createdUnsynced;  // handles of files created since their last sync
  uint64_t ended = 0;             // outermost groups ended (UpdateCount)
  FrameWriter frames;             // the commit's frames, its room kept for the next
};
Group group;

HeldFile* HeldFor(const DataFile& file) {
  for (HeldFile& entry : group.held)
    if (entry.file == &file) return &entry;
  return nullptr;
}

StatusSnapshot& SnapshotFor(DataFile& file) {
  for (StatusSnapshot& snapshot : group.snapshots)
    if (snapshot.file == &file) return snapshot;
  group.snapshots.push_back({&file, nullptr, file, 0});
  return group.snapshots.back();
}

bool StatusChanged(const StatusSnapshot& snapshot) {
  const DataFile& now = *snapshot.file;
  const DataFile& before = snapshot.saved;
  return now.firstFree != before.firstFree || now.freeCount != before.freeCount ||
         now.root != before.root || now.slotCount != before.slotCount;
}

void RestoreStatus(const StatusSnapshot& snapshot) {
  DataFile& file = *snapshot.file;
  file.firstFree = snapshot.saved.firstFree;
  file.freeCount = snapshot.saved.freeCount;
  file.root = snapshot.saved.root;
  file.storedCount = snapshot.saved.storedCount;
  file.headerRecordLength = snapshot.saved.headerRecordLength;
  file.slotCount = snapshot.saved.slotCount;
  if (snapshot.index != nullptr) {
    snapshot.index->root = snapshot.indexRoot;
    snapshot.index->pathDepth = 0;
  }
}

void EndGroup() {
  group.depth = 0;
  group.holding = false;
  group.held.clear();
  group.heldBytes = 0;
  group.statusWritten.clear();
  group.snapshots.clear();
}

// The group's last changes join its held writes: changed pages, then the
// status records whose deleted chain, counts or root changed.
void HoldClosingWrites() {
  WriteBackChangedPages();
  for (StatusSnapshot& snapshot : group.snapshots) {
    if (snapshot.index != nullptr) snapshot.file->root = snapshot.index->root;
    // Also when the copy is back where it began: the group may have written
    // a status record on the way (a page released and taken again).
    if (StatusChanged(snapshot) || group.statusWritten.count(snapshot.file) != 0)
      WriteStatusRecord(*snapshot.file);
  }
}

// A file created since its last sync is made durable, name and all, before
// a commit that changes it can reach the journal.
void SyncCreatedFiles() {
  for (const HeldFile& entry : group.held) {
    int handle = entry.file->handle;
    if (group.createdUnsynced.erase(handle) == 0) continue;
    int dosError = 0;
    if (!platform::SyncFileData(handle, &dosError)) {
      IoError = dosError != 0 ? WriteFailure(dosError) : kErrorDiskWrite;
      CheckIoError(entry.file, 0);
      return;
    }
    std::string path = platform::FilePath(handle);
    std::string directory = path.substr(0, path.rfind('/'));
    platform::SyncDirectory(directory.empty() ? "/" : directory.c_str(), &dosError);
  }
}

// The committed group's bytes are what reads see from now on; they reach
// the files once enough has gathered and no reader is reading
// (engine/readers.h), or at the next checkpoint.
void HoldCommittedGroup() {
  for (const HeldFile& entry : group.held)
    for (const auto& [offset, bytes] : entry.writes) {
      AddCommittedWrite(entry.file->handle, entry.file, offset, bytes.data(), bytes.size());
      CacheRecord(entry.file->handle, offset, bytes.data(), static_cast<long>(bytes.size()));
    }
}

// Returns true once the commit point is passed: from then on the group
// stands, whatever fails after it.
bool CommitHeldWrites() {
  if (group.held.empty()) return true;
  JournalDirectoryFor(*group.held.front().file);
  if (ErrorPending()) return false;
  if (Engine().SyncCommits) SyncCreatedFiles();
  if (ErrorPending()) return false;
  FrameWriter& frames = group.frames;
  RestartFrames(frames);
  for (const HeldFile& entry : group.held) {
    uint16_t number = JournalFileNumber(*entry.file, frames);
    for (const auto& [offset, bytes] : entry.writes)
      frames.Write(number, offset, bytes.data(), bytes.size());
  }
  frames.Commit();
  AppendToJournal(frames);  // the commit point
  if (ErrorPending()) return false;
  HoldCommittedGroup();
  // A failed write keeps the journal for the next start (ApplyCommittedWrites).
  if (CommittedBytesHeld() > Engine().CommittedWriteBatch)
    ApplyCommittedWrites(CommittedBytesHeld() > kMostCommittedBytesHeld);
  if (!ErrorPending() && JournalSize() > Engine().CheckpointBytes) CheckpointJournal(false);
  // Past the commit point whatever fails (the checkpoint too) leaves the
  // group in the journal alone: it must stay there for the next start,
  // whatever is closed on the way out.
  if (ErrorPending()) KeepJournalForRecovery();
  return true;
}

// The held writes go into the files, their earlier bytes kept in the
// journal (engine/internal/spill.h).
void Spill() {
  group.spilling = true;
  if (Engine().SyncCommits) SyncCreatedFiles();
  SpillHeldWrites(group.held);
  if (group.held.empty()) group.heldBytes = 0;
  group.spilling = false;
}

// Returns true once the commit point is passed.
bool CommitSpilled() {
  Spill();
  if (ErrorPending() || !CommitSpilledGroup()) return false;
  // The journal, long with the earlier bytes, is cut back at once; should
  // that fail, the group is saved all the same.
  CheckpointJournal();
  if (ErrorPending()) KeepJournalForRecovery();
  return true;
}

// The handles and the page stack as before the group.
void RestoreBeforeGroup() {
  UndoSpilledGroup();
  for (auto snapshot = group.snapshots.rbegin(); snapshot != group.snapshots.rend(); ++snapshot)
    RestoreStatus(*snapshot);
  // The page stack may hold the group's pages, changed or read back from
  // the held writes: all of it goes.
  ForgetAllPages();
}

}  // namespace

bool GroupHoldsWrites() { return group.holding; }

void HoldGroupWrite(DataFile& file, int64_t offset, const void* bytes, long length) {
  HeldFile* entry = HeldFor(file);
  if (entry == nullptr) {
    group.held.push_back({&file, {}});
    entry = &group.held.back();
  }
  const auto* from = static_cast<const uint8_t*>(bytes);
  std::vector<uint8_t>& held = entry->writes[offset];
  if (held.empty()) group.heldBytes += kHeldWriteOverhead + static_cast<std::size_t>(length);
  held.assign(from, from + length);
  if (offset == 0) group.statusWritten.insert(&file);
  if (group.heldBytes > Engine().GroupMemoryLimit && !group.spilling) Spill();
}

bool ReadHeldBytes(const DataFile& file, int64_t offset, void* buffer, long length) {
  if (!group.holding) return false;
  const HeldFile* entry = HeldFor(file);
  if (entry == nullptr) return false;
  auto found = entry->writes.find(offset);
  if (found == entry->writes.end() || static_cast<long>(found->second.size()) < length)
    return false;
  std::memcpy(buffer, found->second.data(), static_cast<std::size_t>(length));
  return true;
}

void NoteStatusChange(DataFile& file) {
  if (group.holding) SnapshotFor(file);
}

void NoteRootChange(IndexFile& index) {
  if (!group.holding) return;
  StatusSnapshot& snapshot = SnapshotFor(index.file);
  if (snapshot.index == nullptr) {
    snapshot.index = &index;
    snapshot.indexRoot = index.root;
  }
}

void NoteFileCreated(const DataFile& file) {
  if (file.handle >= 0) group.createdUnsynced.insert(file.handle);
}

void ForgetClosedFile(int handle) {
  group.createdUnsynced.erase(handle);
  ForgetJournalName(handle);
  // Committed bytes still held for it at its close (a write-out that
  // failed) are in the journal alone, for the next start.
  if (HoldsCommittedWrites(handle) && !ReadingBesideWriter()) KeepJournalForRecovery();
  ForgetCommittedWrites(handle);
}

void BeforeWriteOutsideGroup() {
  if (!group.holding) CheckpointJournal();
}

void BeforeCloseInGroup() {
  if (group.depth > 0) AbandonUpdate();
}

void BeginUpdate() {
  if (group.depth++ > 0 || Engine().MultiUserMode) return;
  // What readers kept out of the files at an earlier commit goes in now if
  // they have finished.
  if (CommittedBytesHeld() > Engine().CommittedWriteBatch)
    RunDataOperation([] { ApplyCommittedWrites(false); });
  // Pages and records changed outside any group reach their files first:
  // they are not the group's to commit or to drop.
  WriteBackChangedPages();
  WriteBackAllCachedRecords();
  group.holding = true;
}

void CommitUpdate() {
  assert(group.depth > 0);
  if (group.depth == 0 || --group.depth > 0) return;
  ++group.ended;
  if (!group.holding) return EndGroup();
  RunDataOperation([] {
    HoldClosingWrites();
    group.holding = false;
    bool committed = !ErrorPending() && (GroupSpilled() ? CommitSpilled() : CommitHeldWrites());
    // A commit that failed before its commit point leaves nothing of the
    // group, so that the files closed on the fatal path get no part of it.
    if (!committed) RestoreBeforeGroup();
    EndGroup();
  });
}

void AbandonUpdate() {
  if (group.depth == 0) return;
  if (group.holding) RestoreBeforeGroup();
  EndGroup();
}

bool UpdateOpen() { return group.depth > 0; }

void WriteCommittedGroups() {
  RunDataOperation([] { ApplyCommittedWrites(true); });
}

uint64_t UpdateCount() { return group.ended; }

}  // namespace qv
