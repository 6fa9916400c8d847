// Moving through the contacts against abook, side by side in one run, on
// the same contacts: each program runs in a terminal of 80 x 25 of its own
// (a pseudo-terminal), and a key's time is from writing its bytes to the
// last byte of the screen update it causes (the update counts as complete
// once nothing more has come for kQuiet).  Both sides are measured the same
// way, key after key, the next key written only once the previous update
// is complete.
//
//   keys_vs_abook [COUNTS...]       (default 1000 10000 100000)
//
// The contacts come from qvgen (N contacts with 7 sub-records each, kept in
// a folder of the temporary directory for the next run); qvio exports them
// as vCard 3.0 and abook converts that file into its own format, so both
// programs hold the same names.
//
// What each side does for a key:
//   screens   quorvantel: Down and Up on screen 1 go to the next and the
//             previous contact in company order and repaint the screen's
//             fields (the contact and the first record of every sub-file);
//             abook: Down and Up move the highlight in its list of
//             contacts (its main screen).  100 Down, then 100 Up.
//   list      quorvantel: PgDn and PgUp in the list of records (Find, Search
//             this screen, Company, an empty key: 21 rows of company, name,
//             title, phone and city); abook: PgDn and PgUp in its list of
//             contacts (name, e-mail and phone columns).  40 PgDn, then 40
//             PgUp.
// The figure is the median of the keys; the ratio is quorvantel / abook.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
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

constexpr auto kQuiet = std::chrono::milliseconds(30);
constexpr auto kFirstScreenQuiet = std::chrono::milliseconds(400);
constexpr auto kGiveUp = std::chrono::seconds(20);

constexpr char kDown[] = "\x1b[B", kUp[] = "\x1b[A", kPgDn[] = "\x1b[6~", kPgUp[] = "\x1b[5~";

class Terminal {
 public:
  bool Start(const std::vector<std::string>& command, const std::string& home) {
    struct winsize size = {25, 80, 0, 0};
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ < 0) return false;
    if (pid_ == 0) {
      setenv("TERM", "xterm-256color", 1);
      setenv("HOME", home.c_str(), 1);
      setenv("XDG_CONFIG_HOME", home.c_str(), 1);
      std::vector<char*> arguments;
      for (const std::string& part : command) arguments.push_back(const_cast<char*>(part.c_str()));
      arguments.push_back(nullptr);
      execvp(arguments[0], arguments.data());
      _exit(127);
    }
    return Settle(kFirstScreenQuiet) >= 0;
  }
  ~Terminal() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }
  // Writes the key and waits for its update; milliseconds to its last byte,
  // -1 when nothing came.
  double Key(const char* bytes) {
    const Clock::time_point sent = Clock::now();
    if (write(master_, bytes, std::char_traits<char>::length(bytes)) < 0) return -1;
    return Settle(kQuiet, sent);
  }
  double Settle(std::chrono::milliseconds quiet, Clock::time_point from = Clock::now()) {
    Clock::time_point last = from;
    bool any = false;
    char chunk[65536];
    for (;;) {
      const Clock::time_point now = Clock::now();
      if (any && now - last > quiet) break;
      if (!any && now - from > kGiveUp) return -1;
      struct pollfd wait = {master_, POLLIN, 0};
      if (poll(&wait, 1, 2) <= 0) continue;
      if (read(master_, chunk, sizeof chunk) <= 0) return -1;
      last = Clock::now();
      any = true;
    }
    return std::chrono::duration<double, std::milli>(last - from).count();
  }

 private:
  pid_t pid_ = -1;
  int master_ = -1;
};

double Median(std::vector<double> values) {
  if (values.empty()) return -1;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// count presses of forward, then count of back; the median of them all.
double Walk(Terminal& t, const char* forward, const char* back, int count) {
  std::vector<double> times;
  for (const char* key : {forward, back})
    for (int i = 0; i < count; ++i) {
      const double ms = t.Key(key);
      if (ms >= 0) times.push_back(ms);
    }
  return Median(times);
}

std::string Here() {
  char path[4096];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return ".";
  path[length] = 0;
  return fs::path(path).parent_path().string();
}

bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }

