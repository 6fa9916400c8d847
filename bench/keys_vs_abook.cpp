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
//   screen 1  quorvantel: Down and Up go to the next and the previous
//             contact in company order and repaint the screen's fields (the
//             contact and the first record of every sub-file), 100 Down then
//             100 Up.  (PgDn and PgUp on a contact screen change nothing on
//             it, so nothing is sent to time.)
//   screen 4  quorvantel: Down and Up move the row among the first
//             contact's categories, 50 of each by turns.
//   list      quorvantel: Down and Up (100 of each) and PgDn and PgUp (40 of
//             each) in the list of records (Find, Search this screen,
//             Company, an empty key: 21 rows of company, name, title, phone
//             and city).
//   abook     Down and Up (100 of each) and PgDn and PgUp (40 of each) in
//             its list of contacts (name, e-mail and phone columns), its
//             main screen.
// Each walk is made once untimed first, so that the records it passes are
// in the page cache on both sides (abook holds its whole file in memory from
// its start; the program reads each contact as it comes, and a machine
// whose cache was emptied by other work would time the disk, not the
// program).  quorvantel's Down and Up are compared with abook's Down and Up,
// its PgDn and PgUp with abook's PgDn and PgUp.  Each program's peak memory (VmHWM)
// is read when its keys are done.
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
#include <initializer_list>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr auto kQuiet = std::chrono::milliseconds(30);
constexpr auto kFirstScreenQuiet = std::chrono::milliseconds(400);
constexpr auto kGiveUp = std::chrono::seconds(20);
// A key whose update has not begun by then changed nothing on the screen.
constexpr auto kKeyGiveUp = std::chrono::seconds(2);

constexpr char kDown[] = "\x1b[B", kUp[] = "\x1b[A", kPgDn[] = "\x1b[6~", kPgUp[] = "\x1b[5~",
               kEsc[] = "\x1b";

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
    return Settle(kQuiet, sent, kKeyGiveUp);
  }
  // The peak of the process's resident memory so far (VmHWM), in KiB.
  long PeakKiB() const {
    std::FILE* status = std::fopen(("/proc/" + std::to_string(pid_) + "/status").c_str(), "r");
    if (!status) return -1;
    char line[256];
    long kib = -1;
    while (std::fgets(line, sizeof line, status))
      if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
    std::fclose(status);
    return kib;
  }
  double Settle(std::chrono::milliseconds quiet, Clock::time_point from = Clock::now(),
                Clock::duration giveUp = kGiveUp) {
    Clock::time_point last = from;
    bool any = false;
    char chunk[65536];
    for (;;) {
      const Clock::time_point now = Clock::now();
      if (any && now - last > quiet) break;
      if (!any && now - from > giveUp) return -1;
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
// The same presses are made once before, untimed.
double Walk(Terminal& t, const char* forward, const char* back, int count) {
  for (const char* key : {forward, back})
    for (int i = 0; i < count; ++i) t.Key(key);
  std::vector<double> times;
  for (const char* key : {forward, back})
    for (int i = 0; i < count; ++i) {
      const double ms = t.Key(key);
      if (ms >= 0) times.push_back(ms);
    }
  return Median(times);
}

// forward and back by turns, count of each: a walk that stays among the
// first two records (a contact's items on a list screen).
double ToAndFro(Terminal& t, const char* forward, const char* back, int count) {
  std::vector<double> times;
  for (int i = 0; i < count; ++i)
    for (const char* key : {forward, back}) {
      const double ms = t.Key(key);
      if (ms >= 0) times.push_back(ms);
    }
  return Median(times);
}

void Type(Terminal& t, std::initializer_list<const char*> keys) {
  for (const char* key : keys) t.Key(key);
  t.Settle(kFirstScreenQuiet);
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
  // quorvantel: Down/Up on screen 1, Down/Up on screen 4,
  // Down/Up and PgDn/PgUp in the list; abook: Down/Up and PgDn/PgUp.
  double screenLines = -1, rows = -1, listLines = -1, listPages = -1;
  double abookLines = -1, abookPages = -1;
  long oursPeakKiB = -1, abookPeakKiB = -1;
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
        row.screenLines = Walk(ours, kDown, kUp, 100);
        // Screens, 4 Categories (three rows on the first contact), back to the bar.
        Type(ours, {"s", "4", kEsc});
        row.rows = ToAndFro(ours, kDown, kUp, 50);
        // Screens, 1 Contact; Find, Search this screen, the first key
        // (Company), an empty key.
        Type(ours, {"s", "1", kEsc, "f", "\r", "\r", "\r"});
        row.listLines = Walk(ours, kDown, kUp, 100);
        row.listPages = Walk(ours, kPgDn, kPgUp, 40);
        row.oursPeakKiB = ours.PeakKiB();
      }
    }
    {
      Terminal theirs;
      if (theirs.Start({"abook", "--datafile", book.string()}, home.string())) {
        row.abookLines = Walk(theirs, kDown, kUp, 100);
        row.abookPages = Walk(theirs, kPgDn, kPgUp, 40);
        row.abookPeakKiB = theirs.PeakKiB();
      }
    }
    rows.push_back(row);
  }
  fs::remove_all(home);

  std::printf(
      "Keys in a terminal of 80 x 25: milliseconds from the key to the last byte of\n"
      "its screen update (median; the update ends at %lld ms of quiet), ratio ours / abook.\n\n",
      static_cast<long long>(kQuiet.count()));
  std::printf("%10s  %-24s %10s %10s %7s\n", "contacts", "keys", "quorvantel", "abook", "ratio");
  const auto line = [](int contacts, const char* keys, double ours, double theirs) {
    std::printf("%10d  %-24s %10.3f %10.3f %7.2f\n", contacts, keys, ours, theirs, ours / theirs);
  };
  for (const Row& r : rows) {
    line(r.contacts, "Down/Up, screen 1", r.screenLines, r.abookLines);
    line(r.contacts, "Down/Up, screen 4 rows", r.rows, r.abookLines);
    line(r.contacts, "Down/Up, the list", r.listLines, r.abookLines);
    line(r.contacts, "PgDn/PgUp, the list", r.listPages, r.abookPages);
  }
  std::printf("\n%10s  %20s %16s\n", "contacts", "quorvantel peak KiB", "abook peak KiB");
  for (const Row& r : rows)
    std::printf("%10d  %20ld %16ld\n", r.contacts, r.oursPeakKiB, r.abookPeakKiB);
  return 0;
}
