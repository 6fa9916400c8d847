// The exchange tool as a user runs it, on files made by qvgen.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/files.h"
#include "fixture_files.h"
#include "run_tool.h"
#include "tests/records/test_files.h"

namespace qv {
namespace {

using testing::BuiltProgram;
using testing::Quoted;
using testing::ReadWholeFile;
using testing::RunCommand;
using testing::ScratchDirectory;

// `data` may be any path, as it is quoted here; `arguments` is read by the shell, so paths in it
// must come through `Quoted` first.
std::string Qvio(const std::string& data, const std::string& arguments) {
  return BuiltProgram("qvio") + " --data " + Quoted(data) + " " + arguments;
}

// Each search starts one character after the last match, so overlapping matches count too: "aa" is
// found twice in "aaa". None of the strings searched for here can overlap itself.
std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++count;
  return count;
}

// Each test gets a scratch directory and a generated database of its own, so a test may import
// into it or remove files from it without touching another. The counts of 60 below are the 60
// passed to qvgen in `SetUp`; 5 is the seed.
class QvioTool : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in `SetUp` makes googletest skip the test body, so no test runs on a
    // database that was not made.
    const testing::RunResult made =
        RunCommand(BuiltProgram("qvgen") + " " + Quoted(data_) + " 60 5");
    ASSERT_EQ(made.exitCode, 0) << made.output;
  }
  // Must stay above `data_`: members are initialized in the order they are declared, and `data_`
  // takes its path from this one.
  ScratchDirectory scratch_;
  std::string data_ = scratch_ / "data";
};

TEST_F(QvioTool, ExportsEveryContactInEachFormat) {
  for (const char* version : {"4.0", "3.0"}) {
    const testing::RunResult run =
        RunCommand(Qvio(data_, std::string("export vcard --version ") + version + " -o " +
                                   Quoted(scratch_ / "out.vcf")));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string cards = ReadWholeFile(scratch_ / "out.vcf");
    EXPECT_EQ(Count(cards, "BEGIN:VCARD\r\n"), 60u);
    EXPECT_EQ(Count(cards, std::string("VERSION:") + version + "\r\n"), 60u);
  }
  const testing::RunResult csv = RunCommand(Qvio(data_, "export csv"));
  ASSERT_EQ(csv.exitCode, 0) << csv.output;
  // Exact only as long as no field holds a line end of its own: 1 + 60 = 61.
  EXPECT_EQ(Count(csv.output, "\r\n"), 61u);  // the header and 60 rows
  const testing::RunResult ical =
      RunCommand(Qvio(data_, "export ical --output " + Quoted(scratch_ / "out.ics")));
  ASSERT_EQ(ical.exitCode, 0) << ical.output;
  const std::string calendar = ReadWholeFile(scratch_ / "out.ics");
  // Starts and ends are summed over both kinds, so an item cut off before its END line upsets the
  // balance. The two checks after this one keep it from holding as 0 = 0.
  EXPECT_EQ(Count(calendar, "BEGIN:VEVENT") + Count(calendar, "BEGIN:VTODO"),
            Count(calendar, "END:VEVENT") + Count(calendar, "END:VTODO"));
  EXPECT_GT(Count(calendar, "BEGIN:VTODO"), 0u);
  EXPECT_GT(Count(calendar, "STATUS:COMPLETED"), 0u);
}

