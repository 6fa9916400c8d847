// The main loop: the application's menu bar over the stacked contact
// screens, the keys that act at once, the screen commands, the status items
// and the quit question.
#pragma once

#include "menu/menu_set.h"
#include "screen/window_file.h"

namespace qv {

// The screen state the commands share (navigation, record operations and
// trace-back read and set it).  Screen k (1..7) shows window k of the
// screen window file, stacked: when screen k is shown windows 1..k are,
// those above are hidden.  Screen 8 (the categories) has no window and is
// never shown.
extern int CurrentScreen;
extern int TopScreenWindow;
extern int LastCommand;
extern bool ScreenPainting;

// True once the quit question was answered "Y" (the loop then ends); for
// tests that drive the loop key by key.
bool QuitRequested();

inline constexpr const char* kMenuFileName = "CCUA.MEN";
inline constexpr const char* kScreenWindowFileName = "LS.ZVW";
inline constexpr const char* kHelpWindowFileName = "LS.ZVH";
inline constexpr const char* kQuitQuestion = "Quit Database {Y/N} ?";
inline constexpr const char* kProtectedText =
    "All Items Are Protected - You MUST Log On, (Alt-L), OR Quit, (Alt-X)";

MenuSet& ApplicationMenus();
WindowSet& ScreenWindows();
WindowSet& HelpWindows();

// Runs until the quit question is answered "Y".
void MainLoop();
// A screen command: a menu item's parameter or a key of the main loop.
void RunScreenCommand(int command);
// direction '+', '-' or ' ': switches CurrentScreen and repaints.
void ShowScreen(char direction);
// Writes the current records onto screen after a change of file.
void PaintScreen(int file, int screen);
// The date and the data location into the main window.
void ShowStatusItems();

// What PaintScreen shows: the fields of a file on a screen, and the rows of
// a list screen.  The contact screens install the first, the list of
// records the second; without them a screen shows its background only.
// Each setter returns the hook it replaces.
using ShowScreenFieldsFunction = void (*)(int file, int screen, int rowOffset);
using ShowListRowsFunction = void (*)(int file);
ShowScreenFieldsFunction SetShowScreenFieldsHook(ShowScreenFieldsFunction hook);
ShowListRowsFunction SetShowListRowsHook(ShowListRowsFunction hook);
// Run the installed hooks; nothing happens without them.
bool ShowScreenFieldsInstalled();
void RunShowScreenFields(int file, int screen, int rowOffset);
void RunShowListRows(int file);

// One step of the main loop: reacts to key as the loop does.  Exposed so
// that tests can drive the loop key by key.
void HandleMainKey(uint8_t key);
// The quit question; true when answered "Y" (not left with Esc).
bool AskQuit();
// Writes the screen-saver delay back to the settings store when it changed
// (at the end of the loop, and when the program ends on a signal); a store
// that cannot be written is named on standard error as the program ends.
void SaveChangedSettings();

}  // namespace qv
