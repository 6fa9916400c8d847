// Files that the user alone controls: a password, and a configuration that
// names a command to run.  Read only when nobody else could have read (or
// planted) what they hold.
#pragma once

#include <cstddef>
#include <string>

namespace qv::platform {

enum class FileGuard {
  Secret,       // owned by the user; neither its group nor others may read it
  Instructions  // owned by the user (or root); neither its group nor others may write it
};

// Reads the whole file at `path` (at most maxBytes) into `bytes`.  Refused,
// with a line saying why and what to do, when the file breaks its guard, is
// not a regular file or is larger; and when `path` is a symbolic link that
// another user owns (they could point it anywhere).  A link the user owns is
// followed, and what it leads to must keep the guard.
bool ReadGuardedFile(const std::string& path, FileGuard guard, std::size_t maxBytes,
                     std::string& bytes, std::string& reason);

}  // namespace qv::platform
