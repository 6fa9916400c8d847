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

// What a start on `data` finds around it, before any module starts: the
// read-only files on the search path, `settings` as the settings folder,
// `workingDirectory` current, `data` the one argument, the virtual clock.
inline void PrepareCommandLine(const std::filesystem::path& data,
                               const std::filesystem::path& settings,
                               const std::filesystem::path& workingDirectory, int year, int month,
                               int day, int hour, int minute) {
  setenv("ZVPATH", QV_BUILD_DIR, 1);
  std::filesystem::create_directories(settings);
  setenv("XDG_CONFIG_HOME", settings.c_str(), 1);
  std::filesystem::current_path(workingDirectory);
  // The arguments are kept for the run, as a real command line is.
  static std::string argument;
  argument = data.string();
  static char program[] = "quorvantel";
  static char* argv[] = {program, nullptr};
  argv[1] = argument.data();
  platform::SetArguments(2, argv);
  platform::UseVirtualClock(year, month, day, hour, minute, 0);
}

inline void StartProgramOn(const std::filesystem::path& directory, int year, int month, int day,
                           int hour, int minute) {
  PrepareCommandLine(directory, directory / "config", directory, year, month, day, hour, minute);
  StartAllModules();
  UseWindowStartupScreens();
}

}  // namespace qv::testing
