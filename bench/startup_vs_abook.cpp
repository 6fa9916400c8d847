// Start-up of the program against abook (and a bare printf), side by side in
// one run: each starts in a terminal of 80 x 25 (a pseudo-terminal of its
// own), the time to its first screen is the moment of the last output
// before the screen has been quiet for a while, and the peak memory is the
// process's ru_maxrss when it is ended there.  The program runs on data
// directories of several sizes made by qvgen.
//
//   startup_vs_abook [runs]        (default 15; the median is shown)
//
// Run from the build folder's parent or anywhere: the programs are found
// beside this one.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// The screen counts as drawn once nothing more has come for this long.
constexpr auto kQuiet = std::chrono::milliseconds(250);
constexpr auto kGiveUp = std::chrono::seconds(5);

struct Start {
  double firstScreenMs = 0;
  long peakKiB = 0;
  bool ok = false;
};

Start StartOnce(const std::vector<std::string>& command, const std::string& directory,
                const std::string& home) {
  Start result;
  int master = -1;
  struct winsize size = {25, 80, 0, 0};
  Clock::time_point started = Clock::now();
  pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) return result;
  if (pid == 0) {
    if (chdir(directory.c_str()) != 0) _exit(126);
    setenv("TERM", "xterm-256color", 1);
    setenv("HOME", home.c_str(), 1);
    std::vector<char*> arguments;
    for (const std::string& part : command) arguments.push_back(const_cast<char*>(part.c_str()));
    arguments.push_back(nullptr);
    execvp(arguments[0], arguments.data());
    _exit(127);
  }
  Clock::time_point lastOutput = started;
  bool anything = false;
  char chunk[65536];
  for (;;) {
    Clock::time_point now = Clock::now();
    if (anything && now - lastOutput > kQuiet) break;
    if (now - started > kGiveUp) break;
    struct pollfd wait = {master, POLLIN, 0};
    if (poll(&wait, 1, 10) <= 0) continue;
    ssize_t got = read(master, chunk, sizeof chunk);
    if (got <= 0) break;
    lastOutput = Clock::now();
    anything = true;
  }
  kill(pid, SIGKILL);
  int status = 0;
  struct rusage usage = {};
  wait4(pid, &status, 0, &usage);
  close(master);
  result.ok = anything;
  result.firstScreenMs = std::chrono::duration<double, std::milli>(lastOutput - started).count();
  result.peakKiB = usage.ru_maxrss;
  return result;
}

struct Row {
  std::string name;
  double medianMs = 0;
  long peakKiB = 0;
  bool ok = false;
};

Row Measure(const std::string& name, const std::vector<std::string>& command,
            const std::string& directory, const std::string& home, int runs) {
  StartOnce(command, directory, home);  // the first run may create files
  std::vector<double> times;
  Row row{name};
  row.ok = true;
  for (int run = 0; run < runs; ++run) {
    Start start = StartOnce(command, directory, home);
    row.ok = row.ok && start.ok;
    times.push_back(start.firstScreenMs);
    row.peakKiB = std::max(row.peakKiB, start.peakKiB);
  }
  std::sort(times.begin(), times.end());
  row.medianMs = times[times.size() / 2];
  return row;
}

std::string Here() {
  char path[4096];
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return ".";
  path[length] = 0;
  return fs::path(path).parent_path().string();
}

bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  std::string build = Here();
  std::string program = build + "/quorvantel";
  std::string generator = build + "/qvgen";
  if (access(program.c_str(), X_OK) != 0 || access(generator.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "startup_vs_abook: build quorvantel and qvgen first\n");
    return 2;
  }
  std::string abook = "abook";
  bool haveAbook = Run("command -v abook >/dev/null 2>&1");
  char pattern[] = "/tmp/qvstart.XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  fs::path root = pattern;
  fs::create_directories(root / "home");

  std::vector<Row> rows;
  rows.push_back(Measure("printf (bare program)", {"printf", "x"}, root.string(),
                         (root / "home").string(), runs));
  if (haveAbook) {
    std::string book = (root / "home" / "addressbook").string();
    rows.push_back(Measure("abook", {abook, "--datafile", book}, root.string(),
                           (root / "home").string(), runs));
  }
  for (int contacts : {0, 1000, 10000}) {
    fs::path data = root / ("data" + std::to_string(contacts));
    fs::create_directories(data);
    for (const char* name : {"CTGRIE1.DAT", "CTGRIE1.K1"})
      fs::copy_file(fs::path(build) / name, data / name, fs::copy_options::overwrite_existing);
    if (contacts > 0 &&
        !Run(generator + " " + data.string() + " " + std::to_string(contacts) + " >/dev/null"))
      return 1;
    rows.push_back(Measure("quorvantel, " + std::to_string(contacts) + " contacts",
                           {program, data.string()}, data.string(), (root / "home").string(),
                           runs));
  }
  fs::remove_all(root);

  std::printf(
      "First screen in a terminal of 80 x 25 (median of %d starts; the screen counts\n"
      "as drawn at its last output before %lld ms of quiet) and peak memory.\n\n",
      runs, static_cast<long long>(kQuiet.count()));
  std::printf("%-28s %14s %16s\n", "program", "first screen ms", "peak memory KiB");
  for (const Row& row : rows)
    std::printf("%-28s %14.1f %16ld%s\n", row.name.c_str(), row.medianMs, row.peakKiB,
                row.ok ? "" : "  (no output)");
  if (!haveAbook) std::printf("\nabook is not installed (make deps installs it).\n");
  return 0;
}
