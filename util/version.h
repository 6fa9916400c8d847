// The version every program of the package reports, and the --help and
// --version answers they share.
#pragma once

#include <cstdio>
#include <cstring>

namespace qv {

// The build gives the project's version (CMakeLists.txt).
#ifndef QV_VERSION
#define QV_VERSION "unknown"
#endif
inline constexpr const char* kPackageVersion = QV_VERSION;

// When the first argument is --help (or -h) or --version: prints the usage
// text or "NAME VERSION" to standard output and returns true, and the
// program then ends with exit code 0.  Any other arguments: false.
inline bool AnswerHelpOrVersion(int argc, char** argv, const char* name, const char* usage) {
  if (argc < 2) return false;
  if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    std::fputs(usage, stdout);
    return true;
  }
  if (std::strcmp(argv[1], "--version") == 0) {
    std::printf("%s %s\n", name, kPackageVersion);
    return true;
  }
  return false;
}

}  // namespace qv
