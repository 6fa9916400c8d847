// The engine against SQLite on the same work, one run, four tables of
// figures: time per phase on each side, the ratio ours / SQLite, and each
// side's peak memory, first with all the work in one transaction, then with
// a transaction for every insert and delete; then one transaction larger
// than the engine holds in memory, and the durable commit of one contact.
// In the first table the engine runs twice: with the product's four page
// buffers, and with 64 as an experiment showing what the small page stack
// costs.
//
//   engine_vs_sqlite [record count]      (default 100000)
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/child_process.h"
#include "bench/durable_commit.h"
#include "bench/large_group.h"
#include "bench/phases.h"
#include "bench/store.h"
#include "bench/workload.h"
#include "engine/data_file.h"

namespace qv::bench {
namespace {

constexpr int kDefaultRecordCount = 100000;
// The same number of buffers InitEngine sets up by itself, so passing it to the engine store
// measures the engine as the product runs it.
constexpr int kProductPageBuffers = 4;
constexpr int kExperimentPageBuffers = 64;
constexpr int kDurableCommits = 1000;

// One column of a table. In a vector of sides SQLite has to be the first, because PrintTable
// divides by that entry.
struct Side {
  std::string title;
  SideResult result;
};

using StoreMaker = std::function<std::unique_ptr<Store>()>;

// The store is made in the child, so that its memory counts there alone.
SideResult RunStore(const std::string& directory, int recordCount, const StoreMaker& make) {
  // The child reports in two ways: the phase times through the reference, the size on disk as the
  // return value, taken once the phases are over. The workload is built before the store and
  // outside RunPhases.
  return RunInChild(directory, [=](PhaseTimes& times) {
    Workload workload = MakeWorkload(recordCount);
    std::unique_ptr<Store> store = make();
    times = RunPhases(*store, workload);
    return store->BytesOnDisk();
  });
}

// The harness alone: the workload in memory, no store.  Every side's peak
// includes this much.
SideResult RunBaseline(const std::string& directory, int recordCount) {
  // The times stay as they were given, and no bytes are reported; Main uses only the peak memory
  // and the ok flag of a baseline.
  return RunInChild(directory, [=](PhaseTimes&) {
    Workload workload = MakeWorkload(recordCount);
    return 0LL;
  });
}

double Milliseconds(const SideResult& side, int phase) { return side.times.seconds[phase] * 1e3; }

// The sum of the phases, so building the workload and making the store are not in it.
double TotalMilliseconds(const SideResult& side) {
  double total = 0;
  for (int phase = 0; phase < kPhaseCount; ++phase) total += Milliseconds(side, phase);
  return total;
}

// Needs at least one side, and SQLite's figures must not be zero, since every ratio divides by
// them. Main calls this only after checking that each side in the table succeeded.
void PrintTable(const char* title, const std::vector<Side>& sides) {
  const SideResult& sqlite = sides[0].result;
  std::printf("%s\n\n", title);
  std::printf("%-22s %12s", "phase (ms)", sides[0].title.c_str());
  for (size_t i = 1; i < sides.size(); ++i)
    std::printf(" %14s %7s", sides[i].title.c_str(), "ratio");
  std::printf("\n");
  // Takes any callable from a SideResult to a double and applies it to each side: 200.0 for SQLite
  // and 150.0 for ours print a ratio of 0.75. The result goes straight to printf's %f, so an
  // integer result would be undefined behaviour.
  auto row = [&](const char* name, auto value) {
    std::printf("%-22s %12.1f", name, value(sqlite));
    for (size_t i = 1; i < sides.size(); ++i)
      std::printf(" %14.1f %7.2f", value(sides[i].result), value(sides[i].result) / value(sqlite));
    std::printf("\n");
  };
  for (int phase = 0; phase < kPhaseCount; ++phase)
    row(PhaseName(static_cast<Phase>(phase)),
        [phase](const SideResult& side) { return Milliseconds(side, phase); });
  row("total", TotalMilliseconds);
  std::printf("\n");
  // The cast is needed because row prints with %f; the next row gets its double from dividing by
  // 1024.0.
  row("peak memory (KiB)", [](const SideResult& side) { return double(side.peakMemoryKiB); });
  row("files on disk (KiB)", [](const SideResult& side) { return side.bytesOnDisk / 1024.0; });
  std::printf("\n");
}

// The three vectors run in parallel: entry i of each belongs to counts[i]. The baseline is that of
// the largest count only.
void PrintLargeGroups(const std::vector<int>& counts, const std::vector<SideResult>& ours,
                      const std::vector<SideResult>& sqlite, const SideResult& baseline) {
  // The limit is read from default settings, so the text follows the engine's default. The shift
  // turns bytes into whole MiB: 8,388,608 would print as 8.
  std::printf(
      "One transaction of every insert, committed durably (ours: one group, spilled\n"
      "into the files past %zu MiB; SQLite: journal_mode=DELETE, synchronous=FULL):\n\n",
      EngineSettings{}.GroupMemoryLimit >> 20);
  std::printf("%-10s %12s %12s %7s %14s %14s\n", "records", "SQLite ms", "ours ms", "ratio",
              "SQLite KiB", "ours KiB");
  for (std::size_t i = 0; i < counts.size(); ++i)
    std::printf("%-10d %12.1f %12.1f %7.2f %14ld %14ld\n", counts[i],
                sqlite[i].times.seconds[0] * 1e3, ours[i].times.seconds[0] * 1e3,
                ours[i].times.seconds[0] / sqlite[i].times.seconds[0], sqlite[i].peakMemoryKiB,
                ours[i].peakMemoryKiB);
  std::printf("(peak memory with the harness, which for the largest count alone takes %ld KiB)\n\n",
              baseline.peakMemoryKiB);
}

void PrintCommits(const CommitTimes& ours, const CommitTimes& sqlite) {
  std::printf(
      "Durable commit, %d times each: one contact (a %d-byte record and its 14 keys)\n"
      "in one transaction, synced; SQLite one row of %d bytes and the same 14 keys,\n"
      "each indexed, journal_mode=WAL, synchronous=FULL.\n\n",
      kDurableCommits, ours.recordLength, sqlite.recordLength);
  std::printf("%-22s %12s %14s %7s\n", "commit (ms)", "SQLite", "ours", "ratio");
  // Three decimals here, where the tables have one: a commit of 0.000125 s prints as 0.125 ms
  // instead of 0.1.
  std::printf("%-22s %12.3f %14.3f %7.2f\n", "median", sqlite.medianSeconds * 1e3,
              ours.medianSeconds * 1e3, ours.medianSeconds / sqlite.medianSeconds);
  std::printf("%-22s %12.3f %14.3f %7.2f\n", "90th percentile", sqlite.p90Seconds * 1e3,
              ours.p90Seconds * 1e3, ours.p90Seconds / sqlite.p90Seconds);
  std::printf("%-22s %12.3f %14.3f %7.2f\n", "mean", sqlite.meanSeconds * 1e3,
              ours.meanSeconds * 1e3, ours.meanSeconds / sqlite.meanSeconds);
}

// Runs every measurement first, one after another, then removes the files, checks all results and
// only then prints. Returns 2 for a bad argument and 1 for a failed run.
int Main(int argc, char** argv) {
  // atoi gives 0 for text that is no number, so such an argument ends at the usage message too.
  int recordCount = argc > 1 ? std::atoi(argv[1]) : kDefaultRecordCount;
  if (recordCount < 2) {
    std::fprintf(stderr, "usage: %s [record count >= 2]\n", argv[0]);
    return 2;
  }
  // mkdtemp replaces the six X's in place, so the string must be writable; afterwards it holds the
  // name of the folder created.
  std::string pattern = (std::filesystem::temp_directory_path() / "qvbench.XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::filesystem::path root = pattern;

  SideResult baseline = RunBaseline(root / "baseline", recordCount);
  std::vector<Side> bulk;
  bulk.push_back({"SQLite", RunStore(root / "sqlite", recordCount,
                                     [] { return MakeSqliteStore(Transactions::One); })});
  // Gives the columns "ours, 4 buf" and "ours, 64 buf", in the folders ours4 and ours64.
  for (int buffers : {kProductPageBuffers, kExperimentPageBuffers}) {
    std::string count = std::to_string(buffers);
    bulk.push_back({"ours, " + count + " buf",
                    RunStore(root / ("ours" + count), recordCount,
                             [buffers] { return MakeEngineStore(buffers, Transactions::One); })});
  }
  std::vector<Side> perOperation;
  perOperation.push_back({"SQLite", RunStore(root / "sqlite-each", recordCount, [] {
                            return MakeSqliteStore(Transactions::PerOperation);
                          })});
  perOperation.push_back({"ours", RunStore(root / "ours-each", recordCount, [] {
                            return MakeEngineStore(kProductPageBuffers, Transactions::PerOperation);
                          })});
  // By default 100,000 and 1,000,000 records. The largest must stay last, because the baseline
  // below takes back().
  const std::vector<int> largeCounts = {recordCount, recordCount * 10};
  std::vector<SideResult> ourLarge, sqliteLarge;
  for (int count : largeCounts) {
    ourLarge.push_back(OurLargeGroup(root / "large-ours", count));
    sqliteLarge.push_back(SqliteLargeTransaction(root / "large-sqlite", count));
  }
  // The harness holds its workload in memory, so the first baseline, made with fewer records,
  // would not fit the largest count.
  const SideResult largeBaseline = RunBaseline(root / "large-baseline", largeCounts.back());
  CommitTimes ourCommits = OurDurableCommits(root / "commit-ours", kDurableCommits);
  // Ours runs first because its record length sets the size of SQLite's row. If it failed there is
  // no length to pass on, and the default CommitTimes, whose ok is false, counts as a failure as
  // well.
  CommitTimes sqliteCommits =
      ourCommits.ok
          ? SqliteDurableCommits(root / "commit-sqlite", kDurableCommits, ourCommits.recordLength)
          : CommitTimes{};
  // All figures are in memory by now, so the folder goes whether or not a run failed.
  std::filesystem::remove_all(root);

  // Failures are collected, not returned at once, so that one run of the program names each of
  // them.
  bool allOk = baseline.ok;
  for (const CommitTimes* commits : {&ourCommits, &sqliteCommits}) {
    if (commits->ok) continue;
    std::fprintf(stderr, "durable commit failed: %s\n", commits->error.c_str());
    allOk = false;
  }
  for (const std::vector<SideResult>* large : {&ourLarge, &sqliteLarge})
    for (const SideResult& side : *large)
      if (!side.ok) {
        std::fprintf(stderr, "large transaction failed: %s\n", side.error.c_str());
        allOk = false;
      }
  for (const std::vector<Side>* sides : {&bulk, &perOperation})
    for (const Side& side : *sides) {
      if (side.result.ok) continue;
      std::fprintf(stderr, "%s failed: %s\n", side.title.c_str(), side.result.error.c_str());
      allOk = false;
    }
  // No table is printed after a failure: figures left at zero would make the ratios meaningless.
  if (!allOk) return 1;
  std::printf("%d records of %d bytes, keys of %d characters; SQLite %s\n", recordCount,
              kRecordLength, kKeyLength, sqlite3_libversion());
  std::printf(
      "ratio = ours / SQLite (below 1: ours is faster or smaller).  Peak memory is each\n"
      "child's ru_maxrss; the harness alone (keys and orders in memory, no store)\n"
      "peaks at %ld KiB of it.\n\n",
      baseline.peakMemoryKiB);
  PrintTable("All the work in one transaction (SQLite: journal off; ours: no group), no sync:",
             bulk);
  PrintTable(
      "A transaction for every insert and delete, no sync (SQLite: WAL, autocommit,\n"
      "synchronous=OFF; ours: a group each, through the journal):",
      perOperation);
  PrintLargeGroups(largeCounts, ourLarge, sqliteLarge, largeBaseline);
  PrintCommits(ourCommits, sqliteCommits);
  return 0;
}

}  // namespace
}  // namespace qv::bench

int main(int argc, char** argv) { return qv::bench::Main(argc, argv); }
