// The run's journal file: creation, appending commits, checkpoints, and the
// recovery at start.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/internal/committed_writes.h"
#include "engine/internal/journal.h"
#include "engine/internal/reader_locks.h"
#include "engine/internal/record_cache_store.h"
#include "engine/internal/record_io.h"
#include "engine/transaction.h"
#include "platform/files.h"

namespace qv {
namespace {

struct Journal {
  int handle = -1;
  std::string directory;  // absolute
  int64_t end = 0;        // where the next frame goes
  uint32_t crc = 0;       // the chain's value at `end`
  uint32_t headerCrc = 0;
  int64_t length = 0;                           // of the journal file
  bool holdsGroups = false;                     // committed groups since the last cut
  bool holdsSpill = false;                      // an open spilled group's frames
  std::map<std::string, uint16_t> fileNumbers;  // by journal name, since the last cut
  std::map<int, std::string> writtenFiles;      // handle -> name, since the last cut
  // Each open file's name in the journal, by handle, with the name it was
  // opened under (a handle closed and used again names another file).
  std::map<int, std::pair<std::string, std::string>> namesInJournal;
  // A commit's writes to the files failed: never cut back in this run.
  bool keepForRecovery = false;
  std::string recoveredDirectory;  // set by RecoverJournal
  FrameWriter generation;          // the frame that starts each generation
  ReaderLockFile readers;          // shared with the readers of the directory
};

Journal journal;

// Reports are made against a handle-like record carrying the journal's name.
DataFile& JournalReportFile() {
  static DataFile file;
  std::string name = journal.directory + "/" + kJournalName;
  // A path too long for DataFile's name field is replaced by the bare journal name rather than
  // reported cut off in the middle.
  if (name.size() > static_cast<std::size_t>(kMaxFileNameLength)) name = kJournalName;
  std::snprintf(file.name, sizeof file.name, "%s", name.c_str());
  return file;
}

void RaiseJournalError(uint16_t error) {
  if (ErrorPending()) return;
  IoError = error != 0 ? WriteFailure(error) : kErrorDiskWrite;
  CheckIoError(&JournalReportFile(), 0);
}

// Resolves links and relative parts, so that one directory reached by two routes compares equal to
// the name stored in the header. When realpath fails, the name is returned as given.
std::string AbsoluteDirectory(const char* directory) {
  char resolved[4096];
  if (realpath(directory, resolved) != nullptr) return resolved;
  return directory;
}

// "/data/A.DAT" gives "/data", "/A.DAT" gives "/" and "A.DAT" gives ".".
std::string DirectoryOfPath(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string JournalPath(const std::string& directory) { return directory + "/" + kJournalName; }

}  // namespace

int64_t JournalRoom() { return std::max<int64_t>(Engine().CheckpointBytes, 0) + (1 << 20); }

namespace {

// The journal under `handle`, read a piece at a time.
JournalReader ReaderOf(int handle) {
  return [handle](int64_t offset, uint8_t* buffer, std::size_t count) {
    int dosError = 0;
    return platform::ReadFileAt(handle, buffer, count, offset, &dosError);
  };
}

// A number for a new generation: drawn from the system's source, so that no
// two generations of one journal share it, whichever process wrote them
// (a cut is rare enough for the source's cost).
uint64_t NewGenerationNumber() {
  std::random_device source;
  return uint64_t{source()} << 32 ^ source();
}

// Zeros from `from` up to the journal's room, written (not left as a hole,
// whose first write would change the file's layout on disk as well).  The
// room only saves time: on a disk too full for it the journal stays as
// long as it got, and commits make it longer as they need.  Returns the
// length reached.
int64_t FillJournalRoom(int handle, int64_t from) {
  static const std::vector<uint8_t> zeros(256 * 1024, 0);
  int64_t at = from;
  while (at < JournalRoom()) {
    const std::size_t count =
        static_cast<std::size_t>(std::min<int64_t>(JournalRoom() - at, zeros.size()));
    int dosError = 0;
    const long done = platform::WriteFileAt(handle, zeros.data(), count, at, &dosError);
    if (done > 0) at += done;
    if (done != static_cast<long>(count)) break;
  }
  return at;
}

// Starts a new generation: its frame over the first frame of the last one,
// the file made as long as the journal's room (and no longer, after a
// spilled group made it longer), then synced.  From then on nothing of the
// generation before can be replayed.
bool StartGeneration(int* dosError) {
  journal.generation.Restart(journal.headerCrc);
  journal.generation.Generation(NewGenerationNumber());
  const std::vector<uint8_t>& frame = journal.generation.Bytes();
  if (platform::WriteFileAt(journal.handle, frame.data(), frame.size(), kJournalHeaderSize,
                            dosError) != static_cast<long>(frame.size()))
    return false;
  const int64_t framed = kJournalHeaderSize + static_cast<int64_t>(frame.size());
  int64_t length = journal.length;
  bool sized = true;
  if (length > 2 * JournalRoom()) {
    sized = platform::TruncateFile(journal.handle, JournalRoom(), dosError);
    length = JournalRoom();
  } else if (length < JournalRoom()) {
    length = FillJournalRoom(journal.handle, std::max(length, framed));
  }
  if (!sized || (Engine().SyncCommits && !platform::SyncFileData(journal.handle, dosError)))
    return false;
  journal.length = length;
  journal.end = framed;
  journal.crc = journal.generation.LastCrc();
  journal.holdsGroups = false;
  journal.holdsSpill = false;
  journal.fileNumbers.clear();
  journal.writtenFiles.clear();
  return true;
}

// A journal is made whole under another name and renamed (never through a
// link planted under either name), so that a journal with a short or broken
// header is never the leftover of a crash.
int CreateJournal(const std::string& directory) {
  std::vector<uint8_t> header = MakeJournalHeader(directory);
  int dosError = 0;
  if (!platform::WriteFileInPlace(JournalPath(directory).c_str(), header.data(), header.size(),
                                  &dosError))
    return -(dosError != 0 ? dosError : kErrorDiskWrite);
  int handle =
      platform::OpenFile(JournalPath(directory).c_str(), Engine().SingleUserOpenMode, &dosError);
  return handle >= 0 ? handle : -dosError;
}

// Why a journal found in the directory is not this user's to use: planted
// by another user, or not a file of its own.  Empty when it is.
std::string ForeignJournal(int handle) {
  if (!platform::IsRegularFile(handle)) return "is not a plain file";
  if (!platform::OwnedByThisUser(handle)) return "belongs to another user";
  return "";
}

// A journal names files by their plain names in its own directory, and
// only those the caller owns.
bool NameAllowed(const std::string& name, JournalNameRule ownsName) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
      name.find('\0') != std::string::npos)
    return false;
  return ownsName == nullptr || ownsName(name);
}

struct OpenedFile {
  std::string name;  // as in the journal
  int handle = -1;
};

// Handles below 0 belong to files that failed to open; OpenJournalFiles enters them in the map
// too.
void CloseAll(std::map<uint16_t, OpenedFile>& files) {
  int dosError = 0;
  for (auto& [number, file] : files)
    if (file.handle >= 0) platform::CloseFile(file.handle, &dosError);
}

// Reverses NameInJournal: under "/data", "A.DAT" becomes "/data/A.DAT", while "/other/B.DAT" stays
// as it is.
std::string PathFromJournal(const std::string& directory, const std::string& name) {
  return name.empty() || name[0] == '/' ? name : directory + "/" + name;
}

RecoveryReport Refuse(std::string message) {
  RecoveryReport report;
  report.outcome = RecoveryOutcome::Refused;
  report.message = std::string("Journal ") + kJournalName + " " + message;
  return report;
}

// Two groups and an unfinished one give "Journal recovered: 2 saved changes completed, an
// unfinished change dropped".
std::string RecoveredNotice(const ParsedJournal& parsed) {
  std::string notice = "Journal recovered: ";
  if (parsed.committedGroups > 0) {
    notice += std::to_string(parsed.committedGroups) + " saved change" +
              (parsed.committedGroups == 1 ? "" : "s") + " completed";
    if (parsed.unfinishedGroup) notice += ", ";
  }
  if (parsed.unfinishedGroup) notice += "an unfinished change dropped";
  return notice;
}

// The file's status block as it lies on disk: zeros past its end.
std::vector<uint8_t> StatusBlockOnDisk(int handle) {
  std::vector<uint8_t> block(kJournalFileBaseSize, 0);
  int dosError = 0;
  platform::ReadFileAt(handle, block.data(), block.size(), 0, &dosError);
  return block;
}

// The file is the one the journal was written against: its status block is
// at the base or at what a committed (or the spilled) group wrote there.
// Older journals carry no base: their files are taken as they are.
bool FileMatchesJournal(const ParsedJournal& parsed, uint16_t number, int handle) {
  auto base = parsed.fileBases.find(number);
  if (base == parsed.fileBases.end()) return true;
  const std::vector<uint8_t> now = StatusBlockOnDisk(handle);
  if (now == base->second) return true;
  for (const JournalWrite& write : parsed.committedWrites)
    if (write.file == number && write.offset == 0 &&
        write.bytes.size() >= static_cast<std::size_t>(kJournalFileBaseSize) &&
        std::equal(now.begin(), now.end(), write.bytes.begin()))
      return true;
  auto spilled = parsed.spilledStatus.find(number);
  return spilled != parsed.spilledStatus.end() &&
         std::find(spilled->second.begin(), spilled->second.end(), now) != spilled->second.end();
}

// The numbers of the files the journal changes: those of its committed
// writes, or of its spilled group.
std::set<uint16_t> FilesChanged(const ParsedJournal& parsed) {
  std::set<uint16_t> numbers;
  for (const JournalWrite& write : parsed.committedWrites) numbers.insert(write.file);
  for (const auto& [number, length] : parsed.baseLengths) numbers.insert(number);
  return numbers;
}

// How the files a journal names are opened: for recovery as the program
// opens them (refused while another program holds them), for a reader
// beside the writer.
int OpenForRecovery(const std::string& path, int* dosError) {
  return platform::OpenFile(path.c_str(), Engine().SingleUserOpenMode, dosError);
}
int OpenBesideWriter(const std::string& path, int* dosError) {
  return platform::OpenFileToReadBeside(path.c_str(), dosError);
}
using JournalFileOpener = int (*)(const std::string& path, int* dosError);

// Every file the journal changes, opened, each a file of `directory` that
// the caller owns and the one the journal was written against; a refusal,
// before anything is written, when one is not (`unchanged` says that
// nothing was done: "; no file was changed").
bool OpenJournalFiles(const std::string& directory, const ParsedJournal& parsed,
                      JournalNameRule ownsName, JournalFileOpener open, const char* unchanged,
                      std::map<uint16_t, OpenedFile>& files, RecoveryReport& refusal) {
  const std::string nothing = unchanged;
  for (const uint16_t number : FilesChanged(parsed)) {
    auto name = parsed.fileNames.find(number);
    if (name == parsed.fileNames.end()) {
      refusal = Refuse("is damaged (a change names no file)" + nothing);
      return false;
    }
    if (!NameAllowed(name->second, ownsName)) {
      refusal =
          Refuse("names " + name->second + ", which is not a data file of " + directory + nothing);
      return false;
    }
    int dosError = 0;
    int handle = open(PathFromJournal(directory, name->second), &dosError);
    files[number] = {name->second, handle};
    if (handle < 0) {
      std::string why = dosError == platform::kDosFileNotFound ? ", which is missing"
                        : platform::LastSystemError() == ELOOP ? ", which is a symbolic link"
                                                               : ", which cannot be opened";
      refusal = Refuse("names " + name->second + why + nothing);
      return false;
    }
    if (!platform::IsRegularFile(handle)) {
      refusal = Refuse("names " + name->second + ", which is not a plain file" + nothing);
      return false;
    }
    if (!FileMatchesJournal(parsed, number, handle)) {
      refusal = Refuse("was written for other files than these (" + name->second +
                       " is not the one it changed)" + nothing);
      return false;
    }
  }
  return true;
}

bool SyncAll(std::map<uint16_t, OpenedFile>& files, RecoveryReport& refusal) {
  int dosError = 0;
  for (auto& [number, file] : files) {
    if (!platform::SyncFileData(file.handle, &dosError)) {
      refusal =
          Refuse("could not be made durable in " + file.name + "; it is kept for the next start");
      return false;
    }
  }
  return true;
}

// Writes the committed groups into their files and syncs them.  An error
// leaves the journal as it was, so that the next start does it all again.
bool ReplayJournal(const ParsedJournal& parsed, std::map<uint16_t, OpenedFile>& files,
                   RecoveryReport& refusal) {
  int dosError = 0;
  for (const JournalWrite& write : parsed.committedWrites) {
    OpenedFile& file = files[write.file];
    if (platform::WriteFileAt(file.handle, write.bytes.data(), write.bytes.size(), write.offset,
                              &dosError) != static_cast<long>(write.bytes.size())) {
      refusal =
          Refuse("could not be written into " + file.name + "; it is kept for the next start");
      return false;
    }
  }
  return SyncAll(files, refusal);
}

// Puts the files of a spilled group back as they were before it: every
// region it changed gets its earlier bytes again, every file its earlier
// length; then they are synced.  Done again whole after an interruption.
bool UndoSpilledGroup(int journalHandle, const ParsedJournal& parsed,
                      std::map<uint16_t, OpenedFile>& files, RecoveryReport& refusal) {
  int dosError = 0;
  std::string failed;
  const bool restored = ForEachBeforeFrame(ReaderOf(journalHandle), [&](const JournalWrite& write) {
    OpenedFile& file = files[write.file];
    if (platform::WriteFileAt(file.handle, write.bytes.data(), write.bytes.size(), write.offset,
                              &dosError) == static_cast<long>(write.bytes.size()))
      return true;
    failed = file.name;
    return false;
  });
  if (!restored) {
    refusal = Refuse("could not be undone in " + (failed.empty() ? kJournalName : failed) +
                     "; it is kept for the next start");
    return false;
  }
  for (const auto& [number, length] : parsed.baseLengths) {
    if (!platform::TruncateFile(files[number].handle, length, &dosError)) {
      refusal = Refuse("could not be undone in " + files[number].name +
                       "; it is kept for the next start");
      return false;
    }
  }
  return SyncAll(files, refusal);
}

// The readers' lock file of the journal's directory, opened once.
bool AttachReaderLocks(const std::string& directory, std::string& problem) {
  if (journal.readers.handle >= 0) return true;
  return OpenReaderLockFile(directory, true, journal.readers, problem);
}

// Opens the journal of `directory`, making it when there is none, and
// starts a generation in it.
void AttachJournal(const std::string& directory) {
  journal.directory = directory;
  std::string problem;
  if (!AttachReaderLocks(directory, problem)) {
    DataFile& report = JournalReportFile();
    std::snprintf(report.name, sizeof report.name, "%s/%s", directory.c_str(), kReaderLockName);
    IoError = platform::kDosAccessDenied;
    return CheckIoError(&report, 0);
  }
  int dosError = 0;
  int handle =
      platform::OpenFile(JournalPath(directory).c_str(), Engine().SingleUserOpenMode, &dosError);
  if (handle < 0 && dosError == platform::kDosFileNotFound) {
    handle = CreateJournal(directory);
    if (handle < 0) dosError = -handle;
  }
  if (handle < 0) return RaiseJournalError(static_cast<uint16_t>(dosError));
  ParsedJournal parsed;
  if (ForeignJournal(handle).empty()) parsed = ParseJournal(ReaderOf(handle), false);
  // A journal with nothing to replay or undo belongs to whichever directory
  // it lies in (one moved or copied along with its files); what an
  // unfinished group left in it has no effect.
  bool usable =
      parsed.headerValid && !parsed.readFailed && parsed.committedGroups == 0 && !parsed.spilled;
  if (!usable) {
    platform::CloseFile(handle, &dosError);
    return RaiseJournalError(kErrorJournalNeedsRecovery);
  }
  journal.handle = handle;
  journal.headerCrc = parsed.headerCrc;
  journal.length = platform::FileLength(handle, &dosError);
  if (journal.length < 0 || !StartGeneration(&dosError)) {
    RaiseJournalError(static_cast<uint16_t>(dosError));
    platform::CloseFile(handle, &dosError);
    journal.handle = -1;
  }
}

// The file's plain name when it lies in the journal's directory, else
// empty: a journal names nothing elsewhere.
std::string NameInJournal(const DataFile& file) {
  auto known = journal.namesInJournal.find(file.handle);
  if (known != journal.namesInJournal.end() && known->second.first == file.name)
    return known->second.second;
  std::string path = platform::FilePath(file.handle);
  if (path.empty()) path = AbsoluteDirectory(".") + "/" + file.name;
  std::string prefix = journal.directory == "/" ? "/" : journal.directory + "/";
  std::string name;
  if (path.compare(0, prefix.size(), prefix) == 0) name = path.substr(prefix.size());
  if (name.find('/') != std::string::npos) name.clear();
  journal.namesInJournal[file.handle] = {file.name, name};
  return name;
}

// Writes frames at the journal's end and, with `sync`, syncs them; false
// with the system's error.  On a failure the end is marked (its first frame
// zeroed) so that no later reading finds any of them; `markFailed` tells
// when that failed too and they may be there whole.
bool WriteAtEnd(const FrameWriter& frames, bool sync, int* dosError, bool* markFailed) {
  const std::vector<uint8_t>& bytes = frames.Bytes();
  // Readers read the journal only between commits: none of them sees one
  // before it is durable, or one that failed and is marked off again.
  TakeSharedLock(journal.readers, SharedLock::Journal, true, -1);
  const auto released = [] { ReleaseSharedLock(journal.readers, SharedLock::Journal); };
  long done =
      platform::WriteFileAt(journal.handle, bytes.data(), bytes.size(), journal.end, dosError);
  if (done == static_cast<long>(bytes.size()) &&
      (!sync || !Engine().SyncCommits || platform::SyncFileData(journal.handle, dosError))) {
    released();
    journal.end += static_cast<int64_t>(bytes.size());
    journal.length = std::max(journal.length, journal.end);
    journal.crc = frames.LastCrc();
    return true;
  }
  static const uint8_t zeros[12] = {};
  int markError = 0;
  *markFailed = !(platform::WriteFileAt(journal.handle, zeros, sizeof zeros, journal.end,
                                        &markError) == static_cast<long>(sizeof zeros) &&
                  (!Engine().SyncCommits || platform::SyncFileData(journal.handle, &markError))) &&
                done == static_cast<long>(bytes.size());
  released();
  return false;
}

}  // namespace

