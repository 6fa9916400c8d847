// qvgen's time to fill a data directory, beside the time to write the same
// bytes: for each size, qvgen makes the contacts in a fresh directory (a
// process of its own, timed from its start to its exit, its peak memory its
// ru_maxrss), and the same files are then written again, byte for byte,
// into another fresh directory by this program (one write per file, no
// sync, as qvgen does not sync either).  The first run of each size is
// checked with qvdb: every data file and every index must pass.
//
//   qvgen_speed [runs]        (default 5; the median is shown)
//
// The programs are found beside this one.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "records/application_files.h"
#include "records/field_tables.h"
#include "records/keys.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

struct Run {
  double seconds = 0;
  long peakKiB = 0;
  bool ok = false;
};

// Runs the command with its output thrown away.
Run Timed(const std::vector<std::string>& command) {
  Run run;
  std::fflush(nullptr);  // nothing buffered is written twice by the child
  const Clock::time_point started = Clock::now();
  const pid_t pid = fork();
  if (pid < 0) return run;
  if (pid == 0) {
    std::freopen("/dev/null", "w", stdout);
    std::vector<char*> arguments;
    for (const std::string& part : command) arguments.push_back(const_cast<char*>(part.c_str()));
    arguments.push_back(nullptr);
    execv(arguments[0], arguments.data());
    _exit(127);
  }
  int status = 0;
  struct rusage usage = {};
  wait4(pid, &status, 0, &usage);
  run.seconds = std::chrono::duration<double>(Clock::now() - started).count();
  run.peakKiB = usage.ru_maxrss;
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

std::map<std::string, std::string> ReadAll(const fs::path& directory) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(directory)) {
    std::ifstream in(entry.path(), std::ios::binary);
    files[entry.path().filename().string()].assign(std::istreambuf_iterator<char>(in), {});
  }
  return files;
}

double WriteAll(const std::map<std::string, std::string>& files, const fs::path& directory) {
  fs::create_directories(directory);
  const Clock::time_point started = Clock::now();
  for (const auto& [name, bytes] : files) {
    std::FILE* out = std::fopen((directory / name).c_str(), "wb");
    if (out == nullptr) return -1;
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
  }
  return std::chrono::duration<double>(Clock::now() - started).count();
}

// Every data file and index of the directory checked by qvdb, with the
// record and key lengths the program gives them.
bool CheckedByQvdb(const std::string& build, const fs::path& directory) {
  std::vector<std::string> commands;
  for (int number = 1; number <= qv::kApplicationFileCount; ++number) {
    const qv::FileId id = qv::FileIdOf(number);
    const std::string data = (directory / qv::ApplicationFileOf(id).dataFileName).string();
    commands.push_back("check '" + data + "' " + std::to_string(qv::RecordLengthOf(id)));
    for (int key = 1; key <= qv::kMaxKeysPerFile; ++key) {
      const qv::KeyDefinition& index = qv::KeyDefinitionOf(id, key);
      if (index.length == 0) continue;
      commands.push_back("check-index '" + (directory / index.fileName).string() + "' " +
                         std::to_string(index.length) + (index.duplicates ? " dup" : " nodup"));
    }
  }
  std::fflush(nullptr);
  for (const std::string& command : commands)
    if (std::system((build + "/qvdb " + command + " >/dev/null").c_str()) != 0) {
      std::fprintf(stderr, "qvdb finds a fault: qvdb %s\n", command.c_str());
      return false;
    }
  return true;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const std::string build = fs::canonical("/proc/self/exe").parent_path().string();
  const std::string generator = build + "/qvgen";
  const fs::path scratch = fs::temp_directory_path() / ("qvgen-speed-" + std::to_string(getpid()));
  std::printf("qvgen against writing the same bytes, median of %d runs\n\n", runs);
  std::printf("| contacts | qvgen s | peak MiB | MB written | same bytes written s | ratio |\n");
  std::printf("|---|---|---|---|---|---|\n");
  for (const long contacts : {10000L, 100000L}) {
    std::vector<double> generated, copied;
    long peakKiB = 0;
    double megabytes = 0;
    for (int run = 0; run < runs; ++run) {
      fs::remove_all(scratch);
      const fs::path made = scratch / "made";
      const Run timed = Timed({generator, made.string(), std::to_string(contacts), "1"});
      if (!timed.ok) {
        std::fprintf(stderr, "qvgen failed on %ld contacts\n", contacts);
        return 1;
      }
      if (run == 0 && !CheckedByQvdb(build, made)) return 1;
      generated.push_back(timed.seconds);
      peakKiB = std::max(peakKiB, timed.peakKiB);
      const std::map<std::string, std::string> files = ReadAll(made);
      megabytes = 0;
      for (const auto& [name, bytes] : files) megabytes += static_cast<double>(bytes.size()) / 1e6;
      copied.push_back(WriteAll(files, scratch / "copy"));
    }
    const double ours = Median(generated), bytes = Median(copied);
    std::printf("| %ld | %.3f | %.0f | %.0f | %.3f | %.1f |\n", contacts, ours,
                static_cast<double>(peakKiB) / 1024.0, megabytes, bytes, ours / bytes);
  }
  fs::remove_all(scratch);
  return 0;
}
