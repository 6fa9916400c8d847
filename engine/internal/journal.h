// The journal file of the run (engine/transaction.h): where it is, how a
// commit is appended to it, and the checkpoint that cuts it back.  Failures
// are database errors of the journal file, raised through the usual check.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/data_file.h"
#include "engine/transaction.h"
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
// Writes the committed bytes that readers kept out of the files
// (engine/internal/committed_writes.h) into them, under the files lock:
// waiting for the readers to finish, or, without `wait`, only when no
// reader is reading.  True when nothing is left held.  A failed write
// raises its error and keeps the journal for the next start.
bool ApplyCommittedWrites(bool wait);
// If the journal holds committed groups: writes what is held, syncs every
// file written since the last cut, then cuts the journal back to its
// header.  Without `wait`, only when no reader is reading (else nothing).
void CheckpointJournal(bool wait = true);
// After a commit whose writes to the files failed: the journal is never cut
// back in this run.
void KeepJournalForRecovery();
// The journal holds committed groups that this run could not complete in
// their files: the next start does (the fatal path says so).
bool CommittedChangesAwaitNextStart();

// The journal of this run made durable in its files, cut back and let go
// (with the readers' lock file), as before a recovery elsewhere or a
// reading: a later commit attaches it again.
void DetachJournal();

// For a reader: the committed writes of the journal of `directory`, in
// order, each naming its file by its plain name, after the checks recovery
// makes (the journal this user's plain file, every file it names one of
// `ownsName`'s, there and the one it was written against).  Reads and
// writes nothing else.  Clean with no writes when there is no journal or
// nothing committed in it; Refused with its message.
struct NamedJournalWrite {
  std::string name;
  int64_t offset = 0;
  std::vector<uint8_t> bytes;
};
RecoveryReport ReadCommittedJournal(const std::string& directory, JournalNameRule ownsName,
                                    std::vector<NamedJournalWrite>& writes);

}  // namespace qv