void JournalDirectoryFor(const DataFile& first) {
  if (journal.handle >= 0) return;
  std::string directory = journal.recoveredDirectory;
  if (directory.empty()) {
    std::string path = platform::FilePath(first.handle);
    directory = path.empty() ? AbsoluteDirectory(".") : DirectoryOfPath(path);
  }
  AttachJournal(directory);
}

// The writer continues the chain from the last appended frame, so its frames must be appended
// before another writer is started.
FrameWriter StartFrames() { return FrameWriter(journal.crc); }

void RestartFrames(FrameWriter& frames) { frames.Restart(journal.crc); }

uint16_t JournalFileNumber(const DataFile& file, FrameWriter& frames) {
  std::string name = NameInJournal(file);
  if (name.empty()) {
    IoError = kErrorOutsideJournalDirectory;
    CheckIoError(&file, 0);
    return 0;
  }
  auto found = journal.fileNumbers.find(name);
  if (found != journal.fileNumbers.end()) return found->second;
  uint16_t number = static_cast<uint16_t>(journal.fileNumbers.size());
  journal.fileNumbers[name] = number;
  // Read before this group's writes reach the file: its base.
  frames.File(number, StatusBlockOnDisk(file.handle).data(), name);
  return number;
}

void AppendToJournal(const FrameWriter& frames) {
  if (ErrorPending()) return;
  int dosError = 0;
  bool markFailed = false;
  if (!WriteAtEnd(frames, true, &dosError, &markFailed)) {
    // The group has not committed, so the next start must not find it
    // either.  Should marking the end fail too, the group may be there
    // whole, and the next start completes it.
    RaiseJournalError(static_cast<uint16_t>(dosError));  // names the system's cause
    if (markFailed) KeepJournalForRecovery();
    return;
  }
  journal.holdsGroups = true;
  journal.holdsSpill = false;  // a spilled group's commit frame ends it
}

