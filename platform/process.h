// The process: arguments, environment, its own path, exit actions, signals.
#pragma once

#include <string>
#include <vector>

namespace qv::platform {

void SetArguments(int argc, char** argv);
const std::vector<std::string>& Arguments();          // program name first
std::string GetEnvironment(const std::string& name);  // "" when unset
// The program's own executable path (/proc/self/exe).
std::string ProgramPath();

// Exit actions run in reverse order of registration by ExitProgram and at a
// normal return from main (ExitProgram is what main returns through).
using ExitAction = void (*)();
void RegisterExitAction(ExitAction action);
// Runs the exit actions, restores the terminal, prints the final messages
// and the noted lines on standard error, and exits.  A code of 0 becomes 1
// when a failure was noted.
[[noreturn]] void ExitProgram(int code);
void RunExitActions();

// Why the run failed, in words a user can act on ("cannot create
// /x/LS2.DAT: No space left on device").  The exit status becomes 1, and
// once the terminal is restored the first cause noted is printed as
// "<program>: <cause>" on standard error when PrintNotesAtExit named the
// program (tools with messages of their own leave it off).  Later causes are
// consequences of the first and are dropped.  A warning is printed the same
// way and leaves the exit status alone.  Both are UTF-8 text.
void PrintNotesAtExit(const std::string& programName);
void NoteFailure(const std::string& cause);
void NoteWarning(const std::string& text);
bool FailureNoted();
const std::string& NotedFailure();

// SIGHUP and SIGTERM (and the other signals whose default is to end the
// program: SIGUSR1, SIGUSR2, SIGALRM, ...) only set a flag; the key polls
// and delays look at it and call the termination handler (the application's
// closing path), then the program exits: 0 after SIGHUP, SIGTERM or a lost
// terminal, 1 with the signal named after any other.  SIGWINCH sets the
// resize flag for the display.  SIGINT and SIGQUIT are ignored: Ctrl-C and
// Ctrl-Break are ordinary keys.
void InstallSignalHandlers();
using TerminationHandler = void (*)();
void SetTerminationHandler(TerminationHandler handler);
// A signal or a lost terminal asked the program to end: no key will come any
// more, and every key wait returns at once.
bool TerminationRequested();
// The termination handler is running: the program is on its way out, and
// what fails now is not reported again.
bool TerminationInProgress();
// Runs the termination handler if a signal asked for it, then exits.
void CheckTermination();
bool TakeResizeRequest();
void RequestResize();       // as if SIGWINCH had arrived: redraw everything
void RequestTermination();  // as if SIGTERM had arrived (tests, lost terminal, Esc on the size
                            // message)

// Called from a signal handler when the program must stop or is about to
// die without its exit path (SIGTSTP, crashes); must be async-signal-safe.
// `leaving` true: give the terminal back to the shell; false: take it again
// (after SIGCONT).  The terminal backend installs it.
using TerminalHandOver = void (*)(bool leaving);
void SetTerminalHandOver(TerminalHandOver handOver);
// Crashes (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) give the terminal back
// before the process dies by the signal, and SIGTSTP gives it back while
// stopped.  Installed by the terminal backend only: tests and sanitizers
// keep their own handling.
void InstallTerminalSignalHandlers();
// Ctrl-Z from the keyboard: stops the program as SIGTSTP from the shell
// does (the terminal handed back meanwhile, redrawn on SIGCONT).  Under no
// shell's job control (an orphaned process group) nothing happens.
void SuspendAsJobControl();

}  // namespace qv::platform
