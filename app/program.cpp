#include "app/program.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "records/application_files.h"
#include "app/contact_screens.h"
#include "app/global_block.h"
#include "app/list_lines.h"
#include "app/main_loop.h"
#include "app/memos.h"
#include "records/program_paths.h"
#include "app/record_start.h"
#include "app/startup_files.h"
#include "engine/data_file.h"
#include "engine/directory_lock.h"
#include "engine/fatal_screen.h"
#include "engine/io_error.h"
#include "util/dates.h"
#include "entry/field_editor.h"
#include "entry/timed_notice.h"
#include "lists/record_list.h"
#include "platform/process.h"
#include "screen/choose_box.h"
#include "console/console.h"
#include "console/keyboard.h"
#include "console/video.h"
#include "screen/window.h"
#include "services/screen_saver.h"
#include "services/services_init.h"
#include "services/settings_block.h"
#include "util/memory.h"
#include "util/sound.h"
#include "util/utilities.h"

namespace qv {
namespace {

// What the run holds: the "please wait" window while one is open, and
// whether the files were opened whole (only then does a signal close them).
struct Run {
  Window* waitWindow = nullptr;
  bool filesInUse = false;
};
Run run;

void WindowNotice(const char* title, const char* text, int seconds) {
  ShowTimedNotice(title, text, seconds);
}

// The one-line "please wait" window on row 12, centred.
bool OpenWaitWindow(const char* text) {
  const int width = static_cast<int>(std::strlen(text));
  if (!OpenWindow(0, (80 - width) / 2, kWaitWindowRow, width, 1, kWaitWindowAttribute,
                  kWaitWindowAttribute, kWaitWindowShadow, kSingleFrame.c_str(), kTitleTopCentred,
                  ""))
    return false;
  run.waitWindow = TopWindow();
  WriteText(text, 0, 1, 1, run.waitWindow);
  ShowWindow(Visibility::Shown, run.waitWindow);
  return true;
}

void CloseWaitWindow() { CloseWindow(run.waitWindow); }

// A start-up box: the wait window's colours and frame, as high as its
// lines, centred on row 12.  Its inside holds the lines with a blank on
// either side; the frame goes round it.
uint8_t WindowBox(const char* title, const std::vector<std::string>& lines, int seconds) {
  std::size_t widest = std::strlen(title) + 2;
  for (const std::string& line : lines) widest = std::max(widest, line.size());
  const int width = static_cast<int>(widest) + 2;
  const int height = static_cast<int>(lines.size());
  if (!OpenWindow(0, (80 - width) / 2 + 1, kWaitWindowRow - height / 2, width, height,
                  kWaitWindowAttribute, kWaitWindowAttribute, kWaitWindowShadow,
                  kSingleFrame.c_str(), kTitleTopCentred, title))
    return ConsoleStartupScreens().box(title, lines, seconds);
  Window* box = TopWindow();
  for (std::size_t i = 0; i < lines.size(); ++i)
    WriteText(AsPlainCodedText(lines[i]).c_str(), 0, 2, static_cast<int>(i) + 1, box);
  ShowWindow(Visibility::Shown, box);
  const uint8_t key = seconds > 0 ? WaitForKey(seconds) : ReadKey();
  CloseWindow(box);
  return key;
}

void ClearScreen() {
  ConsoleTextAttribute(0x07);
  ConsoleClearScreen();
}

// A signal (the terminal gone, a polite kill) ends the run as the quit
// does: the changed settings saved and every file closed, so that the
// status records on disk are current.
// Only files that opened whole are closed: a signal during the opening
// (while its fatal screen waits) must not write back a status record that
// was never read.
void CloseOnTermination() {
  SaveChangedSettings();
  if (run.filesInUse && AllFilesOpen()) CloseAllFiles();
}

}  // namespace

void UseWindowStartupScreens() {
  SetStartupScreens(StartupScreens{WindowNotice, OpenWaitWindow, CloseWaitWindow, WindowBox});
}

void StartAllModules() {
  ExtendHandles();
  VideoInit();
  DatesInit();
  UtilitiesInit();
  // The editor's exit keys (Ctrl-Enter, Tab, Shift-Tab) and the prompt's
  // edit field come with the strings step.
  FieldEditorInit();
  GlobalBlockInit();
  ProgramPathInit();
  FileSearchPathInit();
  KeyboardInit();
  BreakAndErrorInit();
  WindowsInit();
  ServicesInit();
  ChooseInit();
  InitEngine();
  SetFatalErrorHandler(ShowFatalErrorScreen);
  RecordListInit();
  ContactScreensInit();
  MemosInit();
}

SessionEnd RunSession() {
  if (!CheckDataPathWithNotice()) return SessionEnd::PathRefused;
  // Nothing is written before the user has agreed to a new database, the
  // directory is taken for this run and the journal is recovered (a new
  // directory gets its categories list while the files are opened).
  if (!AgreeOnNewDatabase()) return SessionEnd::Declined;
  if (!LockDataDirectoryWithNotice()) return SessionEnd::InUse;
  if (!RecoverJournalWithNotice()) return SessionEnd::JournalRefused;
  if (!OpenAllFilesWithNotice()) return SessionEnd::FilesNotOpened;
  ReportNewDatabase();
  SetFatalErrorHook(CloseAllFiles);
  run.filesInUse = true;
  LoadSettingsBlock();
  PrepareRecordState();
  MainLoop();
  CloseAllFilesWithNotice();
  run.filesInUse = false;
  UnlockDataDirectory();
  return SessionEnd::Quit;
}

void RunProgram() {
  StartAllModules();
  Engine().MultiUserMode = false;
  RegisterListRoutines();
  UseWindowStartupScreens();
  platform::SetTerminationHandler(CloseOnTermination);
  ClearScreen();
  RunSession();
  ClearScreen();
  platform::ExitProgram(0);  // 1 when a failure was noted on the way
}

}  // namespace qv