void AppendSpilledFrames(const FrameWriter& frames) {
  if (ErrorPending()) return;
  int dosError = 0;
  bool markFailed = false;
  // Frames that failed leave nothing to fear: the bytes they cover have not
  // reached the files.
  if (!WriteAtEnd(frames, false, &dosError, &markFailed))
    return RaiseJournalError(static_cast<uint16_t>(dosError));
  journal.holdsSpill = true;
}

void SyncSpilledFrames() {
  int dosError = 0;
  if (!ErrorPending() && Engine().SyncCommits && !platform::SyncFileData(journal.handle, &dosError))
    RaiseJournalError(static_cast<uint16_t>(dosError));
}

bool JournalHoldsSpill() { return journal.holdsSpill; }

void EndSpilledGroup() {
  // Also on the way to the fatal screen: the files are as before the group.
  if (!journal.holdsSpill) return;
  int dosError = 0;
  if (!StartGeneration(&dosError)) RaiseJournalError(static_cast<uint16_t>(dosError));
}

bool UndoSpillFromJournal(const std::function<bool(const JournalWrite&)>& restore) {
  return ForEachBeforeFrame(ReaderOf(journal.handle), restore);
}

// Includes the header; 0 while no journal is attached.
int64_t JournalSize() { return journal.end; }

