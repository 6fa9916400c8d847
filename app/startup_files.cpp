#include "app/startup_files.h"

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "records/application_files.h"
#include "records/field_tables.h"
#include "records/keys.h"
#include "records/program_paths.h"
#include "console/console.h"
#include "engine/directory_lock.h"
#include "engine/io_error.h"
#include "engine/transaction.h"
#include "platform/files.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "util/sound.h"

namespace qv {

namespace {

constexpr int kScreenColumns = 80;

void ConsoleLine(int row, const char* text) {
  ClearScreenLine(row);
  const int width = static_cast<int>(std::strlen(text));
  ConsoleGotoXY(width < kScreenColumns ? (kScreenColumns - width) / 2 + 1 : 1, row);
  ConsoleWrite(text);
}

void ConsoleNotice(const char* title, const char* text, int seconds) {
  ConsoleLine(kWaitWindowRow - 1, title);
  ConsoleLine(kWaitWindowRow, text);
  WaitForKey(seconds);
  ClearScreenLine(kWaitWindowRow - 1);
  ClearScreenLine(kWaitWindowRow);
}

bool ConsoleOpenWaitWindow(const char* text) {
  ConsoleLine(kWaitWindowRow, text);
  return true;
}

void ConsoleCloseWaitWindow() { ClearScreenLine(kWaitWindowRow); }

StartupScreens screens = ConsoleStartupScreens();

void ErrorNotice(const char* title, const char* text, int seconds) {
  Beep(BeepKind::Error);
  screens.timedNotice(title, text, seconds);
}

// The index file names of a file, in key order: all of them, or only those
// that must be there (the indexes of our own are built when missing).
std::vector<std::string> IndexNames(FileId file, bool withOwn = true) {
  std::vector<std::string> names;
  for (int key = 1; key <= kMaxKeysPerFile; ++key) {
    const KeyDefinition& definition = KeyDefinitionOf(file, key);
    if (definition.length > 0 && (withOwn || !definition.own)) names.push_back(definition.fileName);
  }
  return names;
}

// Every file the program keeps in the data directory, as full paths.
std::vector<std::string> StoredFilePaths() {
  const std::string prefix = DataDirectoryPrefix();
  std::vector<std::string> paths;
  for (const RecordFile& file : ApplicationFiles()) {
    paths.push_back(prefix + file.Definition().dataFileName);
    for (const std::string& index : IndexNames(file.Id())) paths.push_back(prefix + index);
  }
  return paths;
}

// The files that did not exist when this start began: a start that fails
// removes exactly those of them it made, so that the next start begins as
// if this one had never run.
std::vector<std::string> absentAtStart;

void NoteAbsentFiles() {
  absentAtStart.clear();
  for (const std::string& path : StoredFilePaths())
    if (platform::KindOf(path) == platform::PathKind::Missing) absentAtStart.push_back(path);
}

void RemoveFilesMadeByThisStart() {
  for (const std::string& path : absentAtStart)
    if (platform::KindOf(path) == platform::PathKind::File) platform::RemoveFile(path);
  absentAtStart.clear();
}

// The engine's fatal-error hook while the files are being opened.  The
// files are not closed: closing writes each status record back, and the one
// of the file that failed was never read whole.  Nothing was changed in the
// files that opened, and the program's end lets go of them.
void RemoveFilesMadeByThisFailedStart() { RemoveFilesMadeByThisStart(); }

// A data directory that holds none of the eight data files is new: it gets
// the shipped categories list, looked for beside the program and then along
// the file search path.  An existing database without the list is left to
// fail as it should.
void ProvideCategoriesForNewDirectory() {
  const std::string prefix = DataDirectoryPrefix();
  for (const RecordFile& file : ApplicationFiles())
    if (platform::KindOf(prefix + file.Definition().dataFileName) != platform::PathKind::Missing)
      return;
  if (platform::KindOf(DataPath()) != platform::PathKind::Directory) return;
  std::vector<std::string> places{ProgramPath().directory};
  const std::string& list = FileSearchPath();
  for (std::size_t start = 0; start <= list.size();) {
    const std::size_t end = std::min(list.find(':', start), list.size());
    const std::string entry = list.substr(start, end - start);
    if (!entry.empty() && entry[0] == '/')
      places.push_back(entry.back() == '/' ? entry : entry + "/");
    start = end + 1;
  }
  std::vector<std::string> names{ApplicationFileOf(FileId::Categories).dataFileName};
  for (const std::string& index : IndexNames(FileId::Categories, false)) names.push_back(index);
  for (const std::string& place : places) {
    bool complete = true;
    for (const std::string& name : names)
      complete = complete && platform::KindOf(place + name) == platform::PathKind::File;
    if (!complete) continue;
    for (const std::string& name : names) platform::CopyToNewFile(place + name, prefix + name);
    return;
  }
}

// Why a file that exists cannot be opened as the program opens it; "" when
// it can.
std::string WhyFileDoesNotOpen(const std::string& path) {
  int dosError = 0;
  constexpr uint16_t kReadShared = 0x40, kWriteShared = 0x42, kReadWriteExclusive = 0x02;
  for (uint16_t mode : {kReadShared, kWriteShared}) {
    const int handle = platform::OpenFile(path.c_str(), mode, &dosError);
    if (handle < 0) {
      const int error = platform::LastSystemError();
      if (error == ELOOP)
        return path + " is a symbolic link: refused, as a link in place of a data file is";
      return "cannot open " + path + (mode == kWriteShared ? " for writing" : "") +
             (error ? ": " + platform::SystemErrorText(error) : std::string{});
    }
    platform::CloseFile(handle, &dosError);
  }
  const int handle = platform::OpenFile(path.c_str(), kReadWriteExclusive, &dosError);
  if (handle < 0) return "another copy of the program is using " + DataPath();
  platform::CloseFile(handle, &dosError);
  return "";
}

// A text for a notice line: one too long keeps its end, where the file and
// the reason are.
std::string ScreenLine(const std::string& text) {
  constexpr std::size_t kLongest = 76;
  if (text.size() <= kLongest) return text;
  return "..." + text.substr(text.size() - (kLongest - 3));
}

// Names what kept the files from opening, probing them in the order the
// program opens them; "" when the probes find nothing.
std::string OpenFailureCause() {
  const std::string directory = DataPath();
  switch (platform::KindOf(directory)) {
    case platform::PathKind::Missing: return "the data directory " + directory + " does not exist";
    case platform::PathKind::File: return directory + " is not a directory";
    case platform::PathKind::Directory: break;
  }
  const std::string prefix = DataDirectoryPrefix();
  for (const RecordFile& file : ApplicationFiles()) {
    const std::string path = prefix + file.Definition().dataFileName;
    if (platform::KindOf(path) == platform::PathKind::Missing) {
      if (!file.Definition().createdWhenMissing)
        return "the categories list " + path + " is missing";
      const int error = platform::DirectoryWriteError(directory);
      return "cannot create " + path +
             (error ? ": " + platform::SystemErrorText(error) : std::string{});
    }
    std::string why = WhyFileDoesNotOpen(path);
    if (!why.empty()) return why;
    for (const std::string& index : IndexNames(file.Id(), false)) {
      if (platform::KindOf(prefix + index) == platform::PathKind::Missing)
        return prefix + index + " is missing (its data file is there)";
      why = WhyFileDoesNotOpen(prefix + index);
      if (!why.empty()) return why;
    }
  }
  return "";
}

}  // namespace

StartupScreens ConsoleStartupScreens() {
  return {ConsoleNotice, ConsoleOpenWaitWindow, ConsoleCloseWaitWindow};
}

void SetStartupScreens(const StartupScreens& replacement) { screens = replacement; }

bool CheckDataPathWithNotice() {
  if (CheckDataPath()) return true;
  platform::NoteFailure("the data path is too long");
  ErrorNotice(kErrorTitle, kInvalidPathText, kAbortNoticeSeconds);
  return false;
}

bool LockDataDirectoryWithNotice() {
  const DirectoryLockResult lock = LockDataDirectory(DataPath());
  if (lock.taken) return true;
  platform::NoteFailure(lock.message);  // printed once the screen is gone
  // The screen has room for the holder, not for the whole path.
  const std::size_t holder = lock.message.find("in use by ");
  std::string shown = holder == std::string::npos ? lock.message : lock.message.substr(holder);
  ErrorNotice(kErrorTitle, ScreenLine(shown.substr(0, shown.find("; "))).c_str(),
              kAbortNoticeSeconds);
  return false;
}

bool RecoverJournalWithNotice() {
  RecoveryReport report = RecoverJournal(DataPath().c_str(), IsApplicationFileName);
  if (report.outcome == RecoveryOutcome::Refused) {
    ErrorNotice(kErrorTitle, report.message.c_str(), kAbortNoticeSeconds);
    platform::NoteFailure(report.message);  // printed once the screen is gone
    return false;
  }
  if (report.outcome == RecoveryOutcome::Recovered)
    screens.timedNotice(kRecoveredTitle, report.message.c_str(), kRecoveredNoticeSeconds);
  return true;
}

bool OpenAllFilesWithNotice() {
  bool open = false;
  bool tried = false;
  NoteAbsentFiles();
  ProvideCategoriesForNewDirectory();
  if (screens.openWaitWindow(kInitializingText)) {
    // A fatal error while opening ends the program: what this start made
    // goes with it.
    const FatalErrorFunction previousHook = SetFatalErrorHook(RemoveFilesMadeByThisFailedStart);
    open = OpenAllFiles();
    tried = true;
    SetFatalErrorHook(previousHook);
    screens.closeWaitWindow();
  }
  if (!open) {
    // The warning names the cause found (a missing file, a read-only file
    // system, a permission, another copy), not the usual suspects.
    const std::string cause = tried ? OpenFailureCause() : "";
    platform::NoteFailure(cause.empty() ? "cannot open the data files in " + DataPath() : cause);
    RemoveFilesMadeByThisStart();
    ErrorNotice(kFilesWarningTitle, cause.empty() ? kFilesWarningText : ScreenLine(cause).c_str(),
                kFilesWarningSeconds);
  }
  absentAtStart.clear();
  return open;
}

void CloseAllFilesWithNotice() {
  const bool windowOpen = screens.openWaitWindow(kClosingText);
  CloseAllFiles();
  if (windowOpen) screens.closeWaitWindow();
}

}  // namespace qv
