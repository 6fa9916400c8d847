/*
 * Brings the run-time services up once, in a fixed order, and keeps the directory current at the
 * end of that start-up.
 */
#include "services/services_init.h"

#include "util/dates.h"
#include "platform/fs.h"
#include "screen/choose_box.h"
#include "console/console.h"
#include "console/keyboard.h"
#include "console/video.h"
#include "screen/window.h"
#include "services/help.h"
#include "services/screen_saver.h"
#include "services/setup_file.h"
#include "util/utilities.h"

namespace qv {
namespace {

// Built on first use, so a caller ahead of ServicesInit gets an empty string.
std::string& StartDirectory() {
  static std::string directory;
  return directory;
}

}  // namespace

void ServicesInit() {
  static bool started = false;
  if (started) return;
  started = true;
  BreakAndErrorInit();
  VideoInit();
  WindowsInit();
  KeyboardInit();
  UtilitiesInit();
  DatesInit();
  ConsoleClearScreen();
  ConsoleGotoXY(1, 10);
  SetSaverDelay(kSaverDefaultDelay);
  SetIdleHook(SaverIdle);
  // A bad line is written straight into video memory and waits for a key, so the video and
  // keyboard start-ups must come first.
  ReadSetupFile(kSetupFileName);
  SetChooseHelpHook(ChooseHelp);
  StartDirectory() = platform::CurrentDirectory();
}

const std::string& ServicesStartDirectory() { return StartDirectory(); }

}  // namespace qv
