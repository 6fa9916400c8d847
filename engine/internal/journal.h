// The journal file of the run (engine/transaction.h): where it is, how a
// commit is written into it, and the checkpoint that cuts it back.  Failures
// are database errors of the journal file, raised through the usual check.
//
// The file is made JournalRoom() bytes long (zeros) when it is attached, and
// every cut starts a new generation at its beginning
// (engine/internal/journal_format.h): a commit overwrites bytes already
// there, so that its sync writes the frames alone and no length or block
// of the file's layout.  Only a group larger than the room (a spilled one)
// makes it longer, and the next cut makes it short again.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/data_file.h"
#include "engine/transaction.h"
#include "engine/internal/journal_format.h"

namespace qv {

// The length the journal file is made: the checkpoint's size
// (Engine().CheckpointBytes) and room for a commit after it.
int64_t JournalRoom();

// Makes sure the journal is open: in the directory RecoverJournal named, or
// else beside `first`.  A journal found there that holds committed groups
// nobody recovered (or a spilled group nobody undid) raises error 1008.
void JournalDirectoryFor(const DataFile& first);
// A frame writer that continues the journal's chain.
FrameWriter StartFrames();
// The same, for a writer used before (its buffer's room kept).
void RestartFrames(FrameWriter& frames);
// The file's number in the journal, its file frame added to `frames` the
// first time since the last cut.
uint16_t JournalFileNumber(const DataFile& file, FrameWriter& frames);
// Writes the frames and syncs the journal (Engine().SyncCommits): the commit point.
void AppendToJournal(const FrameWriter& frames);
int64_t JournalSize();
// The file holds committed bytes that only the journal has made durable.
void NoteFileWrittenSinceCheckpoint(const DataFile& file);
// Writes the committed bytes held in memory (engine/internal/
// committed_writes.h) into the files, under the files lock:
// waiting for the readers to finish, or, without `wait`, only when no
// reader is reading.  True when nothing is left held.  A failed write
// raises its error and keeps the journal for the next start.
bool ApplyCommittedWrites(bool wait);
// If the journal holds committed groups: writes what is held, syncs every
// file written since the last cut, then cuts the journal back to a new
// generation.  Without `wait`, only when no reader is reading (else
// nothing).
void CheckpointJournal(bool wait = true);
// The files lock against readers beside the writer (engine/readers.h),
// taken before bytes they must not see go into the files: waiting for
// them, or without `wait` only when none reads (false then).
bool HoldFilesFromReaders(bool wait);
void LetReadersReadFiles();
// After a commit whose writes to the files failed: the journal is never cut
// back in this run.
void KeepJournalForRecovery();
// The journal holds committed groups that this run could not complete in
// their files: the next start does (the fatal path says so).
bool CommittedChangesAwaitNextStart();
// The handle was closed: its name in the journal is looked up again for
// the file that takes its number next.
void ForgetJournalName(int handle);

// The spilled group's side (engine/internal/spill.h).  Its frames are
// written like a commit's, synced when the batch is whole, and its commit
// is a commit frame after them (AppendToJournal); until it has one the
// journal is never cut.
void AppendSpilledFrames(const FrameWriter& frames);
void SyncSpilledFrames();
bool JournalHoldsSpill();
// After the spilled group's files were put back as before it: a new
// generation, after which nothing of it is undone any more.
void EndSpilledGroup();
// Every before frame of the open spilled group, in order.  False when the
// journal could not be read or `restore` said stop.
bool UndoSpillFromJournal(const std::function<bool(const JournalWrite&)>& restore);

// The journal of this run made durable in its files, cut back and let go
// (with the readers' lock file), as before a recovery elsewhere or a
// reading: a later commit attaches it again.
void DetachJournal();

// For a reader: the committed writes of the journal of `directory`, in
// order, each naming its file by its plain name, after the checks recovery
// makes (the journal this user's plain file, every file it names one of
// `ownsName`'s, there and the one it was written against).  Reads and
// writes nothing else.  Clean with no writes when there is no journal or
// nothing committed in it; Refused with its message.  While a spilled
// group is open, the committed writes are the bytes its files held before
// it, and `lengths` gives those files' lengths before it (the files may be
// longer with what it appended).
struct NamedJournalWrite {
  std::string name;
  int64_t offset = 0;
  std::vector<uint8_t> bytes;
};
struct CommittedJournal {
  std::vector<NamedJournalWrite> writes;
  std::map<std::string, int64_t> lengths;
};
RecoveryReport ReadCommittedJournal(const std::string& directory, JournalNameRule ownsName,
                                    CommittedJournal& committed);

}  // namespace qv
