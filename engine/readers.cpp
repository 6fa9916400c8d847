// Readers beside a writer: the locks they hold and the journal's groups
// they read through.
#include "engine/readers.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/internal/committed_writes.h"
#include "engine/internal/journal.h"
#include "engine/internal/reader_locks.h"
#include "engine/internal/reading.h"
#include "engine/internal/record_cache_store.h"
#include "platform/files.h"

namespace qv {
namespace {

// State of the one reading this process can have. `active` is set only once both locks were
// granted and the journal was accepted.
struct Reading {
  bool active = false;
  std::string directory;  // absolute, with a "/" at its end
  ReaderLockFile locks;
  CommittedJournal committed;
};
Reading reading;

// Symbolic links are resolved too. A path that cannot be resolved is kept as given.
std::string AbsoluteDirectory(const char* directory) {
  char resolved[4096];
  if (realpath(directory, resolved) != nullptr) return resolved;
  return directory;
}

// The lock file is closed before the reset, which would otherwise lose its handle and leave the
// files lock held.
ReadingReport NotReading(std::string message) {
  CloseReaderLockFile(reading.locks);
  reading = Reading{};
  return {false, std::move(message), 0};
}

}  // namespace

ReadingReport BeginReading(const char* directory, JournalNameRule ownsName) {
  EndReading();
  // What this process itself wrote before is in its files first, and its
  // journal let go: a reader holds no journal.
  DetachJournal();
  const std::string absolute = AbsoluteDirectory(directory);
  std::string problem;
  // This also succeeds without a handle where the directory permits no lock file; both locks below
  // then count as granted.
  if (!OpenReaderLockFile(absolute, false, reading.locks, problem)) return NotReading(problem);
  if (!TakeSharedLock(reading.locks, SharedLock::Files, false, kReaderWaitMs))
    return NotReading("the data files in " + absolute +
                      " are being written and did not become free; try again");
  if (!TakeSharedLock(reading.locks, SharedLock::Journal, false, kReaderWaitMs))
    return NotReading("the journal in " + absolute + " is being written; try again");
  const RecoveryReport journal = ReadCommittedJournal(absolute, ownsName, reading.committed);
  // Given back even when the journal is refused, so that the writer can commit on; the files lock
  // stays until EndReading.
  ReleaseSharedLock(reading.locks, SharedLock::Journal);
  if (journal.outcome == RecoveryOutcome::Refused) return NotReading(journal.message);
  // Records cached before belong to no reading of these files.
  ForgetAllCachedRecords();
  reading.active = true;
  // With the "/" at its end, "/data/" does not match a file in "/data2".
  reading.directory = absolute == "/" ? absolute : absolute + "/";
  return {true, "", journal.committedGroups};
}

void EndReading() {
  // An active reading may have no lock handle, so both are tested.
  if (!reading.active && reading.locks.handle < 0) return;
  ForgetAllCommittedWrites();
  ForgetAllCachedRecords();
  CloseReaderLockFile(reading.locks);
  reading = Reading{};
}

bool ReadingBesideWriter() { return reading.active; }

// InnerOpenFile calls this before it takes the length and reads the status record, so both already
// include the journal's groups.
void NoteOpenedWhileReading(const DataFile& file) {
  if (!reading.active || (reading.committed.writes.empty() && reading.committed.lengths.empty()))
    return;
  const std::string path = platform::FilePath(file.handle);
  if (path.compare(0, reading.directory.size(), reading.directory) != 0) return;
  const std::string name = path.substr(reading.directory.size());
  for (const NamedJournalWrite& write : reading.committed.writes)
    if (write.name == name)
      AddCommittedWrite(file.handle, nullptr, write.offset, write.bytes.data(), write.bytes.size());
  // CommittedLength applies this limit last: 1000 bytes on disk, writes ending at 1200 and a limit
  // of 1100 give 1100.
  auto length = reading.committed.lengths.find(name);
  if (length != reading.committed.lengths.end()) LimitCommittedLength(file.handle, length->second);
}

}  // namespace qv
