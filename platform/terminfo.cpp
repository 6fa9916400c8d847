/*
 * Wraps ncurses' low-level terminfo calls around the one description they all share, cur_term.
 * LoadTerminalDescription must succeed before the lookups mean anything, and
 * ReleaseTerminalDescription ends their use. Text passes through WithoutPadding on its way out,
 * and absent or wrongly typed capabilities come back as "", false or -1.
 */
#include "platform/terminfo.h"

#include <cctype>

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
#include <term.h>

namespace qv::platform {

TerminalLookup LoadTerminalDescription(const char* type, int fd) {
  int found = 0;
  // Passing &found makes setupterm return its failure instead of printing a message and exiting;
  // it sets 0 for an unknown type and -1 for a missing database.
  if (setupterm(type, fd, &found) == OK) return TerminalLookup::Found;
  return found == 0 ? TerminalLookup::UnknownType : TerminalLookup::NoDatabase;
}

namespace {

// Drops the delays ("$<5>", "$<2*/>") that old terminals' descriptions ask
// for: they are for tputs to turn into waits, never bytes for the terminal.
std::string WithoutPadding(const char* value) {
  std::string out;
  for (const char* p = value; *p; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = p + 2;
      while (*end && (std::isdigit(static_cast<unsigned char>(*end)) || *end == '.' ||
                      *end == '*' || *end == '/'))
        ++end;
      // Without a closing '>' this is no delay, so the '$' is kept as ordinary text.
      if (*end == '>') {
        p = end;
        continue;
      }
    }
    out += *p;
  }
  return out;
}

}  // namespace

std::string TerminfoString(const char* name) {
  const char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return "";
  return WithoutPadding(value);
}

bool TerminfoFlag(const char* name) { return tigetflag(name) > 0; }

int TerminfoNumber(const char* name) {
  const int value = tigetnum(name);
  return value < 0 ? -1 : value;
}

std::string TerminfoWithParameters(const std::string& capability, int first, int second) {
  if (capability.empty()) return "";
  const char* value = tiparm(capability.c_str(), first, second);
  return value ? WithoutPadding(value) : "";
}

void ReleaseTerminalDescription() {
  if (cur_term != nullptr) del_curterm(cur_term);
  cur_term = nullptr;
}

}  // namespace qv::platform
