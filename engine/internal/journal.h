// The journal file of the run (engine/transaction.h): where it is, how a
// commit is appended to it, and the checkpoint that cuts it back.  Failures
// are database errors of the journal file, raised through the usual check.
#pragma once

#include <cstdint>

#include "engine/data_file.h"
#include "engine/internal/journal_format.h"

namespace qv {

// Makes sure the journal is open: in the directory RecoverJournal named, or
// else beside `first`.  A journal found there that holds committed groups
// nobody recovered raises error 1008.
void JournalDirectoryFor(const DataFile& first);
// A frame writer that continues the journal's chain.
FrameWriter StartFrames();
// The file's number in the journal, its name frame added to `frames` the
// first time since the last cut.
uint16_t JournalFileNumber(const DataFile& file, FrameWriter& frames);
// Appends the frames and syncs the journal (Engine().SyncCommits): the commit point.
void AppendToJournal(const FrameWriter& frames);
int64_t JournalSize();
// The file holds committed bytes that only the journal has made durable.
void NoteFileWrittenSinceCheckpoint(const DataFile& file);
// If the journal holds committed groups: syncs every file written since the
// last cut, then cuts the journal back to its header.
void CheckpointJournal();
// After a commit whose writes to the files failed: the journal is never cut
// back in this run.
void KeepJournalForRecovery();
// The journal holds committed groups that this run could not complete in
// their files: the next start does (the fatal path says so).
bool CommittedChangesAwaitNextStart();

}  // namespace qv
