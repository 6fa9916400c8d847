// The file system as the path utilities see it: POSIX paths, "/" separator,
// case-sensitive names.
#pragma once

#include <string>

namespace qv::platform {

enum class PathKind { Missing, File, Directory };

std::string CurrentDirectory();           // absolute, no trailing "/" except "/"
bool ChangeDirectory(const std::string& path);
PathKind KindOf(const std::string& path);
bool IsWritableDirectory(const std::string& path);
bool MakeDirectories(const std::string& path);  // like mkdir -p

}  // namespace qv::platform
