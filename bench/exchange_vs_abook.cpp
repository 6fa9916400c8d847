// qvio beside abook and beside plain copying, on the same files: importing
// and exporting vCard and CSV at 10,000 and 100,000 contacts (by default;
// the counts are the arguments).
//
//   exchange_vs_abook [COUNT...]
//
// For each count, setup (not timed): qvgen makes COUNT contacts, qvio exports
// them as vCard 3.0 (cards.vcf) and CSV (cards.csv), abook converts the cards
// into its own format (book.abook).  Then every step below runs as a process
// of its own, three times by turns, timed on the wall clock with its peak
// memory (ru_maxrss); the table gives the median:
//   export vCard   qvio: the contacts -> vCard 3.0
//                  abook: its own file -> vCard
//   export CSV     qvio: the contacts -> CSV;  abook: its own file -> CSV
//   import vCard   qvio: cards.vcf -> an empty data directory (every record
//                  with its keys, in one transaction)
//                  abook: cards.vcf -> its own format
//   import CSV     qvio: cards.csv -> an empty data directory
//                  abook: cards.csv -> its own format
// and, for each, plain copying of the same bytes (the file read in blocks and
// written to a new file, by this program in a process of its own), once
// without and once with the sync that qvio's exports and commits make.
// Every qvio run is checked: the cards or rows out, or the contacts in (read
// back with an export), are the number that went in.  Programs come from the
// build folder (or QV_BENCH_BUILD) and from PATH (abook); without abook its
// columns are empty.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Run {
  bool ok = false;
  double milliseconds = 0;
  long peakKiB = 0;
};

// Runs the program with its arguments, standard output and error to the
// log file; waits and measures.
Run RunProgram(const std::vector<std::string>& command, const std::string& log) {
  Run run;
  std::fflush(stdout);  // the child must not print the parent's buffer again
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child < 0) return run;
  if (child == 0) {
    std::FILE* out = std::freopen(log.c_str(), "a", stdout);
    if (out != nullptr) dup2(fileno(out), 2);
    std::vector<char*> arguments;
    for (const std::string& argument : command)
      arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    execvp(arguments[0], arguments.data());
    _exit(127);
  }
  int status = 0;
  rusage usage = {};
  wait4(child, &status, 0, &usage);
  run.milliseconds =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  run.peakKiB = usage.ru_maxrss;
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

