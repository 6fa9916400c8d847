// An import that fails on a full disk says truly what became of it: nothing
// changed (exit 1) when it failed before reaching the journal, saved (exit 4)
// when it failed after, and readers and the next start find exactly that.  The full
// disk is a file size limit: a write past it fails as on a full disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "fixture_files.h"
#include "run_tool.h"

namespace qv {
namespace {

using testing::BuiltProgram;
using testing::Quoted;
using testing::RunCommand;
using testing::ScratchDirectory;

std::string Qvio(const std::string& data, const std::string& arguments) {
  return BuiltProgram("qvio") + " --data " + Quoted(data) + " " + arguments;
}

// The command with no file allowed to grow past `bytes`; the signal such a
// write raises is ignored, so that the write fails instead.
std::string Limited(const std::string& command, std::uintmax_t bytes) {
  return "sh -c " +
         Quoted("trap '' XFSZ; exec prlimit --fsize=" + std::to_string(bytes) + " " + command);
}

int ContactCount(const std::string& data) {
  const testing::RunResult run = RunCommand(Qvio(data, "export csv"));
  int rows = 0;
  for (char c : run.output) rows += c == '\n';
  return rows - 2;  // the header row and the summary line
}

class FullDiskImport : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RunCommand(BuiltProgram("qvgen") + " " + Quoted(data_) + " 200 3").exitCode, 0);
    cards_ = testing::FixturePath("names.vcf");
    before_ = ContactCount(data_);
    ASSERT_GT(before_, 100);
  }
  ScratchDirectory scratch_;
  std::string data_ = scratch_ / "data";
  std::string cards_;
  int before_ = 0;
};

TEST_F(FullDiskImport, FullBeforeTheJournalChangesNothing) {
  const testing::RunResult run =
      RunCommand(Limited(Qvio(data_, "import vcard " + Quoted(cards_)), 4096));
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_NE(run.output.find("Disk write error"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("nothing was changed"), std::string::npos) << run.output;
  EXPECT_EQ(ContactCount(data_), before_);
}

TEST_F(FullDiskImport, FullAfterTheJournalIsSavedAndCompletedAtTheNextStart) {
  // The contacts file (without deleted records to reuse) cannot grow by a
  // record; the journal of a few cards fits.
  const std::uintmax_t contacts = std::filesystem::file_size(data_ + "/LS1.DAT");
  const testing::RunResult run =
      RunCommand(Limited(Qvio(data_, "import vcard " + Quoted(cards_)), contacts));
  EXPECT_EQ(run.exitCode, 4) << run.output;
  EXPECT_NE(run.output.find("Disk write error"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("saved and will be completed at the next start"), std::string::npos)
      << run.output;
  // An export reads the saved import through the journal and leaves the
  // journal to the next start of a writer, which completes it.
  const std::string journal = data_ + "/ZVJOURN.JNL";
  const std::uintmax_t saved = std::filesystem::file_size(journal);
  const testing::RunResult next = RunCommand(Qvio(data_, "export csv -o /dev/null"));
  EXPECT_EQ(next.exitCode, 0) << next.output;
  EXPECT_EQ(next.output.find("Journal recovered"), std::string::npos) << next.output;
  EXPECT_GT(ContactCount(data_), before_);
  EXPECT_EQ(std::filesystem::file_size(journal), saved);
  const int seen = ContactCount(data_);
  // The next writer (an import once the disk has room) completes it first.
  const testing::RunResult again = RunCommand(Qvio(data_, "import vcard " + Quoted(cards_)));
  EXPECT_EQ(again.exitCode, 0) << again.output;
  EXPECT_NE(again.output.find("Journal recovered"), std::string::npos) << again.output;
  EXPECT_EQ(ContactCount(data_) - seen, seen - before_);
  EXPECT_EQ(
      RunCommand(BuiltProgram("qvdb") + " check " + Quoted(data_ + "/LS1.DAT") + " 672").exitCode,
      0);
}

}  // namespace
}  // namespace qv
