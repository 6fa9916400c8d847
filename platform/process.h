// The process: arguments, environment, its own path, exit actions, signals.
#pragma once

#include <string>
#include <vector>

namespace qv::platform {

void SetArguments(int argc, char** argv);
const std::vector<std::string>& Arguments();  // program name first
std::string GetEnvironment(const std::string& name);  // "" when unset
// The program's own executable path (/proc/self/exe).
std::string ProgramPath();

// Exit actions run in reverse order of registration by ExitProgram and at a
// normal return from main (ExitProgram is what main returns through).
using ExitAction = void (*)();
void RegisterExitAction(ExitAction action);
[[noreturn]] void ExitProgram(int code);
void RunExitActions();

// SIGHUP and SIGTERM only set a flag; the key polls and delays look at it and
// call the termination handler (the application's close-all-files path),
// which must end the program.  SIGWINCH sets the resize flag for the display.
// SIGINT and SIGQUIT are ignored: Ctrl-C and Ctrl-Break are ordinary keys.
void InstallSignalHandlers();
using TerminationHandler = void (*)();
void SetTerminationHandler(TerminationHandler handler);
bool TerminationRequested();
// Runs the termination handler if a signal asked for it; without a handler
// restores the terminal and exits 0.
void CheckTermination();
bool TakeResizeRequest();
void RequestTermination();  // as if SIGTERM had arrived (tests, lost terminal)

}  // namespace qv::platform
