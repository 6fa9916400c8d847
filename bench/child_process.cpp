/*
 * Forks a child that works in its own directory and sends one fixed-size Report back through a
 * pipe. The parent reads the report, reaps the child for its memory figure, removes the directory
 * and only then judges the result. An exception in the child arrives as error text; a child that
 * dies early shows up as a short read.
 */
#include "bench/child_process.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <type_traits>

namespace qv::bench {
namespace {

// What the child writes into the pipe: plain bytes, one write.
struct Report {
  bool ok;
  char error[512];
  PhaseTimes times;
  long long bytesOnDisk;
};
static_assert(std::is_trivially_copyable_v<Report>);

[[noreturn]] void ChildMain(int pipeOut, const std::string& directory,
                            const std::function<long long(PhaseTimes&)>& run) {
  // Zeroed, so ok stays false and the error text stays terminated unless run returns normally.
  Report report{};
  try {
    std::filesystem::create_directory(directory);
    std::filesystem::current_path(directory);
    report.bytesOnDisk = run(report.times);
    report.ok = true;
  } catch (const std::exception& failure) {
    std::snprintf(report.error, sizeof report.error, "%s", failure.what());
  }
  bool sent = write(pipeOut, &report, sizeof report) == static_cast<ssize_t>(sizeof report);
  // Leaves without exit handlers or static destructors, which belong to the parent's copy of the
  // process.
  _exit(sent ? 0 : 1);
}

}  // namespace

SideResult RunInChild(const std::string& directory,
                      const std::function<long long(PhaseTimes&)>& run) {
  SideResult result;
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) {
    result.error = "pipe failed";
    return result;
  }
  std::fflush(nullptr);  // nothing buffered may be written twice
  pid_t child = fork();
  if (child == 0) {
    close(pipeEnds[0]);
    ChildMain(pipeEnds[1], directory, run);
  }
  // With the parent's write end closed, the read below returns 0 if the child dies without
  // writing; left open, it would wait for ever.
  close(pipeEnds[1]);
  if (child < 0) {
    close(pipeEnds[0]);
    result.error = "fork failed";
    return result;
  }
  // The report fits in a pipe's buffer, so the child's single write never
  // waits for this read.
  Report report{};
  ssize_t got = read(pipeEnds[0], &report, sizeof report);
  close(pipeEnds[0]);
  int status = 0;
  struct rusage usage {};
  // Reports the usage of this child alone, whereas RUSAGE_CHILDREN would give the largest of all
  // children reaped so far.
  wait4(child, &status, 0, &usage);
  result.peakMemoryKiB = usage.ru_maxrss;
  std::error_code ignored;
  std::filesystem::remove_all(directory, ignored);
  if (got != static_cast<ssize_t>(sizeof report)) {
    result.error =
        WIFEXITED(status)
            ? "the child ended without a report, exit code " + std::to_string(WEXITSTATUS(status))
            : "the child was ended by signal " + std::to_string(WTERMSIG(status));
    return result;
  }
  result.ok = report.ok;
  result.error = report.error;
  result.times = report.times;
  result.bytesOnDisk = report.bytesOnDisk;
  return result;
}

}  // namespace qv::bench
