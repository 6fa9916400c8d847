// browse: start-up, memory, a search by key prefix and a page of the list of
// records on qvgen address books of 1,000, 10,000 and 100,000 contacts.
//
//   browse [DIRECTORY] [COUNTS...]
//
// The address books are made once in DIRECTORY (default: a folder in the
// temporary directory, kept for the next run) with `qvgen DIR N 7`.  Each
// measurement runs in a child process of its own on the headless display,
// so that peak memory (the child's ru_maxrss) is that of one program run:
//
//   start-up    the modules started, the files opened, the record state
//               prepared (the first contact with every sub-file on its first
//               record) and screen 1 painted: what the program does before
//               it waits for the first key
//   search      a key prefix looked up in the last-name index as the search
//               does (seek, one entry ahead and back) and the one contact it
//               names made current with its sub-records (GoToRecord), for
//               1,000 prefixes of stored names; mean and slowest
//   list page   the list of records on the last-name key at 78 x 21: open and
//               fill, then one PgDn (ten single-record scrolls)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench/headless_program.h"
#include "records/application_files.h"
#include "records/keys.h"
#include "app/list_lines.h"
#include "app/main_loop.h"
#include "app/program.h"
#include "records/program_paths.h"
#include "app/trace_back.h"
#include "console/keyboard.h"
#include "engine/index_file.h"
#include "lists/record_list.h"
#include "platform/display.h"
#include "screen/window.h"
#include "screen/window_file.h"
#include "tests/records/test_files.h"
#include "app/screen_state.h"
#include "app/record_start.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

struct Figures {
  double startup = 0, searchMean = 0, searchMax = 0, listOpen = 0, listPage = 0;
  int searches = 0;
};

using qv::bench::programDirectory;

// What the program does before its first key, on the headless display.
void StartProgram(const std::string& data) {
  qv::bench::StartHeadlessProgram(data, "browse");
  qv::platform::PresentFrame();
}

Figures MeasureStartup(const std::string& data) {
  Figures figures;
  const auto start = Clock::now();
  StartProgram(data);
  figures.startup = Milliseconds(start, Clock::now());
  return figures;
}

// Stored last names, for prefixes that find something.
std::vector<std::string> SomeLastNames(int count) {
  std::vector<std::string> names;
  qv::IndexFile& index = *qv::File(1).KeyHandle(3);
  char key[qv::kKeyBufferSize];
  int32_t reference = 0;
  qv::ResetIndexPosition(index);
  while (qv::NextIndexKey(index, reference, key))
    if (names.empty() || names.back() != key) names.push_back(key);
  std::mt19937 random(7);
  std::vector<std::string> picked;
  for (int i = 0; i < count; ++i) {
    std::string name = names[random() % names.size()];
    name.resize(std::min<std::size_t>(name.find(' '), 3 + random() % 6));
    picked.push_back(name);
  }
  return picked;
}

// The search's own index work and the jump to the record found.
void SearchPrefix(const std::string& prefix) {
  qv::IndexFile& index = *qv::File(1).KeyHandle(3);
  int32_t& slot = qv::File(1).currentRecordNo;
  char found[qv::kKeyBufferSize] = {};
  std::strncpy(found, prefix.c_str(), sizeof found - 1);
  qv::SeekKey(index, slot, found);
  const int32_t record = slot;
  char next[qv::kKeyBufferSize];
  qv::NextIndexKey(index, slot, next);
  qv::PrevIndexKey(index, slot, next);
  qv::GoToRecord(record);
}

int scriptedKey = 0;
Clock::time_point firstKey, secondKey;
uint8_t ListKeys() {
  qv::Keyboard().lastKeyExtended = true;
  if (scriptedKey++ == 0) {
    firstKey = Clock::now();
    return qv::key::PgDn;
  }
  secondKey = Clock::now();
  qv::Keyboard().lastKeyExtended = false;
  return qv::key::Esc;
}

Figures MeasureSearchAndList(const std::string& data) {
  StartProgram(data);
  Figures figures;
  const std::vector<std::string> prefixes = SomeLastNames(1000);
  for (const std::string& prefix : prefixes) {
    const auto start = Clock::now();
    SearchPrefix(prefix);
    const double took = Milliseconds(start, Clock::now());
    figures.searchMean += took;
    figures.searchMax = std::max(figures.searchMax, took);
  }
  figures.searches = static_cast<int>(prefixes.size());
  figures.searchMean /= figures.searches;
  // The list at the middle of the last-name index.
  qv::IndexFile& index = *qv::File(1).KeyHandle(3);
  char key[qv::kKeyBufferSize] = "M";
  qv::SeekKey(index, qv::File(1).currentRecordNo, key);
  qv::ReadKey = ListKeys;
  const auto open = Clock::now();
  qv::ListRecords(1, 3, key, index, 2, 2, 78, 25);
  figures.listOpen = Milliseconds(open, firstKey);
  figures.listPage = Milliseconds(firstKey, secondKey);
  return figures;
}

long long BytesOnDisk(const fs::path& directory) {
  long long bytes = 0;
  for (const auto& entry : fs::directory_iterator(directory))
    bytes += static_cast<long long>(entry.file_size());
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  programDirectory = fs::canonical("/proc/self/exe").parent_path().string();
  const fs::path root =
      argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "qv-browse-bench";
  std::vector<int> counts;
  for (int i = 2; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
  if (counts.empty()) counts = {1000, 10000, 100000};
  std::printf("%9s %10s %9s %11s %11s %12s %10s %10s %9s\n", "contacts", "disk MB", "start ms",
              "start MiB", "search ms", "slowest ms", "list ms", "PgDn ms", "peak MiB");
  for (int count : counts) {
    const fs::path data = root / std::to_string(count);
    if (!fs::exists(data / "LS1.DAT")) {
      fs::remove_all(data);
      const std::string command = programDirectory + "/qvgen " + data.string() + " " +
                                  std::to_string(count) + " 7 >/dev/null";
      if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "browse: %s failed\n", command.c_str());
        return 1;
      }
    }
    Figures startup, browsing;
    long startupKiB = 0, browsingKiB = 0;
    if (!qv::bench::MeasureInChild<Figures>([&] { return MeasureStartup(data.string()); }, startup,
                                            &startupKiB) ||
        !qv::bench::MeasureInChild<Figures>([&] { return MeasureSearchAndList(data.string()); },
                                            browsing, &browsingKiB)) {
      std::fprintf(stderr, "browse: a measurement on %d contacts failed\n", count);
      return 1;
    }
    std::printf("%9d %10.1f %9.2f %11.1f %11.4f %12.3f %10.2f %10.2f %9.1f\n", count,
                static_cast<double>(BytesOnDisk(data)) / (1024 * 1024), startup.startup,
                startupKiB / 1024.0, browsing.searchMean, browsing.searchMax, browsing.listOpen,
                browsing.listPage, browsingKiB / 1024.0);
  }
  return 0;
}
