// The program started headless on a data directory, as its command line
// would start it: the compiled read-only files on the search path, a
// settings folder of its own, the directory as its one argument, the
// virtual clock at the given moment, and every module started.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/program.h"
#include "platform/clock.h"
#include "platform/process.h"

namespace qv::testing {

inline void StartProgramOn(const std::filesystem::path& directory, int year, int month, int day,
                           int hour, int minute) {
  setenv("ZVPATH", QV_BUILD_DIR, 1);
  std::filesystem::create_directories(directory / "config");
  setenv("XDG_CONFIG_HOME", (directory / "config").c_str(), 1);
  std::filesystem::current_path(directory);
  // The arguments are kept for the run, as a real command line is.
  static std::string data;
  data = directory.string();
  static char program[] = "quorvantel";
  static char* argv[] = {program, data.data()};
  platform::SetArguments(2, argv);
  platform::UseVirtualClock(year, month, day, hour, minute, 0);
  StartAllModules();
  UseWindowStartupScreens();
}

}  // namespace qv::testing