TEST_F(QvioTool, TheSameDataGivesTheSameUids) {
  const std::string first = RunCommand(Qvio(data_, "export vcard")).output;
  const std::string second = RunCommand(Qvio(data_, "export vcard")).output;
  EXPECT_EQ(first, second);
  // "\r\nUID:" is 6 characters, so the value starts at `at + 6`. Searching from `at + 2` steps
  // over the match's own line end to the one that closes the UID line. With a match at 10 and the
  // next line end at 20, it takes 20 - 10 - 6 = 4 characters from 16. The leading line end keeps
  // out "UID:" in the middle of a line.
  const auto uids = [](const std::string& text) {
    std::vector<std::string> found;
    for (std::size_t at = text.find("\r\nUID:"); at != std::string::npos;
         at = text.find("\r\nUID:", at + 1))
      found.push_back(text.substr(at + 6, text.find("\r\n", at + 2) - at - 6));
    return found;
  };
  const std::vector<std::string> a = uids(RunCommand(Qvio(data_, "export ical")).output);
  const std::vector<std::string> b = uids(RunCommand(Qvio(data_, "export ical")).output);
  EXPECT_EQ(a, b);
  // Sorting brings equal UIDs side by side, so `adjacent_find` reaching the end means there are no
  // duplicates.
  std::vector<std::string> sorted = a;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end())
      << "two items share a UID";
  // Another database has UIDs of its own, for the contacts and the items:
  // none is made from a record's place.  (qvgen makes the same database,
  // UIDs and all, from the same seed.)
  const std::string other = scratch_ / "other";
  ASSERT_EQ(RunCommand(BuiltProgram("qvgen") + " " + Quoted(other) + " 60 6").exitCode, 0);
  std::vector<std::string> both = uids(first);
  const std::vector<std::string> otherCards = uids(RunCommand(Qvio(other, "export vcard")).output);
  const std::vector<std::string> otherItems = uids(RunCommand(Qvio(other, "export ical")).output);
  // An empty list would make the comparison below pass without comparing anything, so the sizes
  // are checked first.
  ASSERT_EQ(otherCards.size(), 60u);
  ASSERT_GT(otherItems.size(), 0u);
  // With the contacts of `first` already in `both`, this makes four lists: contacts and items of
  // each database. A contact sharing a UID with an item is caught as well.
  for (const std::vector<std::string>* more : {&a, &otherCards, &otherItems})
    both.insert(both.end(), more->begin(), more->end());
  std::sort(both.begin(), both.end());
  EXPECT_EQ(std::adjacent_find(both.begin(), both.end()), both.end())
      << "a UID of one database in the other";
}

// The program's own cards read back: the same contacts with the same UIDs,
// and nothing kept beside the fields (what the fields write themselves is
// not kept twice).
TEST_F(QvioTool, ItsOwnCardsComeBackAsTheyWere) {
  for (const char* version : {"4.0", "3.0"}) {
    // A directory for each version, so that the second import also starts from an empty one. It
    // has to be created first, since the import refuses a directory that does not exist.
    const std::string again = scratch_ / (std::string("again") + version);
    const std::string cards = scratch_ / "cards.vcf";
    std::filesystem::create_directory(again);
    const std::string exported = std::string("export vcard --version ") + version;
    ASSERT_EQ(RunCommand(Qvio(data_, exported + " -o " + Quoted(cards))).exitCode, 0);
    const testing::RunResult imported = RunCommand(Qvio(again, "import vcard " + Quoted(cards)));
    ASSERT_EQ(imported.exitCode, 0) << imported.output;
    // Whole outputs are compared, so the order of the cards must survive the round trip along with
    // their contents.
    EXPECT_EQ(RunCommand(Qvio(again, exported)).output, RunCommand(Qvio(data_, exported)).output);
    EXPECT_EQ(std::filesystem::file_size(again + "/QVPROPS.DAT"),
              std::filesystem::file_size(data_ + "/QVPROPS.DAT"));
  }
}

