// The fatal error screen, as the program shows it: the program installs
// ShowFatalErrorScreen as the engine's fatal error handler (engine/io_error.h).
//
//   row 1  Database I/O Fatal Error generated at  <number>
//   row 2  <error text>
//   row 3  Press Any Key to Continue
//
// written over whatever the screen shows, without a window.  When the
// failing change is saved in the journal, row 4 says that the next start
// completes it; when the error is damage to a file, the next row names the
// repair (qvdb repair DIR).  After a key (none is awaited once the input is gone) the
// program ends with exit code 1, the cause on standard error.
#pragma once

#include "engine/io_error.h"

namespace qv {

[[noreturn]] void ShowFatalErrorScreen(const FatalError& error);

// Row 4 when the change is saved, and what follows the cause on standard
// error then.
inline constexpr const char* kChangeSavedText =
    "The change is saved and will be completed at the next start.";
inline constexpr const char* kChangeSavedCause =
    "the change is saved and will be completed at the next start";

}  // namespace qv