void NoteFileWrittenSinceCheckpoint(const DataFile& file) {
  journal.writtenFiles[file.handle] = file.name;
}

void ForgetJournalName(int handle) { journal.namesInJournal.erase(handle); }

void KeepJournalForRecovery() { journal.keepForRecovery = true; }

bool CommittedChangesAwaitNextStart() { return journal.keepForRecovery; }

bool ApplyCommittedWrites(bool wait) {
  if (!HoldsCommittedWrites() || ErrorPending()) return !HoldsCommittedWrites();
  if (!TakeSharedLock(journal.readers, SharedLock::Files, true, wait ? -1 : 0)) return false;
  const DataFile* failed = nullptr;
  int64_t failedOffset = 0;
  int dosError = 0;
  ForEachCommittedWrite([&](const HeldCommittedWrite& write) {
    const long length = static_cast<long>(write.bytes.size());
    if (platform::WriteFileAt(write.handle, write.bytes.data(), write.bytes.size(), write.offset,
                              &dosError) == length)
      return true;
    ForgetCachedRecord(write.handle, write.offset);
    failed = write.file;
    failedOffset = write.offset;
    return false;
  });
  if (failed == nullptr) {
    ForEachCommittedWrite([](const HeldCommittedWrite& write) {
      if (write.file != nullptr) NoteFileWrittenSinceCheckpoint(*write.file);
      return true;
    });
    ForgetAllCommittedWrites();
  }
  ReleaseSharedLock(journal.readers, SharedLock::Files);
  if (failed == nullptr) return true;
  // Files only partly written hold their groups in the journal alone: it
  // stays for the next start, whatever is closed on the way out.
  KeepJournalForRecovery();
  IoError = dosError != 0 ? WriteFailure(dosError) : kErrorDiskWrite;
  CheckIoError(failed, failed->recordLength != 0
                           ? static_cast<int32_t>(failedOffset / failed->recordLength)
                           : 0);
  return false;
}

