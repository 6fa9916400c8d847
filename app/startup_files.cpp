#include "app/startup_files.h"

#include <cstring>

#include "app/application_files.h"
#include "app/program_paths.h"
#include "console/console.h"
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

}  // namespace

StartupScreens ConsoleStartupScreens() {
  return {ConsoleNotice, ConsoleOpenWaitWindow, ConsoleCloseWaitWindow};
}

void SetStartupScreens(const StartupScreens& replacement) { screens = replacement; }

bool CheckDataPathWithNotice() {
  if (CheckDataPath()) return true;
  ErrorNotice(kErrorTitle, kInvalidPathText, kAbortNoticeSeconds);
  return false;
}

bool OpenAllFilesWithNotice() {
  bool open = false;
  if (screens.openWaitWindow(kInitializingText)) {
    open = OpenAllFiles();
    screens.closeWaitWindow();
  }
  if (!open) ErrorNotice(kFilesWarningTitle, kFilesWarningText, kFilesWarningSeconds);
  return open;
}

void CloseAllFilesWithNotice() {
  const bool windowOpen = screens.openWaitWindow(kClosingText);
  CloseAllFiles();
  if (windowOpen) screens.closeWaitWindow();
}

}  // namespace qv
