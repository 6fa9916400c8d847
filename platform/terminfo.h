// The terminal's description (terminfo), read before and beside ncurses.
// Kept apart because <term.h> defines macros named like ordinary words
// (columns, lines, buttons) that clash with everything else.
#pragma once

#include <string>

namespace qv::platform {

enum class TerminalLookup { Found, UnknownType, NoDatabase };

// Looks the type up; when found, loads it so that TerminfoString answers.
TerminalLookup LoadTerminalDescription(const char* type, int fd);
// A string capability ("cup", "smcup", "rmcup", "sgr0", "cnorm") of the
// loaded description, "" when the terminal lacks it.
std::string TerminfoString(const char* name);
// A flag capability ("am", "xenl", "msgr") and a number ("colors"; -1 when
// absent) of the loaded description.
bool TerminfoFlag(const char* name);
int TerminfoNumber(const char* name);
// A parameterized string capability with its parameters filled in.
std::string TerminfoWithParameters(const std::string& capability, int first, int second = 0);
// Lets the description go again (ncurses loads its own).
void ReleaseTerminalDescription();

}  // namespace qv::platform
