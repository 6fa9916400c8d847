// The real display backend: a terminal through ncursesw, with its own
// decoding of the terminal's key sequences.
#pragma once

#include <memory>
#include <string>

#include "platform/display.h"

namespace qv::platform {

// nullptr when there is no terminal to run on: standard input or output is
// not a terminal, TERM is unset or names an unknown type, the terminal cannot
// place the cursor, or it cannot be started.  whyNot then says which.
std::unique_ptr<DisplayBackend> MakeTerminalBackend(std::string* whyNot);

}  // namespace qv::platform
