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

#include "engine/data_file.h"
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
// If the journal holds committed groups: syncs every file written since the
// last cut, then cuts the journal back to a new generation.
void CheckpointJournal();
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

}  // namespace qv
