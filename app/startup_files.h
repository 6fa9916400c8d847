// The start-up steps around the data path and the application files, with
// the notices and "please wait" windows they show.  The boxes are reached
// through StartupScreens so that the steps run headless in tests; the
// defaults write on the text console, which is all there is before the
// window manager is up.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

inline constexpr const char* kErrorTitle = "ERROR";
inline constexpr const char* kInvalidPathText =
    "*** You have supplied an invalid path - Program Aborted ***";
inline constexpr int kAbortNoticeSeconds = 4;
inline constexpr const char* kRecoveredTitle = "RECOVERED";
inline constexpr int kRecoveredNoticeSeconds = 3;
inline constexpr const char* kFilesWarningTitle = "WARNING: Can't Open/Create All Files";
// The warning's text where no cause could be found; otherwise the notice
// names the cause.
inline constexpr const char* kFilesWarningText =
    "* Either: Disk is full, Files are missing, or Increase `FILES=' *";
inline constexpr int kFilesWarningSeconds = 5;
inline constexpr const char* kNewDatabaseTitle = "NEW DATABASE";
inline constexpr int kNewDatabaseNoticeSeconds = 3;
inline constexpr const char* kInitializingText = "*** Initializing, Please Wait ... ***";
inline constexpr const char* kClosingText = "*** Closing Files - Please Wait ***";
// The one-line wait window: row 12, centred, attribute 1Fh, shadow 8.
inline constexpr int kWaitWindowRow = 12;
inline constexpr unsigned char kWaitWindowAttribute = 0x1F;
inline constexpr int kWaitWindowShadow = 8;

struct StartupScreens {
  // A notice with a title that stays for the given seconds (or until a key).
  void (*timedNotice)(const char* title, const char* text, int seconds);
  // Opens and shows the one-line wait window with text; false when it cannot.
  bool (*openWaitWindow)(const char* text);
  void (*closeWaitWindow)();
  // Lines in a box under a title until a key comes (seconds 0) or for the
  // given seconds; the key that ended it, 0 when none came.
  uint8_t (*box)(const char* title, const std::vector<std::string>& lines, int seconds);
};
void SetStartupScreens(const StartupScreens& screens);
// Console stand-ins for the three boxes.
StartupScreens ConsoleStartupScreens();

// CheckDataPath; on failure the error beep and the invalid-path notice.
bool CheckDataPathWithNotice();
// Before anything is written in the data path: a directory that holds no
// database becomes one only with the user knowing.  Started without a
// directory argument, the program asks first, naming the directory; false
// when the answer is N or Esc (nothing is then made there).  With an
// argument the start goes on and ReportNewDatabase says afterwards where
// the database was made.
bool AgreeOnNewDatabase();
// Once every file is open: after AgreeOnNewDatabase let a new database be
// made on a directory argument, a notice names where it is.
void ReportNewDatabase();
// Before anything is written in the data directory: takes it for this run
// (engine/directory_lock.h).  When another program holds it, or it cannot
// be written at all, the error beep and a notice saying so (the whole
// message also goes to standard error); returns false.
bool LockDataDirectoryWithNotice();
// Before any data file is opened: completes or drops what the data
// directory's transaction journal holds (engine/transaction.h).  After a
// recovery a one-line notice says what was done; a journal that cannot be
// applied stops the start with the error beep and its message, every file
// left as it was (returns false).
bool RecoverJournalWithNotice();
// OpenAllFiles inside the "Initializing" window; when the window cannot be
// opened nothing is opened.  When not every file is open: the error beep and
// the files warning.  Returns AllFilesOpen.
bool OpenAllFilesWithNotice();
// CloseAllFiles inside the "Closing Files" window.
void CloseAllFilesWithNotice();

}  // namespace qv