TEST_F(QvioTool, AgendaListsTheComingDaysInOrder) {
  const testing::RunResult run = RunCommand(Qvio(data_, "agenda 60 --from 2026-03-01"));
  ASSERT_EQ(run.exitCode, 0) << run.output;
  std::vector<std::string> days;
  std::istringstream lines(run.output);
  // Keeps the lines that start like "2026-03-01", with dashes at 4 and 7 and more text after the
  // date. The size is tested first, so that short lines are never indexed.
  for (std::string line; std::getline(lines, line);)
    if (line.size() > 10 && line[4] == '-' && line[7] == '-') days.push_back(line.substr(0, 10));
  // Fatal, because `front()` and `back()` below need a list that is not empty; with several days
  // the order check also has something to compare.
  ASSERT_GT(days.size(), 3u) << run.output;
  // Dates written year, month, day sort as text in the order of time, so plain string comparison
  // is enough here and below.
  EXPECT_TRUE(std::is_sorted(days.begin(), days.end()));
  EXPECT_GE(days.front(), "2026-03-01");
  // Sixty days from March 1 are the 31 of March and 29 of April, so April 29 is the last day
  // allowed and April 30 the first one out.
  EXPECT_LT(days.back(), "2026-04-30");
}

// Beside a program that holds the files, the reading commands read them
// and the writing ones are refused.
TEST_F(QvioTool, ReadsBesideTheProgramAndRefusesToWriteWhileItHoldsTheFiles) {
  int error = 0;
  // The program holds its files as this open does: read/write, exclusive.
  const int handle = platform::OpenFile((data_ + "/LS1.DAT").c_str(), 2, &error);
  ASSERT_GE(handle, 0);
  const testing::RunResult vcards = RunCommand(Qvio(data_, "export vcard"));
  EXPECT_EQ(vcards.exitCode, 0) << vcards.output;
  EXPECT_EQ(Count(vcards.output, "BEGIN:VCARD"), 60u);
  for (const char* command : {"export csv", "export ical", "agenda 30"}) {
    const testing::RunResult run = RunCommand(Qvio(data_, command));
    EXPECT_EQ(run.exitCode, 0) << command << ": " << run.output;
  }
  // Has to run before `CloseFile`: once the handle is closed nothing holds the files, and the
  // import would no longer be refused.
  const testing::RunResult import =
      RunCommand(Qvio(data_, "import vcard " + Quoted(testing::FixturePath("names.vcf"))));
  platform::CloseFile(handle, &error);
  EXPECT_EQ(import.exitCode, 1);
  EXPECT_NE(import.output.find("in use by Quorvantel"), std::string::npos) << import.output;
}

// A file is replaced whole; a pipe (like a device) is written to, never
// replaced; a symbolic link keeps naming the file it names.
TEST_F(QvioTool, OutputGoesIntoFilesPipesAndLinksWithoutReplacingThem) {
  const std::string fifo = scratch_ / "pipe", copy = scratch_ / "copy.vcf";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Opening a pipe to write waits for a reader, so `cat` is started in the background first.
  // `wait` lets it finish the copy before the test reads it. The exit code is that of `wait`; that
  // the export worked shows in the 60 cards of the copy.
  const testing::RunResult run =
      RunCommand("cat " + Quoted(fifo) + " > " + Quoted(copy) + " & " +
                 Qvio(data_, "export vcard -o " + Quoted(fifo)) + "; wait");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));
  EXPECT_EQ(Count(ReadWholeFile(copy), "BEGIN:VCARD"), 60u);

  const std::string target = scratch_ / "target.csv", link = scratch_ / "link.csv";
  // The target does not exist yet, so the export has to create it through the link.
  std::filesystem::create_symlink(target, link);
  EXPECT_EQ(RunCommand(Qvio(data_, "export csv -o " + Quoted(link))).exitCode, 0);
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_GE(Count(ReadWholeFile(target), "\r\n"), 61u);
  EXPECT_EQ(RunCommand(Qvio(data_, "export csv -o " + Quoted(scratch_.Path()))).exitCode, 1);
}

// Counts by a new run of the tool on the stored files, so a test sees what was really written and
// not what the import reported.
int ExportedContacts(const std::string& data) {
  return static_cast<int>(Count(RunCommand(Qvio(data, "export vcard")).output, "BEGIN:VCARD"));
}

