// The main loop: the application's menu bar over the stacked contact
// screens (app/screen_state.h), the keys that act at once, the status items
// and the quit question.  The commands the keys and menu items run are
// app/screen_commands.h.
#pragma once

#include <cstdint>

namespace qv {

// True once the quit question was answered "Y" (the loop then ends); for
// tests that drive the loop key by key.
bool QuitRequested();

inline constexpr const char* kMenuFileName = "CCUA.MEN";
inline constexpr const char* kScreenWindowFileName = "LS.ZVW";
inline constexpr const char* kHelpWindowFileName = "LS.ZVH";
inline constexpr const char* kQuitQuestion = "Quit Database {Y/N} ?";
inline constexpr const char* kProtectedText =
    "All Items Are Protected - You MUST Log On, (Alt-L), OR Quit, (Alt-X)";

// Runs until the quit question is answered "Y".
void MainLoop();
// The date and the data location into the main window.
void ShowStatusItems();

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
