// Transactions: a group of engine operations on any number of open data and
// index files that reaches the files whole or not at all, and survives a
// crash of the process and a power loss once CommitUpdate has returned.
//
//   BeginUpdate();
//   InsertRecord(contacts, number, buffer);
//   InsertKey(byName, number, key);  ...
//   CommitUpdate();                  // durable from here on
//
// Design: a redo journal, "ZVJOURN.JNL", in the journal directory (the data
// directory; see RecoverJournal).
//  - Inside a group nothing is written to the data and index files.  Every
//    record, page and status record the group writes is held in memory
//    (reads inside the group see it); the page stack's changed pages and the
//    changed status records (deleted chain, counts, root) are added at
//    commit.
//  - CommitUpdate writes the new bytes of every changed record into the
//    journal as checksummed frames followed by one commit frame, and syncs
//    the journal once (fdatasync).  That sync is the commit point.  The
//    bytes then wait in memory, where reads find them, until
//    Engine().CommittedWriteBatch bytes have gathered, the next checkpoint
//    or a write outside a group; then
//    they go into the files in one pass, without a sync of their own.  So
//    a page that many small groups change is written once, and a small
//    commit costs the journal's write and sync alone.  While readers read
//    the files beside the writer the pass waits for them (engine/readers.h).
//  - The journal file is made long once (zeros) and reused in place: the
//    frames overwrite bytes already there, so that the sync of a commit
//    writes the frames alone, never a new length or a new block of the file.
//    Each cut starts a new generation whose first frame carries a number
//    drawn at random, so that frames of an earlier generation lying further
//    on can never continue its chain (engine/internal/journal_format.h).
//  - A crash before the commit point leaves the files untouched, and the
//    unfinished frames fail their checksum or lack their commit frame, so
//    recovery drops them.  A crash or power loss after it leaves the whole
//    group in the journal, and recovery writes it (again) into the files.
//  - Checkpoint: when the journal passes Engine().CheckpointBytes, and before
//    any write outside a group (closing a file, creating one), every file
//    written since the last checkpoint is synced and the journal is cut back
//    to a new generation.  Until then the journal holds every committed
//    group since the last checkpoint, replayed in order, so replaying is
//    repeatable.
//  - The journal is created whole (header written and synced under a
//    temporary name, renamed, directory synced), so a journal whose header is
//    short or fails its checksum is damaged, never a crash's leftover.  The
//    header names the journal directory; frames name files relative to it
//    (absolute when a file lies elsewhere).
//  - A file created since the last checkpoint is synced, with its
//    directory, before the first commit that changes it, so that a power
//    loss cannot leave a journal that names a file the disk never kept.
//  - A group of any size runs in bounded memory: once what it holds passes
//    Engine().GroupMemoryLimit it spills, writing its held bytes into the
//    files, after the bytes they replace are synced in the journal
//    (engine/internal/spill.h); records it appends cost the journal
//    nothing, since undoing them is cutting the file back.  Its commit
//    syncs its files and then writes its commit frame; a crash or power
//    loss before that leaves the files as they were before the group once
//    the next start has undone it.  The caller sees no difference: an
//    import of any size stays one group.
// Readers of the files beside a writer (engine/readers.h) find the
// committed groups as the frames of the journal's current generation up to
// its last commit frame, laid over the files in order; while a spilled
// group is open, they find the files as they were before it: its before
// frames laid over them, each file no longer than its spill base.  The
// writer writes a spilled group's bytes into the files (and undoes them)
// only under the files lock, after their before frames are in the journal.
// The file formats of the data and index files do not change.
//
// In multi-user operation (MultiUserMode) the group calls do nothing: every
// operation writes at once, as it always has.  Outside a group the engine
// also writes at once (no atomicity, no journal); a benchmark or a tool may
// work that way, the application never does.
//
// Errors: a journal write or sync that fails is a database error of the
// journal file (error 101, or the system's code), fatal in single-user
// operation like any other; the group is then not committed.
#pragma once

#include <cstdint>
#include <string>

namespace qv {

inline constexpr const char* kJournalName = "ZVJOURN.JNL";

// Starts a group.  Groups nest: only the outermost CommitUpdate commits.
// Changes made in the group are visible to reads inside it at once.
void BeginUpdate();
// Ends the group (the outermost one: commits it as described above).
// REQUIRES: a group is open.
void CommitUpdate();
// Drops everything the group changed: the files, the handles' status copies
// (deleted chain, counts, index roots) and the page stack are as before
// BeginUpdate.  The current entries of the indexes it changed are cleared.
// Ends all nested levels at once.  Closing a file inside a group abandons
// the group first.
void AbandonUpdate();
bool UpdateOpen();
// Writes into the files what committed groups left waiting in memory (see
// above), without a sync: from then on the files alone hold every committed
// group, for a caller that reads their bytes behind the engine's back while
// they are open.
void WriteCommittedGroups();
// How many outermost groups have ended in this process (committed, or
// written as they went in multi-user operation): a reader that keeps what
// it read from the files reads again when the count has moved.
uint64_t UpdateCount();

enum class RecoveryOutcome {
  Clean,      // no journal, or nothing committed in it: nothing to do
  Recovered,  // committed groups were written into the files
  Refused,    // the journal cannot be applied: nothing was changed
};

struct RecoveryReport {
  RecoveryOutcome outcome = RecoveryOutcome::Clean;
  int committedGroups = 0;         // groups replayed (Recovered)
  bool droppedUnfinished = false;  // an uncommitted group was dropped
  // One line for the user: the notice after a recovery, or why the journal
  // was refused (damaged, of another directory, names a missing file, an I/O
  // error).  Empty when Clean.
  std::string message;
};

// Before any file of `directory` is opened: completes what the journal there
// holds (writes every committed group into its files, syncs them, cuts the
// journal back), and makes `directory` the journal directory for the rest of
// the run.  Refused: the journal and every file are left exactly as found,
// and the caller should stop (the message says why).  Running it again after
// an interruption of any kind does the same work again.
// Without a call, the first commit puts the journal beside the first file
// the group changed; a journal found there holding committed groups that
// were never recovered is a fatal error (1008) rather than overwritten.
// A journal found there may name only plain names of files in `directory`,
// and of those only the ones `ownsName` accepts (without it, any); a journal
// that is a symbolic link, not a plain file, owned by another user, or
// written for other files than those beside it (engine/internal/
// journal_format.h) is refused before anything is written.
using JournalNameRule = bool (*)(const std::string& name);
RecoveryReport RecoverJournal(const char* directory, JournalNameRule ownsName = nullptr);

// Lets go of the journal (cut back first when its groups are in the files),
// so that another process can take the directory once this one has closed
// its files: the journal is held open, and locked, from its first use.  The
// next RecoverJournal takes it again.  REQUIRES: no group is open.
void ReleaseJournal();

}  // namespace qv