TEST_F(QvioTool, ABadFileAmongGoodOnesImportsNothing) {
  // The good file comes first, so an import that stored file by file would have added its contacts
  // before it met the bad one. The count of 60 further down shows that none of these rounds did.
  for (const char* bad : {"nul_byte.vcf", "invalid_utf8.vcf", "not_a_vcard.txt"}) {
    const testing::RunResult run =
        RunCommand(Qvio(data_, "import vcard " + Quoted(testing::FixturePath("line_ends_lf.vcf")) +
                                   " " + Quoted(testing::FixturePath(bad))));
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find(std::string(bad) + ":"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("nothing imported"), std::string::npos) << run.output;
  }
  const testing::RunResult csv = RunCommand(
      Qvio(data_, "import csv " + Quoted(testing::FixturePath("unbalanced_quotes.csv"))));
  EXPECT_EQ(csv.exitCode, 1) << csv.output;
  EXPECT_EQ(ExportedContacts(data_), 60);
  // Skipped cards: the others go in, and the exit code says some were left.
  const testing::RunResult partly = RunCommand(
      Qvio(data_, "import vcard " + Quoted(testing::FixturePath("truncated_last_card.vcf"))));
  // 3 stands between the other codes: 0 when every card went in, 1 when nothing was imported. The
  // one good card takes the count from 60 to 61.
  EXPECT_EQ(partly.exitCode, 3) << partly.output;
  EXPECT_NE(partly.output.find("1 contact imported, 1 card skipped"), std::string::npos)
      << partly.output;
  EXPECT_EQ(ExportedContacts(data_), 61);
  // An empty data directory gets its files, with the categories list.
  const std::string fresh = scratch_ / "fresh";
  std::filesystem::create_directory(fresh);
  EXPECT_EQ(
      RunCommand(Qvio(fresh, "import vcard " + Quoted(testing::FixturePath("names.vcf")))).exitCode,
      0);
  EXPECT_EQ(ExportedContacts(fresh), 3);
}

// A database that lost its categories list is refused as the program
// refuses it: nothing is copied in or made, its own index stays as it is.
TEST_F(QvioTool, ADatabaseWithoutItsCategoriesListIsRefusedAndKeepsItsFiles) {
  const std::string index = ReadWholeFile(data_ + "/CTGRIE1.K1");
  // Only the list goes; its index and the contacts stay. That sets this case apart from an empty
  // directory, where the import makes the list itself.
  std::filesystem::remove(data_ + "/CTGRIE1.DAT");
  const testing::RunResult run =
      RunCommand(Qvio(data_, "import vcard " + Quoted(testing::FixturePath("names.vcf"))));
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_NE(run.output.find("the categories list " + data_ + "/CTGRIE1.DAT is missing"),
            std::string::npos)
      << run.output;
  EXPECT_FALSE(std::filesystem::exists(data_ + "/CTGRIE1.DAT"));
  EXPECT_EQ(ReadWholeFile(data_ + "/CTGRIE1.K1"), index);
}

