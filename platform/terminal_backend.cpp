// Placeholder until the ncurses backend lands: no terminal, so the program
// runs headless.
#include "platform/terminal_backend.h"

namespace qv::platform {

std::unique_ptr<DisplayBackend> MakeTerminalBackend() { return nullptr; }

}  // namespace qv::platform