void CheckpointJournal(bool wait) {
  if (!journal.holdsGroups || ErrorPending() || journal.keepForRecovery || journal.holdsSpill)
    return;
  if (!ApplyCommittedWrites(wait)) return;
  // Readers read the journal while they hold the files: none of them is
  // reading it while it is cut.
  if (!HoldFilesFromReaders(wait)) return;
  int dosError = 0;
  if (Engine().SyncCommits) {
    for (const auto& [handle, name] : journal.writtenFiles) {
      if (platform::SyncFileData(handle, &dosError)) continue;
      DataFile report;
      std::snprintf(report.name, sizeof report.name, "%s", name.c_str());
      IoError = dosError != 0 ? WriteFailure(dosError) : kErrorDiskWrite;
      CheckIoError(&report, 0);
      return LetReadersReadFiles();
    }
  }
  if (!StartGeneration(&dosError)) RaiseJournalError(static_cast<uint16_t>(dosError));
  LetReadersReadFiles();
}

bool HoldFilesFromReaders(bool wait) {
  return TakeSharedLock(journal.readers, SharedLock::Files, true, wait ? -1 : 0);
}

void LetReadersReadFiles() { ReleaseSharedLock(journal.readers, SharedLock::Files); }

void DetachJournal() {
  if (journal.handle >= 0) {
    CheckpointJournal();
    int dosError = 0;
    platform::CloseFile(journal.handle, &dosError);
  }
  CloseReaderLockFile(journal.readers);
  journal = Journal{};
}

