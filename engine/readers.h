// Reading a data directory while a writer (the program, an import) has it
// open: a reader always sees one committed state of every file, never part
// of a commit, never an index that disagrees with its data file, and it
// never writes.
//
//   ReadingReport reading = BeginReading(directory, IsApplicationFileName);
//   if (!reading.reading) ... reading.message says why
//   OpenDataFile(...), ReadRecord(...), LookupKey(...) ...  // as ever
//   CloseDataFile(...); EndReading();
//
// Design.  The writer commits a group by appending it to the journal and
// syncing it (engine/transaction.h); only then does it write the group's
// bytes into the data and index files, which takes a moment in which the
// files hold part of it.  Readers and the writer meet on two locks in a
// lock file beside the journal (engine/internal/reader_locks.h):
//  - the files lock: a reader holds it shared from BeginReading to
//    EndReading; the writer holds it exclusively while it writes committed
//    bytes into the files (after a commit, in recovery) and while it cuts
//    the journal back.  So no file changes while a reader reads, and the
//    journal keeps every group the files might lack.
//  - the journal lock: the writer holds it exclusively from appending a
//    commit to the end of its sync; a reader holds it shared while it reads
//    the journal, so that it sees only durable commits.
// A reader reads the journal once, at BeginReading, and lays its committed
// groups, in order, over the bytes of the files it names (a redo journal's
// bytes are the new bytes, so this gives the files as of the last commit
// however far the writer had got with them, or nothing of a group that
// never committed).  A file's length as committed is the larger of its
// length on disk and the end of what the journal wrote into it.
// The writer never waits for a reader at a commit: it keeps committed
// bytes in memory (its own reads see them) until enough has gathered, and
// when readers hold the files then, keeps them on and writes them at a
// later commit or group, once the readers have let go; only when a great
// deal has gathered, at a checkpoint, and before a write outside a group
// does it wait for them.
// A reader waits a little (kReaderWaitMs) for a writer that is writing the
// files or syncing a commit, then gives up with a message.
// A writer that is killed leaves the files as they were, or part of a
// group: the journal, which holds all of it, is what readers read through
// until the next start of a writer recovers it; a reader itself never
// recovers (it writes nothing, not even a journal's recovery).
// Writes outside a group (creating files, building a file of our own under
// a new name, the status records written at close with the values they
// had) are not guarded: they change no byte a reader reads.  A writer
// beside readers makes every change of data inside a group.
//
// The journal a reader reads is checked as recovery checks it (its own
// plain file, naming only the files `ownsName` allows, each there and the
// one it was written for); a journal that fails is refused with its
// message, and nothing is read.
//
// While reading, the engine opens files read-only and takes no lock on
// them (so a writer that holds them does not refuse it, and it refuses no
// writer); every write, create or commit is an error (5, access denied),
// and closing a file writes nothing.
#pragma once

#include <string>

#include "engine/transaction.h"

namespace qv {

// How long a reader waits for a writer that is writing the files or
// syncing a commit.
inline constexpr int kReaderWaitMs = 10000;

struct ReadingReport {
  bool reading = false;
  // Why not: a journal refused ("Journal ZVJOURN.JNL is damaged; nothing
  // was read"), the lock file refused, or the writer busy for too long.
  std::string message;
  int committedGroups = 0;  // groups of the journal laid over the files
};

// Starts reading the files of `directory` (before any of them is opened).
// A reading already started ends first.
ReadingReport BeginReading(const char* directory, JournalNameRule ownsName = nullptr);
// Lets the writer write the files again and forgets the journal's groups.
// REQUIRES: every file opened since BeginReading is closed.
void EndReading();
bool ReadingBesideWriter();

}  // namespace qv
