// How often the idle program wakes up, with and without a reminder
// pending: the program in a terminal of 80 x 25 of its own (a
// pseudo-terminal), left alone at the menu bar for a while, its wake-ups
// read from the kernel's counters (/proc/PID/status: every sleep the
// program ends by itself or is woken from counts as a voluntary context
// switch; /proc/PID/stat: the processor time it used).
//
//   idle_wakeups [SECONDS]           (default 60 per case)
//
// The cases, each on a fresh copy of one generated address book (qvgen,
// 200 contacts) with the program's test clock started at a chosen instant
// before the first timed item of 2 January 2027 (its reminder coming 10
// minutes before it):
//   no items        the same program on an empty database
//   pending         a reminder pending, due long after the window
//   due in window   a reminder that comes due 10 seconds into the window
//                   (the notice is drawn then and waits at the bar)
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string kBuild = QV_BUILD_DIR;

std::string Run(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    output.append(buffer, n);
  pclose(pipe);
  return output;
}

struct Counters {
  long voluntary = 0, involuntary = 0;
  long ticks = 0;  // user + system, in clock ticks
};

Counters Read(pid_t pid) {
  Counters counters;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
      counters.voluntary = std::stol(line.substr(24));
    if (line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
      counters.involuntary = std::stol(line.substr(27));
  }
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::istringstream fields(all.substr(all.rfind(')') + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; fields >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) {
      stime = std::stol(field);
      break;
    }
  }
  counters.ticks = utime + stime;
  return counters;
}

// Reads what the program writes to its terminal until `until`; the bytes.
long Drain(int master, Clock::time_point until) {
  long bytes = 0;
  char buffer[65536];
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0) return bytes;
    struct pollfd p = {master, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) > 0) {
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) return bytes;
      bytes += n;
    }
  }
}

struct Result {
  double wakeupsPerSecond = 0, involuntaryPerSecond = 0, cpuPercent = 0;
  long screenBytes = 0;
};

Result Measure(const std::string& data, const std::string& config, const std::string& clock,
               int seconds) {
  int master = -1;
  struct winsize size = {25, 80, 0, 0};
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid == 0) {
    setenv("TERM", "xterm-256color", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    setenv("TZ", "UTC0", 1);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    setenv("QV_TEST_CLOCK", clock.c_str(), 1);
    const std::string program = kBuild + "/quorvantel";
    execl(program.c_str(), program.c_str(), data.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // The start-up settles first; the window begins two seconds after the
  // program was started.
  Drain(master, Clock::now() + std::chrono::seconds(2));
  const Counters before = Read(pid);
  const long bytes = Drain(master, Clock::now() + std::chrono::seconds(seconds));
  const Counters after = Read(pid);
  kill(pid, SIGTERM);
  Drain(master, Clock::now() + std::chrono::milliseconds(500));
  waitpid(pid, nullptr, 0);
  close(master);
  Result result;
  result.wakeupsPerSecond = static_cast<double>(after.voluntary - before.voluntary) / seconds;
  result.involuntaryPerSecond =
      static_cast<double>(after.involuntary - before.involuntary) / seconds;
  result.cpuPercent = 100.0 * static_cast<double>(after.ticks - before.ticks) /
                      static_cast<double>(sysconf(_SC_CLK_TCK)) / seconds;
  result.screenBytes = bytes;
  return result;
}

// "HH:MM:SS" of `minutes` into the day less `seconds`.
std::string Before(int minutes, int seconds) {
  const int total = minutes * 60 - seconds;
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", total / 3600, total / 60 % 60, total % 60);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
  const fs::path root = fs::temp_directory_path() / ("qv-wakeups-" + std::to_string(getpid()));
  fs::remove_all(root);
  const std::string generated = (root / "generated").string();
  Run(kBuild + "/qvgen " + generated + " 200 7 >/dev/null");
  const std::string empty = (root / "empty").string();
  Run(kBuild + "/qvgen " + empty + " 0 7 >/dev/null");
  const std::string agenda =
      Run("TZ=UTC0 " + kBuild + "/qvio --data " + generated + " agenda 1 --from 2027-01-02");
  std::smatch match;
  const std::regex timed(R"((\d{1,2}):(\d{2}) (am|pm)  )");
  if (!std::regex_search(agenda, match, timed)) {
    std::fprintf(stderr, "idle_wakeups: no timed item on 2 January 2027:\n%s", agenda.c_str());
    return 1;
  }
  const int itemMinutes =
      (std::stoi(match[1]) % 12 + (match[3] == "pm" ? 12 : 0)) * 60 + std::stoi(match[2]);
  const int reminderMinutes = itemMinutes - 10;

  struct Case {
    const char* name;
    bool items;
    std::string clock;
  };
  const std::vector<Case> cases = {
      {"no items", false, "2027-01-02 " + Before(reminderMinutes, 300)},
      {"pending", true, "2027-01-02 " + Before(reminderMinutes, 300)},
      {"due in window", true, "2027-01-02 " + Before(reminderMinutes, 12)},
  };
  std::printf("Idle program at the menu bar, %d s per case (%s the reminder's moment)\n\n", seconds,
              Before(reminderMinutes, 0).c_str());
  std::printf("%-16s %12s %14s %8s %12s\n", "case", "wake-ups/s", "preempted/s", "CPU %",
              "screen bytes");
  for (const Case& c : cases) {
    const fs::path data = root / "data", config = root / "config";
    fs::remove_all(data);
    fs::remove_all(config);
    fs::create_directories(config);
    // An empty database made beforehand: a directory the program makes
    // itself shows its notice of the new database for seconds, which is
    // no idle time.
    fs::copy(c.items ? generated : empty, data);
    const Result r = Measure(data.string(), config.string(), c.clock, seconds);
    std::printf("%-16s %12.2f %14.2f %8.3f %12ld\n", c.name, r.wakeupsPerSecond,
                r.involuntaryPerSecond, r.cpuPercent, r.screenBytes);
  }
  fs::remove_all(root);
  return 0;
}
