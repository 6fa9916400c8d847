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
#include "records/shipped_files.h"
#include "console/console.h"
#include "console/keyboard.h"
#include "engine/directory_lock.h"
#include "engine/io_error.h"
#include "engine/transaction.h"
#include "platform/cp437.h"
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

uint8_t ConsoleBox(const char* title, const std::vector<std::string>& lines, int seconds) {
  const int top = kWaitWindowRow - static_cast<int>(lines.size()) / 2;
  ConsoleLine(top - 1, title);
  for (std::size_t i = 0; i < lines.size(); ++i)
    ConsoleLine(top + static_cast<int>(i), lines[i].c_str());
  const uint8_t key = seconds > 0 ? WaitForKey(seconds) : ReadKey();
  for (int row = top - 1; row < top + static_cast<int>(lines.size()); ++row) ClearScreenLine(row);
  return key;
}

// The start-up's boxes; the files that did not exist when this start began
// (a start that fails removes exactly those of them it made, so that the
// next start begins as if this one had never run); and whether this start
// may make a new database on a directory argument, to be reported.
struct Startup {
  StartupScreens screens = ConsoleStartupScreens();
  std::vector<std::string> absentAtStart;
  bool newDatabaseToReport = false;
};
Startup startup;

void ErrorNotice(const char* title, const char* text, int seconds) {
  Beep(BeepKind::Error);
  startup.screens.timedNotice(title, text, seconds);
}

// The widest line of a start-up box: with a blank on either side and the
// frame it fits an 80-column screen.
constexpr std::size_t kBoxLineWidth = 74;

// Where a line of a long sentence ends: after the last "/" or blank in its
// second half, else where the line is full.
std::size_t LineBreak(const std::string& sentence, std::size_t from) {
  if (sentence.size() - from <= kBoxLineWidth) return sentence.size();
  const std::size_t last = sentence.find_last_of("/ ", from + kBoxLineWidth - 1);
  if (last != std::string::npos && last >= from + kBoxLineWidth / 2) return last + 1;
  return from + kBoxLineWidth;
}

// The sentences in one line when they fit, else each on lines of its own;
// a sentence longer than a line (a long path) goes on as many lines as it
// needs, so that all of it shows.
std::vector<std::string> BoxLines(const std::vector<std::string>& sentences) {
  std::string joined;
  for (const std::string& sentence : sentences) joined += (joined.empty() ? "" : " ") + sentence;
  if (joined.size() <= kBoxLineWidth) return {joined};
  std::vector<std::string> lines;
  for (const std::string& sentence : sentences)
    for (std::size_t at = 0, end; at < sentence.size(); at = end) {
      end = LineBreak(sentence, at);
      lines.push_back(sentence.substr(at, end - at));
    }
  return lines;
}

// The data path as the screen shows it: CP437.
std::string ShownDataPath() { return Utf8ToCp437(DataPath()); }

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

void NoteAbsentFiles() {
  startup.absentAtStart.clear();
  for (const std::string& path : StoredFilePaths())
    if (platform::KindOf(path) == platform::PathKind::Missing)
      startup.absentAtStart.push_back(path);
}

void RemoveFilesMadeByThisStart() {
  for (const std::string& path : startup.absentAtStart)
    if (platform::KindOf(path) == platform::PathKind::File) platform::RemoveFile(path);
  startup.absentAtStart.clear();
}

// The engine's fatal-error hook while the files are being opened.  The
// files are not closed: closing writes each status record back, and the one
// of the file that failed was never read whole.  Nothing was changed in the
// files that opened, and the program's end lets go of them.
void RemoveFilesMadeByThisFailedStart() { RemoveFilesMadeByThisStart(); }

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
  return {ConsoleNotice, ConsoleOpenWaitWindow, ConsoleCloseWaitWindow, ConsoleBox};
}

void SetStartupScreens(const StartupScreens& replacement) { startup.screens = replacement; }

bool CheckDataPathWithNotice() {
  if (CheckDataPath()) return true;
  platform::NoteFailure("the data path is too long");
  ErrorNotice(kErrorTitle, kInvalidPathText, kAbortNoticeSeconds);
  return false;
}

bool AgreeOnNewDatabase() {
  startup.newDatabaseToReport = false;
  if (DataDirectoryContents(DataPath()) == DirectoryContents::Database) return true;
  if (DataPathGiven()) {
    startup.newDatabaseToReport = true;
    return true;
  }
  const std::vector<std::string> question =
      BoxLines({"No contacts in", ShownDataPath() + ".", "Create a new database here? {Y/N}"});
  for (;;) {
    const uint8_t answer = UpperChar(startup.screens.box("", question, 0));
    if (Keyboard().lastKeyExtended) continue;
    if (answer == 'Y') return true;
    if (answer == 'N' || answer == key::Esc) return false;
  }
}

void ReportNewDatabase() {
  if (!startup.newDatabaseToReport) return;
  startup.newDatabaseToReport = false;
  startup.screens.box(kNewDatabaseTitle, BoxLines({"Created a new database in", ShownDataPath()}),
                      kNewDatabaseNoticeSeconds);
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
    startup.screens.timedNotice(kRecoveredTitle, report.message.c_str(), kRecoveredNoticeSeconds);
  return true;
}

bool OpenAllFilesWithNotice() {
  bool open = false;
  bool tried = false;
  NoteAbsentFiles();
  // Only a directory that holds none of the files gets the shipped list; an
  // existing database without it gets the files warning below.
  ProvideShippedCategories(DataPath());
  if (startup.screens.openWaitWindow(kInitializingText)) {
    // A fatal error while opening ends the program: what this start made
    // goes with it.
    const FatalErrorFunction previousHook = SetFatalErrorHook(RemoveFilesMadeByThisFailedStart);
    open = OpenAllFiles();
    tried = true;
    SetFatalErrorHook(previousHook);
    startup.screens.closeWaitWindow();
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
  startup.absentAtStart.clear();
  return open;
}

void CloseAllFilesWithNotice() {
  const bool windowOpen = startup.screens.openWaitWindow(kClosingText);
  CloseAllFiles();
  if (windowOpen) startup.screens.closeWaitWindow();
}

}  // namespace qv
