// What the benchmarks that run the program's own code share: a measurement
// in a child process of its own (so that its peak memory is one program
// run's) and the program's start on the headless display.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "app/list_lines.h"
#include "app/main_loop.h"
#include "app/program.h"
#include "app/record_start.h"
#include "app/record_state.h"
#include "app/screen_state.h"
#include "platform/display.h"
#include "records/application_files.h"
#include "records/program_paths.h"
#include "screen/window.h"
#include "screen/window_file.h"

namespace qv::bench {

// Runs `measure` in a child; false when it failed.  Figures is a plain
// struct, sent back through a pipe as it lies in memory; `peakKiB`, when
// given, takes the child's peak memory.
template <typename Figures>
bool MeasureInChild(const std::function<Figures()>& measure, Figures& figures,
                    long* peakKiB = nullptr) {
  int ends[2];
  if (pipe(ends) != 0) return false;
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    close(ends[0]);
    const Figures measured = measure();
    const bool sent =
        write(ends[1], &measured, sizeof measured) == static_cast<ssize_t>(sizeof measured);
    _exit(sent ? 0 : 1);
  }
  close(ends[1]);
  const ssize_t got = read(ends[0], &figures, sizeof figures);
  close(ends[0]);
  int status = 0;
  struct rusage usage {};
  wait4(child, &status, 0, &usage);
  if (peakKiB != nullptr) *peakKiB = usage.ru_maxrss;
  return got == static_cast<ssize_t>(sizeof figures) && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// The folder of the program's resource files (the bench's own, beside the
// programs of the build).
inline std::string programDirectory;

// What the program does before its first key, on the headless display: the
// modules started, the files of `data` opened (a failure ends the child,
// named after `bench`), the record state prepared and screen 1 painted.
inline void StartHeadlessProgram(const std::string& data, const char* bench) {
  platform::StartHeadlessDisplay(25, true);
  setenv("ZVPATH", programDirectory.c_str(), 1);
  StartAllModules();
  SetDataPath(data);
  if (!OpenAllFiles()) {
    std::fprintf(stderr, "%s: cannot open the files in %s\n", bench, data.c_str());
    _exit(2);
  }
  RegisterListRoutines();
  PrepareRecordState();
  SetFileSearchPathHook([] { return programDirectory.c_str(); });
  ScreenWindows().path = kScreenWindowFileName;
  LoadWindowFile(ScreenWindows());
  CurrentScreen = TopScreenWindow = 1;
  ShowWindow(Visibility::Shown, ScreenWindow(1));
  PaintScreen(0, 1);
}

}  // namespace qv::bench
