// The real display backend: a terminal through ncursesw, with its own
// decoding of the terminal's key sequences.
#pragma once

#include <memory>

#include "platform/display.h"

namespace qv::platform {

// nullptr when there is no terminal to run on (standard input or output is
// not a terminal, or the terminal cannot be started).
std::unique_ptr<DisplayBackend> MakeTerminalBackend();

}  // namespace qv::platform