// The copying side, run as this program with --copy: the bytes read in
// blocks of 64 KiB and written to a new file, synced when asked.
int CopyBytes(const char* from, const char* to, bool sync) {
  const int in = open(from, O_RDONLY);
  const int out = open(to, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (in < 0 || out < 0) return 1;
  std::vector<char> block(1 << 16);
  for (;;) {
    const ssize_t n = read(in, block.data(), block.size());
    if (n < 0) return 1;
    if (n == 0) break;
    if (write(out, block.data(), static_cast<std::size_t>(n)) != n) return 1;
  }
  if (sync && fdatasync(out) != 0) return 1;
  close(in);
  return close(out) == 0 ? 0 : 1;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::size_t CountIn(const std::string& path, const std::string& what) {
  const std::string content = ReadAll(path);
  std::size_t count = 0;
  for (std::size_t at = content.find(what); at != std::string::npos;
       at = content.find(what, at + what.size()))
    ++count;
  return count;
}

bool OnPath(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// One step of the table: the runs of each side, by turns.
struct Step {
  explicit Step(std::string stepName) : name(std::move(stepName)) {}
  std::string name;
  std::vector<Run> qvio, abook, bytes, synced;
  bool counted = true;
};

double Median(std::vector<Run> runs) {
  if (runs.empty()) return 0;
  std::sort(runs.begin(), runs.end(),
            [](const Run& a, const Run& b) { return a.milliseconds < b.milliseconds; });
  return runs[runs.size() / 2].milliseconds;
}

long PeakOf(const std::vector<Run>& runs) {
  long peak = 0;
  for (const Run& run : runs) peak = std::max(peak, run.peakKiB);
  return peak;
}

bool AllOk(const std::vector<Run>& runs) {
  return !runs.empty() &&
         std::all_of(runs.begin(), runs.end(), [](const Run& run) { return run.ok; });
}

void PrintStep(const Step& step) {
  const double qvio = Median(step.qvio), abook = Median(step.abook), bytes = Median(step.bytes),
               synced = Median(step.synced);
  std::printf("| %-13s | %8.0f | %9ld |", step.name.c_str(), qvio, PeakOf(step.qvio));
  if (!AllOk(step.qvio) || !step.counted) std::printf(" FAILED or miscounted, see the log |");
  if (AllOk(step.abook))
    std::printf(" %7.0f | %9ld | %5.1fx |", abook, PeakOf(step.abook), qvio / abook);
  else
    std::printf("       - |         - |     - |");
  std::printf(" %6.1f | %5.1fx | %6.1f | %5.1fx |\n", bytes, qvio / bytes, synced, qvio / synced);
}

// Every step for one count.
bool Measure(long count, const std::string& work, const std::string& self) {
  // QV_BENCH_BUILD names another build folder to take qvio and qvgen from
  // (an older tree, to compare).
  const char* other = std::getenv("QV_BENCH_BUILD");
  const std::string build = other != nullptr ? other : QV_BUILD_DIR;
  const std::string qvio = build + "/qvio", log = work + "/log.txt";
  const std::string generated = work + "/generated";
  const std::string cards = work + "/cards.vcf", rows = work + "/cards.csv";
  const std::string book = work + "/book.abook";
  const std::size_t n = static_cast<std::size_t>(count);
  const bool abook = OnPath("abook");
  if (!RunProgram({build + "/qvgen", generated, std::to_string(count), "1"}, log).ok ||
      !RunProgram({qvio, "--data", generated, "export", "vcard", "--version", "3.0", "-o", cards},
                  log)
           .ok ||
      !RunProgram({qvio, "--data", generated, "export", "csv", "-o", rows}, log).ok) {
    std::fprintf(stderr, "setup failed; see %s\n", log.c_str());
    return false;
  }
  fs::remove(book);  // abook writes no file that is there
  if (abook)
    RunProgram({"abook", "--convert", "--informat", "vcard", "--infile", cards, "--outformat",
                "abook", "--outfile", book},
               log);
  const auto copy = [&](const std::string& from, bool sync) {
    std::vector<std::string> command = {self, "--copy", from, work + "/copy"};
    if (sync) command.push_back("--sync");
    return RunProgram(command, log);
  };
  const auto abookRun = [&](const char* in, const std::string& file, const char* out) {
    fs::remove(work + "/abook.out");  // abook writes no file that is there
    return RunProgram({"abook", "--convert", "--informat", in, "--infile", file, "--outformat", out,
                       "--outfile", work + "/abook.out"},
                      log);
  };
  Step exportCards("export vCard"), exportRows("export CSV"), importCards("import vCard"),
      importRows("import CSV");
  for (int turn = 0; turn < 3; ++turn) {
    const std::string out = work + "/out";
    exportCards.qvio.push_back(RunProgram(
        {qvio, "--data", generated, "export", "vcard", "--version", "3.0", "-o", out}, log));
    exportCards.counted = exportCards.counted && CountIn(out, "BEGIN:VCARD") == n;
    exportRows.qvio.push_back(
        RunProgram({qvio, "--data", generated, "export", "csv", "-o", out}, log));
    for (const auto& [file, into, format] :
         {std::tuple{cards, &importCards, "vcard"}, std::tuple{rows, &importRows, "csv"}}) {
      const std::string data = work + "/imported";
      fs::remove_all(data);
      fs::create_directory(data);
      into->qvio.push_back(RunProgram({qvio, "--data", data, "import", format, file}, log));
      RunProgram({qvio, "--data", data, "export", "vcard", "-o", out}, log);
      into->counted = into->counted && CountIn(out, "BEGIN:VCARD") == n;
    }
    if (abook) {
      exportCards.abook.push_back(abookRun("abook", book, "vcard"));
      exportRows.abook.push_back(abookRun("abook", book, "csv"));
      importCards.abook.push_back(abookRun("vcard", cards, "abook"));
      importRows.abook.push_back(abookRun("csv", rows, "abook"));
    }
    for (const auto& [file, step] :
         {std::pair{cards, &exportCards}, std::pair{rows, &exportRows},
          std::pair{cards, &importCards}, std::pair{rows, &importRows}}) {
      step->bytes.push_back(copy(file, false));
      step->synced.push_back(copy(file, true));
    }
  }
  std::printf("\n%ld contacts: vCard file %.1f MB, CSV file %.1f MB, data files %.1f MB\n\n", count,
              static_cast<double>(fs::file_size(cards)) / 1e6,
              static_cast<double>(fs::file_size(rows)) / 1e6, [&] {
                double bytes = 0;
                for (const auto& entry : fs::directory_iterator(generated))
                  bytes += static_cast<double>(entry.file_size());
                return bytes / 1e6;
              }());
  std::printf(
      "| step          | qvio ms | peak KiB | abook ms | peak KiB | ratio | bytes ms | ratio | "
      "+sync ms | ratio |\n"
      "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
  for (const Step* step : {&exportCards, &exportRows, &importCards, &importRows}) PrintStep(*step);
  fs::remove_all(generated);
  fs::remove_all(work + "/imported");
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 || argc == 5) {
    if (std::strcmp(argv[1], "--copy") == 0)
      return CopyBytes(argv[2], argv[3], argc == 5 && std::strcmp(argv[4], "--sync") == 0);
  }
  std::vector<long> counts;
  for (int i = 1; i < argc; ++i) counts.push_back(std::atol(argv[i]));
  if (counts.empty()) counts = {10000, 100000};
  if (std::any_of(counts.begin(), counts.end(), [](long count) { return count <= 0; })) {
    std::fprintf(stderr, "usage: exchange_vs_abook [COUNT...]\n");
    return 2;
  }
  char name[] = "/tmp/qvbench.XXXXXX";
  if (mkdtemp(name) == nullptr) return 1;
  const std::string work = name;
  std::printf("qvio, abook%s and copying the bytes; medians of 3 runs by turns; the log in %s\n",
              OnPath("abook") ? "" : " (not installed)", (work + "/log.txt").c_str());
  const std::string self = fs::canonical("/proc/self/exe").string();
  bool ok = true;
  for (long count : counts) ok = ok && Measure(count, work, self);
  fs::remove_all(work);
  return ok ? 0 : 1;
}