void ReleaseJournal() { DetachJournal(); }

RecoveryReport RecoverJournal(const char* directory, JournalNameRule ownsName) {
  ForgetAllCachedRecords();  // the replay writes past the cache
  std::string absolute = AbsoluteDirectory(directory);
  int dosError = 0;
  DetachJournal();
  journal.recoveredDirectory = absolute;
  int handle =
      platform::OpenFile(JournalPath(absolute).c_str(), Engine().SingleUserOpenMode, &dosError);
  if (handle < 0) {
    // No journal, or no directory to hold one (the start then finds that
    // the files cannot be opened either).
    if (dosError == platform::kDosFileNotFound || dosError == platform::kDosPathNotFound) return {};
    if (platform::LastSystemError() == ELOOP)
      return Refuse("is a symbolic link, not a journal of its own; no file was changed");
    return Refuse("cannot be opened; no file was changed");
  }
  const std::string foreign = ForeignJournal(handle);
  if (!foreign.empty()) {
    platform::CloseFile(handle, &dosError);
    return Refuse(foreign + "; no file was changed");
  }
  ParsedJournal parsed = ParseJournal(ReaderOf(handle), false);
  RecoveryReport report;
  if (parsed.readFailed || !parsed.headerValid) {
    report = Refuse("is damaged; no file was changed");
  } else if (parsed.committedGroups > 0 || parsed.unfinishedGroup) {
    // Replayed where it lies, into the files beside it, whatever directory
    // it was written in: a moved or copied data directory takes it along.
    std::map<uint16_t, OpenedFile> files;
    // Readers beside a writer that was cut off read through the journal;
    // none of them reads while the files change under it.
    std::string lockProblem;
    if (!AttachReaderLocks(absolute, lockProblem)) {
      platform::CloseFile(handle, &dosError);
      return Refuse("cannot be recovered: " + lockProblem + "; no file was changed");
    }
    TakeSharedLock(journal.readers, SharedLock::Files, true, -1);
    bool replayed = OpenJournalFiles(absolute, parsed, ownsName, OpenForRecovery,
                                     "; no file was changed", files, report) &&
                    (parsed.spilled ? UndoSpilledGroup(handle, parsed, files, report)
                                    : ReplayJournal(parsed, files, report));
    CloseAll(files);
    // The journal is cut back only once every file holds its groups.
    if (replayed && (!platform::TruncateFile(handle, kJournalHeaderSize, &dosError) ||
                     !platform::SyncFileData(handle, &dosError))) {
      report = Refuse("could not be cut back after recovery; it is kept for the next start");
      replayed = false;
    }
    ReleaseSharedLock(journal.readers, SharedLock::Files);
    if (replayed) {
      report.outcome = RecoveryOutcome::Recovered;
      report.committedGroups = parsed.committedGroups;
      report.droppedUnfinished = parsed.unfinishedGroup;
      report.message = RecoveredNotice(parsed);
    }
  }
  platform::CloseFile(handle, &dosError);
  return report;
}

