// How long `qvio query` takes as a mail program runs it, at 1,000, 10,000
// and 100,000 contacts (qvgen --emails, seed 1: nine contacts in ten with an e-mail
// address, every third of those with two): a whole run of the command, its
// start included, as a mail program waits for it on a key in a To: field.
//
//   query_speed [RUNS]        (default 30 runs per case)
//
// Each case is run once to warm the file cache (a mail program asks an
// address book the user works with), then RUNS times; the table gives the
// median and the slowest run in milliseconds and how many addresses the
// answer held.  The texts: a first name that many contacts have, three
// letters found in names and companies, a part of an address, and one that
// finds nothing (every record read, none written out).  The same with the
// program holding the data (a reader beside the writer) is the same work:
// the reader takes no lock on the data files.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string kBuild = QV_BUILD_DIR;

// Runs the command, its output counted in lines; the time it took in ms.
double TimedRun(const std::string& command, int& lines) {
  const auto started = Clock::now();
  FILE* pipe = popen(command.c_str(), "r");
  lines = 0;
  if (pipe != nullptr) {
    char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
      lines += static_cast<int>(std::count(buffer, buffer + n, '\n'));
    pclose(pipe);
  }
  return std::chrono::duration<double, std::milli>(Clock::now() - started).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
  const fs::path root = fs::temp_directory_path() / ("qv-query-speed-" + std::to_string(getpid()));
  fs::remove_all(root);
  std::printf(
      "qvio query, %d runs per case (median and slowest, ms; the start of qvio included)\n\n",
      runs);
  std::printf("| contacts | text | addresses found | median ms | slowest ms |\n");
  std::printf("|---|---|---|---|---|\n");
  for (const int contacts : {1000, 10000, 100000}) {
    const fs::path data = root / std::to_string(contacts);
    const std::string make = kBuild + "/qvgen --emails '" + data.string() + "' " +
                             std::to_string(contacts) + " 1 >/dev/null";
    if (std::system(make.c_str()) != 0) {
      std::fprintf(stderr, "qvgen failed\n");
      return 1;
    }
    for (const char* text : {"anna", "son", "acme.example", "zzzz"}) {
      const std::string command =
          kBuild + "/qvio --data '" + data.string() + "' query '" + text + "' 2>/dev/null";
      int lines = 0;
      TimedRun(command, lines);  // the file cache warmed
      std::vector<double> times;
      for (int run = 0; run < runs; ++run) times.push_back(TimedRun(command, lines));
      std::sort(times.begin(), times.end());
      std::printf("| %d | %s | %d | %.1f | %.1f |\n", contacts, text, std::max(0, lines - 1),
                  times[times.size() / 2], times.back());
    }
  }
  fs::remove_all(root);
  return 0;
}
