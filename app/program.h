// The whole run: module start-ups in their fixed order, the data path, the
// application files inside their wait windows, the main loop, and closing.
#pragma once

namespace qv {

// Runs the program to its end: exit code 0 after a quit or a clean close on
// SIGHUP or SIGTERM, 1 with the cause on standard error after any failure.
[[noreturn]] void RunProgram();

enum class SessionEnd { Quit, PathRefused, Declined, InUse, JournalRefused, FilesNotOpened };
// The run from the data path to the quit, after the module start-ups: the
// path checked, a new database agreed on (Declined: the user said no), the
// directory taken for this run (InUse: another program holds it), the
// journal recovered, the files opened (a new directory given the shipped
// categories), the main loop, the files closed.  Each
// refusal has shown its notice.  RunProgram's body; tests call it to run
// the whole program without its exit.
SessionEnd RunSession();

// The start-ups of every module, in the order the program depends on.
void StartAllModules();

// Boxes of the start-up steps drawn in real windows (the default draws on
// the text console, for before the window manager is up).
void UseWindowStartupScreens();

}  // namespace qv