RecoveryReport ReadCommittedJournal(const std::string& directory, JournalNameRule ownsName,
                                    CommittedJournal& committed) {
  committed = CommittedJournal{};
  int dosError = 0;
  int handle = platform::OpenFileToReadBeside(JournalPath(directory).c_str(), &dosError);
  if (handle < 0) {
    if (dosError == platform::kDosFileNotFound || dosError == platform::kDosPathNotFound) return {};
    if (platform::LastSystemError() == ELOOP)
      return Refuse("is a symbolic link, not a journal of its own; nothing was read");
    return Refuse("cannot be opened; nothing was read");
  }
  const std::string foreign = ForeignJournal(handle);
  ParsedJournal parsed;
  if (foreign.empty()) parsed = ParseJournal(ReaderOf(handle), true);
  platform::CloseFile(handle, &dosError);
  if (!foreign.empty()) return Refuse(foreign + "; nothing was read");
  if (parsed.readFailed || !parsed.headerValid) return Refuse("is damaged; nothing was read");
  if (parsed.committedGroups == 0 && !parsed.spilled) return {};
  std::map<uint16_t, OpenedFile> files;
  RecoveryReport refusal;
  const bool checked = OpenJournalFiles(directory, parsed, ownsName, OpenBesideWriter,
                                        "; nothing was read", files, refusal);
  CloseAll(files);
  if (!checked) return refusal;
  // A spilled group's files hold what it wrote so far: its earlier bytes,
  // and its files' lengths before it, are what was committed.
  for (const JournalWrite& write : parsed.spilled ? parsed.restoreWrites : parsed.committedWrites)
    committed.writes.push_back({parsed.fileNames.at(write.file), write.offset, write.bytes});
  for (const auto& [number, length] : parsed.baseLengths)
    committed.lengths[parsed.fileNames.at(number)] = length;
  RecoveryReport report;
  report.committedGroups = parsed.committedGroups;
  return report;
}

}  // namespace qv
