// The contact screens as the record operations see them: which screen the
// commands act on, how far the screen windows are stacked, whether the
// operations repaint, the loaded menu and window sets, and the painting of
// a file's fields onto a screen.
//
// Screen k (1..7) shows window k of the screen window file, stacked: when
// screen k is shown windows 1..k are, those above are hidden.  Screen n is
// also application file n: screen 8 (the categories list) has no window and
// is never shown.
#pragma once

#include "menu/menu_set.h"
#include "records/application_files.h"
#include "screen/window.h"
#include "screen/window_file.h"

namespace qv {

// The screen (and application file) the commands act on, 1..8; 1 at start.
extern int CurrentScreen;
// The number of the highest screen window now shown; 1 at start.
extern int TopScreenWindow;
// The last screen command run (1..11), 0 at start.
extern int LastCommand;
// When false, record operations change records without repainting.
extern bool ScreenPainting;

// The file of CurrentScreen.
inline RecordFile& ScreenFile() { return FileOf(FileIdOf(CurrentScreen)); }
// The file shown on screen n (1..8).
inline RecordFile& FileOfScreen(int screen) { return FileOf(FileIdOf(screen)); }
// Screens 3, 4 and 7 show up to 14 records of their file, one per row.
inline constexpr int kListScreenRows = 14;

// The sets loaded by the main loop: the menus of "CCUA.MEN", the screen
// windows of "LS.ZVW" and the help windows of "LS.ZVH".
MenuSet& ApplicationMenus();
WindowSet& ScreenWindows();
WindowSet& HelpWindows();
// Window n of the screen set (1..7) or of the help set; null for any other
// number or while the set is not loaded.
Window* ScreenWindow(int screen);
Window* HelpWindow(int number);
// The current menu of the application menus shown with its bar highlighted,
// or its window hidden (while a screen command runs).
void ShowCurrentMenu();
void HideCurrentMenu();

// What a screen shows of the files: the contact screens write a file's
// fields on a screen (one row of a list screen at rowOffset), and the list
// rows of a list file fill its 14 rows.  The program installs both at
// start-up; without them a screen shows its background only.  Each
// installer returns the painter it replaces.
using ScreenFieldsPainter = void (*)(int file, int screen, int rowOffset);
using ListRowsPainter = void (*)(RecordFile& file);
ScreenFieldsPainter InstallScreenFieldsPainter(ScreenFieldsPainter showFields);
ListRowsPainter InstallListRowsPainter(ListRowsPainter showListRows);
bool ScreenFieldsPainterInstalled();
bool ListRowsPainterInstalled();
// Run the installed painters; nothing happens without them.
void PaintFields(RecordFile& file, int screen, int rowOffset);
void PaintRows(RecordFile& file);

// Writes the current records onto screen after a change of file (0: of
// every file), while ScreenPainting is on: screens 1, 2, 5 and 6 show
// files 1 to 7; a list screen shows the rows of its own file (when file is
// that file or below) among the others.
void PaintScreen(int file, int screen);
// PaintScreen (file, TopScreenWindow).
void PaintFile(const RecordFile& file);

}  // namespace qv
