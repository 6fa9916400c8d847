#include "exchange/data_directory.h"

#include <cerrno>
#include <cstdio>
#include <vector>

#include "engine/data_file.h"
#include "engine/directory_lock.h"
#include "engine/index_file.h"
#include "engine/io_error.h"
#include "engine/readers.h"
#include "engine/transaction.h"
#include "platform/files.h"
#include "platform/fs.h"
#include "records/application_files.h"
#include "records/keys.h"
#include "records/program_paths.h"
#include "records/shipped_files.h"
#include "util/dates.h"

namespace qv {

namespace {

constexpr const char* kContactsFile = "LS1.DAT";
constexpr const char* kCategoriesData = "CTGRIE1.DAT";

void StartModulesOnce() {
  // The flag outlives the call, so opening a second directory does not start the modules again.
  static bool started = false;
  if (started) return;
  started = true;
  DatesInit();
  ProgramPathInit();
  FileSearchPathInit();
  InitEngine();
}

// Both "data" and "data/" give "data/LS1.DAT"; an empty directory gives the bare name, which means
// the current directory.
std::string InDirectory(const std::string& directory, const char* name) {
  return directory + (directory.empty() || directory.back() == '/' ? "" : "/") + name;
}

// Why the file cannot be opened as the program opens it: "" when it can.
// The program holds its files with an exclusive lock, so an open in the
// same sharing mode meets the lock (EAGAIN) while it runs; anything else is
// the system's own reason (a read-only file system, a permission).
std::string WhyNotOpenable(const std::string& path, bool& held) {
  int error = 0;
  held = false;
  const int handle = platform::OpenFile(path.c_str(), Engine().SingleUserOpenMode, &error);
  if (handle >= 0) {
    platform::CloseFile(handle, &error);
    return "";
  }
  const int system = platform::LastSystemError();
  held = system == EAGAIN || error == platform::kDosLockViolation;
  if (held) return "in use";
  return "cannot open " + path + " for writing" +
         (system != 0 ? ": " + platform::SystemErrorText(system) : std::string{});
}

bool HeldByAnotherProgram(const std::string& path) {
  bool held = false;
  WhyNotOpenable(path, held);
  return held;
}

// A new data directory gets the shipped categories list, as the program
// gives it; without one to copy, an empty list.  An existing database that
// lost its list is refused, as the program refuses it.
bool ProvideCategories(const std::string& directory, std::string& reason) {
  if (ProvideShippedCategories(directory)) return true;
  if (DataDirectoryContents(directory) != DirectoryContents::Nothing) {
    reason = "the categories list " + InDirectory(directory, kCategoriesData) + " is missing";
    return false;
  }
  DataFile data;
  const std::string dataName = InDirectory(directory, kCategoriesData);
  if (!CreateDataFile(data, dataName.c_str(), RecordLengthOf(FileId::Categories))) {
    reason = "cannot create " + dataName;
    return false;
  }
  CloseDataFile(data);
  IndexFile index;
  const KeyDefinition& key = KeyDefinitionOf(FileId::Categories, 1);
  const std::string indexName = InDirectory(directory, key.fileName);
  CreateIndexFile(index, indexName.c_str(), key.length, key.duplicates);
  CloseIndexFile(index);
  return true;
}

// The first file of the directory's set that is not there, "" when all are.
std::string FirstMissingFile(const std::string& directory) {
  for (RecordFile& file : ApplicationFiles()) {
    std::vector<std::string> names = {file.Definition().dataFileName};
    for (int key = 1; key <= kMaxKeysPerFile; ++key)
      if (file.HasKey(key)) names.push_back(KeyDefinitionOf(file.Id(), key).fileName);
    for (const std::string& name : names)
      if (platform::KindOf(InDirectory(directory, name.c_str())) == platform::PathKind::Missing)
        return name;
  }
  return "";
}

// Beside the program: nothing is made, built or recovered.
bool OpenToRead(const std::string& directory, std::string& reason) {
  SetDataPath(directory);
  const ReadingReport reading = BeginReading(directory.c_str(), IsApplicationFileName);
  if (!reading.reading) {
    reason = reading.message;
    return false;
  }
  if (ApplicationFiles().OpenAllToRead(DataDirectoryPrefix())) {
    SetFatalErrorHook(CloseAllFiles);
    return true;
  }
  EndReading();
  const std::string missing = FirstMissingFile(directory);
  if (missing.empty())
    reason = "cannot open the data files in " + directory;
  else if (missing.rfind("QV", 0) == 0)
    reason = directory + " lacks " + missing +
             ", which this version adds: quorvantel (or a qvio import) adds it when it next "
             "opens the directory";
  else
    reason = directory + " lacks " + missing;
  return false;
}

// Everything after the checks and the guard: the categories, the journal,
// the files.
bool OpenTheFiles(const std::string& directory, DataAccess access, std::string& reason);

}  // namespace

bool OpenDataDirectory(const std::string& directory, DataAccess access, std::string& reason) {
  StartModulesOnce();
  const platform::PathKind kind = platform::KindOf(directory);
  if (kind == platform::PathKind::File) {
    reason = directory + " is a file, not a data directory";
    return false;
  }
  const std::string contacts = InDirectory(directory, kContactsFile);
  if (access != DataAccess::Write && platform::KindOf(contacts) != platform::PathKind::File) {
    reason = directory + " holds no contacts (no " + kContactsFile + ")";
    return false;
  }
  if (kind == platform::PathKind::Missing) {
    reason = directory + ": no such directory";
    return false;
  }
  if (access == DataAccess::Read) return OpenToRead(directory, reason);
  if (platform::KindOf(contacts) == platform::PathKind::File) {
    bool held = false;
    const std::string why = WhyNotOpenable(contacts, held);
    if (held) {
      reason = "the data files in " + directory +
               " are in use by Quorvantel (or another tool): close it first";
      return false;
    }
    if (!why.empty()) {
      reason = why;
      return false;
    }
  }
  // The guard that holds where the file system grants every lock.
  const DirectoryLockResult lock = LockDataDirectory(directory);
  if (!lock.taken) {
    reason = lock.message;
    return false;
  }
  if (!OpenTheFiles(directory, access, reason)) {
    UnlockDataDirectory();
    return false;
  }
  return true;
}

namespace {

bool OpenTheFiles(const std::string& directory, DataAccess access, std::string& reason) {
  SetDataPath(directory);
  // What a run that was cut off had committed is completed first; a journal
  // that cannot be applied stops everything, as in the program.
  const RecoveryReport recovery = RecoverJournal(directory.c_str(), IsApplicationFileName);
  if (recovery.outcome == RecoveryOutcome::Refused) {
    reason = recovery.message;
    return false;
  }
  if (recovery.outcome == RecoveryOutcome::Recovered)
    std::fprintf(stderr, "qvio: %s\n", recovery.message.c_str());
  // Only now may anything be written: the journal had to be recovered first.
  if (access == DataAccess::Write && !ProvideCategories(directory, reason)) return false;
  if (!OpenAllFiles()) {
    reason = "cannot open the data files in " + directory +
             (access == DataAccess::ReadHoldingFiles
                  ? " (is the categories list " + std::string(kCategoriesData) + " there?)"
                  : "");
    return false;
  }
  SetFatalErrorHook(CloseAllFiles);
  return true;
}

}  // namespace

bool DataDirectoryInUse(const std::string& directory) {
  StartModulesOnce();
  const std::string contacts = InDirectory(directory, kContactsFile);
  return platform::KindOf(contacts) == platform::PathKind::File && HeldByAnotherProgram(contacts);
}

void CloseDataDirectory() {
  CloseAllFiles();
  ReleaseJournal();
  UnlockDataDirectory();
  EndReading();
}

}  // namespace qv