// An import that is refused leaves nothing behind: no directory that was
// not there, no files in one that holds only the categories.
TEST_F(QvioTool, ARefusedImportMakesNoDirectoryAndNoFile) {
  const std::string cards = Quoted(testing::FixturePath("names.vcf"));
  // Two levels are missing, and the check on the upper one shows that neither was made.
  const std::string missing = scratch_ / "no/such";
  const testing::RunResult run = RunCommand(Qvio(missing, "import vcard " + cards));
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_NE(run.output.find("no such directory"), std::string::npos) << run.output;
  EXPECT_FALSE(std::filesystem::exists(scratch_ / "no"));

  const std::string categoriesOnly = scratch_ / "categories";
  std::filesystem::create_directory(categoriesOnly);
  for (const char* name : {"CTGRIE1.DAT", "CTGRIE1.K1"})
    std::filesystem::copy_file(data_ + "/" + name, categoriesOnly + "/" + name);
  // Both files have faults, yet some cards are good. This shows that a directory with only the
  // categories can be imported into, so the refusal further down is due to the cards and not to
  // the directory.
  const testing::RunResult cut = RunCommand(Qvio(
      categoriesOnly, "import vcard " + Quoted(testing::FixturePath("truncated_last_card.vcf")) +
                          " " + Quoted(testing::FixturePath("broken_card.vcf"))));
  EXPECT_EQ(cut.exitCode, 3) << cut.output;
  // Reads the directory anew at each call. The names are sorted because `directory_iterator` gives
  // them in no set order, and the last check compares whole lists.
  const auto files = [&] {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(categoriesOnly))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  EXPECT_GT(files().size(), 2u);  // the good cards went in
  // The import above filled the directory, so it is rebuilt with just the two files.
  std::filesystem::remove_all(categoriesOnly);
  std::filesystem::create_directory(categoriesOnly);
  for (const char* name : {"CTGRIE1.DAT", "CTGRIE1.K1"})
    std::filesystem::copy_file(data_ + "/" + name, categoriesOnly + "/" + name);
  const std::string onlyCut = scratch_ / "cut.vcf";
  // The unnamed stream is closed at the end of the statement, so the file is complete before qvio
  // reads it. Its only card has no END:VCARD, which leaves nothing to import: exit code 1, not 3.
  std::ofstream(onlyCut) << "BEGIN:VCARD\nVERSION:3.0\nFN:Cut Short\n";
  const testing::RunResult nothing =
      RunCommand(Qvio(categoriesOnly, "import vcard " + Quoted(onlyCut)));
  EXPECT_EQ(nothing.exitCode, 1) << nothing.output;
  EXPECT_NE(nothing.output.find("nothing imported"), std::string::npos) << nothing.output;
  EXPECT_EQ(files(), (std::vector<std::string>{"CTGRIE1.DAT", "CTGRIE1.K1"}));

  const testing::RunResult directory =
      RunCommand(Qvio(data_, "import vcard " + Quoted(scratch_.Path())));
  EXPECT_EQ(directory.exitCode, 1) << directory.output;
  EXPECT_NE(directory.output.find(scratch_.Path() + " is a directory"), std::string::npos)
      << directory.output;
  EXPECT_EQ(ExportedContacts(data_), 60);
}

TEST_F(QvioTool, WrongArgumentsAndMissingDataAreClearErrors) {
  struct Case {
    std::string arguments;
    int exitCode;
    const char* words;
  };
  // These run on a good database, so the arguments alone cause each error. February 30 has the
  // right form but is no date, and `x.csv` is never made, so the charset must be what is reported.
  const Case cases[] = {
      {"export pdf", 2, "export writes vcard, csv, ical or aliases"},
      {"export vcard --version 2.1", 2, "not written"},
      {"agenda soon", 2, "DAYS must be"},
      {"agenda 3 --from 2026-02-30", 2, "--from takes"},
      {"frobnicate", 2, "unknown command"},
      {"import vcard", 2, "at least one file"},
      {"import csv --charset KOI8-R x.csv", 2, "not known"},
  };
  for (const Case& c : cases) {
    const testing::RunResult run = RunCommand(Qvio(data_, c.arguments));
    EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments;
    EXPECT_NE(run.output.find(c.words), std::string::npos) << run.output;
  }
  // Exit code 1 and not 2: the arguments are right, but the data is not there.
  const testing::RunResult missing = RunCommand(Qvio(scratch_ / "nowhere", "export csv"));
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.output.find("holds no contacts"), std::string::npos) << missing.output;
  // Run without `--data`, which help and version must not ask for.
  EXPECT_EQ(RunCommand(BuiltProgram("qvio") + " --help").exitCode, 0);
  EXPECT_NE(RunCommand(BuiltProgram("qvio") + " --version").output.find("qvio "),
            std::string::npos);
}

}  // namespace
}  // namespace qv
