/*
 * Wraps the low-level terminfo calls, which share the global cur_term: load a description, query
 * it, then release it.
 */
#include "platform/terminfo.h"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
#include <term.h>

namespace qv::platform {

TerminalLookup LoadTerminalDescription(const char* type, int fd) {
  int found = 0;
  if (setupterm(type, fd, &found) == OK) return TerminalLookup::Found;
  // setupterm sets found to 0 for an unknown type and to -1 when no database can be read.
  return found == 0 ? TerminalLookup::UnknownType : TerminalLookup::NoDatabase;
}

std::string TerminfoString(const char* name) {
  const char* value = tigetstr(name);
  // tigetstr returns -1 for a name that is not a string capability, null for an absent one.
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return "";
  return value;
}

void ReleaseTerminalDescription() {
  if (cur_term != nullptr) del_curterm(cur_term);
  cur_term = nullptr;
}

}  // namespace qv::platform