struct Row {
  int contacts = 0;
  double oursScreen = -1, abookScreen = -1, oursList = -1, abookList = -1;
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> counts;
  for (int i = 1; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
  if (counts.empty()) counts = {1000, 10000, 100000};
  const std::string build = Here();
  const std::string program = build + "/quorvantel", generator = build + "/qvgen",
                    qvio = build + "/qvio";
  for (const std::string& needed : {program, generator, qvio})
    if (access(needed.c_str(), X_OK) != 0) {
      std::fprintf(stderr, "keys_vs_abook: %s is not built\n", needed.c_str());
      return 2;
    }
  if (!Run("command -v abook >/dev/null 2>&1")) {
    std::fprintf(stderr, "keys_vs_abook: abook is not installed (make deps installs it)\n");
    return 2;
  }
  const fs::path kept = fs::temp_directory_path() / "qv-keys-bench";
  fs::create_directories(kept);
  char pattern[] = "/tmp/qvkeys.XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const fs::path home = pattern;

  std::vector<Row> rows;
  for (int contacts : counts) {
    const fs::path data = kept / ("data" + std::to_string(contacts));
    const fs::path book = kept / ("abook" + std::to_string(contacts));
    if (!fs::exists(data / "LS1.DAT")) {
      fs::create_directories(data);
      for (const char* name : {"CTGRIE1.DAT", "CTGRIE1.K1"})
        fs::copy_file(fs::path(build) / name, data / name, fs::copy_options::overwrite_existing);
      if (!Run(generator + " " + data.string() + " " + std::to_string(contacts) + " 7 >/dev/null"))
        return 1;
    }
    if (!fs::exists(book)) {
      const std::string cards = (kept / "cards3.vcf").string();
      if (!Run(qvio + " --data " + data.string() + " export vcard --version 3.0 -o " + cards +
               " >/dev/null") ||
          !Run("abook --convert --informat vcard --infile " + cards +
               " --outformat abook --outfile " + book.string() + " >/dev/null"))
        return 1;
      fs::remove(cards);
    }
    Row row{contacts};
    {
      Terminal ours;
      if (ours.Start({program, data.string()}, home.string())) {
        row.oursScreen = Walk(ours, kDown, kUp, 100);
        // Find, Search this screen, the first key (Company), an empty key.
        for (const char* key : {"f", "\r", "\r", "\r"}) ours.Key(key);
        ours.Settle(kFirstScreenQuiet);
        row.oursList = Walk(ours, kPgDn, kPgUp, 40);
      }
    }
    {
      Terminal theirs;
      if (theirs.Start({"abook", "--datafile", book.string()}, home.string())) {
        row.abookScreen = Walk(theirs, kDown, kUp, 100);
        row.abookList = Walk(theirs, kPgDn, kPgUp, 40);
      }
    }
    rows.push_back(row);
  }
  fs::remove_all(home);

  std::printf(
      "Keys in a terminal of 80 x 25: milliseconds from the key to the last byte of\n"
      "its screen update (median; the update ends at %lld ms of quiet), ratio ours / abook.\n\n",
      static_cast<long long>(kQuiet.count()));
  std::printf("%10s  %-22s %10s %10s %7s\n", "contacts", "keys", "quorvantel", "abook", "ratio");
  for (const Row& r : rows) {
    std::printf("%10d  %-22s %10.3f %10.3f %7.2f\n", r.contacts, "Down/Up, screen 1", r.oursScreen,
                r.abookScreen, r.oursScreen / r.abookScreen);
    std::printf("%10d  %-22s %10.3f %10.3f %7.2f\n", r.contacts, "PgDn/PgUp, the list", r.oursList,
                r.abookList, r.oursList / r.abookList);
  }
  return 0;
}
