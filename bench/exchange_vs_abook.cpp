// qvio beside abook on the same vCard file: importing and exporting 10,000
// cards (by default; the count is the first argument).
//
//   exchange_vs_abook [CARDS]
//
// Setup, not timed: qvgen makes CARDS contacts in a scratch directory.
// Then, each as a process of its own, timed on the wall clock with its peak
// memory (ru_maxrss):
//   qvio  export vcard 4.0   the generated contacts -> cards.vcf
//   qvio  export vcard 3.0   the same -> cards3.vcf (abook's vCard reader
//                            is given this version)
//   qvio  import vcard       cards.vcf -> an empty data directory (one
//                            contact record, its keys and sub-records each)
//   qvio  export vcard 4.0   the imported contacts again
//   qvio  export csv
//   abook import             cards3.vcf -> abook's own format
//   abook export             abook's own format -> vCard
//   abook export csv
// Every run is checked: the number of cards (or rows) that come out must be
// the number that went in.  Programs are taken from the build folder and
// from PATH (abook); without abook its rows say so.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "exchange/csv.h"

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

std::size_t CountIn(const std::string& path, const std::string& what) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const std::string content = text.str();
  std::size_t count = 0;
  for (std::size_t at = content.find(what); at != std::string::npos;
       at = content.find(what, at + what.size()))
    ++count;
  return count;
}

// Rows of a CSV file: fields in quotes may hold line ends.
std::size_t RowsIn(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::vector<qv::CsvRow> rows;
  qv::CsvProblem problem;
  return qv::ReadCsv(text.str(), rows, problem) ? rows.size() : 0;
}

bool OnPath(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

void Row(const char* side, const char* step, const Run& run, std::size_t cards, bool counted) {
  if (!run.ok || !counted) {
    std::printf("%-6s %-28s %s\n", side, step, !run.ok ? "FAILED (see the log)" : "WRONG COUNT");
    return;
  }
  std::printf("%-6s %-28s %9.0f ms %10.0f cards/s %8ld KiB\n", side, step, run.milliseconds,
              cards / (run.milliseconds / 1000.0), run.peakKiB);
}

}  // namespace

int main(int argc, char** argv) {
  const long cards = argc > 1 ? std::atol(argv[1]) : 10000;
  if (cards <= 0) {
    std::fprintf(stderr, "usage: exchange_vs_abook [CARDS]\n");
    return 2;
  }
  const std::string build = QV_BUILD_DIR;
  char name[] = "/tmp/qvbench.XXXXXX";
  if (mkdtemp(name) == nullptr) return 1;
  const std::string work = name;
  const std::string log = work + "/log.txt";
  const std::string generated = work + "/generated", imported = work + "/imported";
  const std::string qvio = build + "/qvio";
  const std::size_t n = static_cast<std::size_t>(cards);
  fs::create_directory(imported);  // an import goes into a data directory that is there

  std::printf("%ld cards; the log of every run in %s while it runs\n\n", cards, log.c_str());
  if (!RunProgram({build + "/qvgen", generated, std::to_string(cards), "1"}, log).ok) {
    std::fprintf(stderr, "qvgen failed; see %s\n", log.c_str());
    return 1;
  }
  const Run export4 =
      RunProgram({qvio, "--data", generated, "export", "vcard", "-o", work + "/cards.vcf"}, log);
  Row("qvio", "export vCard 4.0", export4, n, CountIn(work + "/cards.vcf", "BEGIN:VCARD") == n);
  const Run export3 = RunProgram({qvio, "--data", generated, "export", "vcard", "--version", "3.0",
                                  "-o", work + "/cards3.vcf"},
                                 log);
  Row("qvio", "export vCard 3.0", export3, n, CountIn(work + "/cards3.vcf", "BEGIN:VCARD") == n);
  const Run import =
      RunProgram({qvio, "--data", imported, "import", "vcard", work + "/cards.vcf"}, log);
  const Run again =
      RunProgram({qvio, "--data", imported, "export", "vcard", "-o", work + "/again.vcf"}, log);
  Row("qvio", "import vCard 4.0", import, n, CountIn(work + "/again.vcf", "BEGIN:VCARD") == n);
  Row("qvio", "export the imported, 4.0", again, n,
      CountIn(work + "/again.vcf", "BEGIN:VCARD") == n);
  const Run csv =
      RunProgram({qvio, "--data", imported, "export", "csv", "-o", work + "/cards.csv"}, log);
  Row("qvio", "export CSV", csv, n, RowsIn(work + "/cards.csv") == n + 1);

  if (OnPath("abook")) {
    const std::string book = work + "/book.abook";
    const Run abookImport =
        RunProgram({"abook", "--convert", "--informat", "vcard", "--infile", work + "/cards3.vcf",
                    "--outformat", "abook", "--outfile", book},
                   log);
    Row("abook", "import vCard 3.0", abookImport, n, CountIn(book, "\nname=") == n);
    const Run abookExport =
        RunProgram({"abook", "--convert", "--informat", "abook", "--infile", book, "--outformat",
                    "vcard", "--outfile", work + "/abook.vcf"},
                   log);
    Row("abook", "export vCard", abookExport, n, CountIn(work + "/abook.vcf", "BEGIN:VCARD") == n);
    const Run abookCsv = RunProgram({"abook", "--convert", "--informat", "abook", "--infile", book,
                                     "--outformat", "csv", "--outfile", work + "/abook.csv"},
                                    log);
    Row("abook", "export CSV", abookCsv, n, RowsIn(work + "/abook.csv") == n);
  } else {
    std::printf("abook  is not installed: its rows are left out\n");
  }
  std::error_code ignored;
  fs::remove_all(work, ignored);
  return 0;
}
