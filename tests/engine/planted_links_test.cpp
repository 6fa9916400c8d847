// Files the engine makes hold personal data: they are made 0600 and never
// through a symbolic link that another user planted under their name.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "engine/transaction.h"
#include "tests/engine/engine_fixture.h"
#include "tests/engine/fatal_expectations.h"

namespace qv::testing {
namespace {

// Plants symbolic links to a victim file under names the engine is about to make, then checks that
// the victim still reads "keep" and that the link was refused or gone around. The victim lies
// beside the scratch directory, so a write through a link would show up outside it. The mode tests
// create real files and read their permission bits back. SetUp makes the victim before a test
// calls Plant, and TearDown takes it away again.
class PlantedLinkTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    victim_ = directory_ + "-victim";
    WriteBytes(victim_, {'k', 'e', 'e', 'p'});
  }
  void TearDown() override {
    // victim_ is a sibling of directory_, not a file in it, so clearing the directory would leave
    // it behind.
    std::remove(victim_.c_str());
    EngineTest::TearDown();
  }
  void Plant(const std::string& name) {
    ASSERT_EQ(symlink(victim_.c_str(), Path(name).c_str()), 0);
  }
  // Uses lstat, so a planted link is judged by itself and not by its target. The mask drops the
  // file type bits: a regular file's 0100600 comes back as 0600. A missing file gives 0, which
  // matches no mode expected here.
  static mode_t ModeOf(const std::string& path) {
    struct stat status = {};
    if (lstat(path.c_str(), &status) != 0) return 0;
    return status.st_mode & 07777;
  }
  static bool IsLink(const std::string& path) {
    struct stat status = {};
    return lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
  }
  std::string victim_;
};

TEST_F(PlantedLinkTest, DataAndIndexFilesAreNeverMadeOrOpenedThroughALink) {
  Plant("LS2.DAT");
  Plant("LS2.K1");
  DataFile data;
  IndexFile index;
  EngineResult created = CreateDataFile(data, "LS2.DAT", 40);
  EXPECT_EQ(created.outcome, Outcome::Refused);
  EXPECT_EQ(created.error, platform::kDosAccessDenied);
  EXPECT_EQ(OpenDataFile(data, "LS2.DAT", 40).outcome, Outcome::Refused);
  EXPECT_EQ(OpenIndexFile(index, "LS2.K1", 10, false).outcome, Outcome::Refused);
  // Unlike the three calls above, a refused index creation gives no result to compare but ends in
  // the fatal screen.
  EXPECT_FATAL(CreateIndexFile(index, "LS2.K1", 10, false), FatalScreen(5, "File access denied"));
  EXPECT_EQ(FileText(victim_), "keep");
  EXPECT_TRUE(IsLink(Path("LS2.DAT")));
}

TEST_F(PlantedLinkTest, NewFilesAreTheOwnersAloneAndOldOnesKeepTheirMode) {
  DataFile data;
  IndexFile index;
  ASSERT_TRUE(CreateDataFile(data, "LS1.DAT", 40));
  ASSERT_TRUE(CreateIndexFile(index, "LS1.K1", 10, false));
  RecoverJournal(directory_.c_str());
  BeginUpdate();
  int32_t number = 0;
  InsertRecord(data, number, Record(40, 'a').data());
  CommitUpdate();
  CloseIndexFile(index);
  CloseDataFile(data);
  for (const char* name : {"LS1.DAT", "LS1.K1", kJournalName}) EXPECT_EQ(ModeOf(Path(name)), 0600u);
  // A file the user opened up for others stays so when it is made again.
  ASSERT_EQ(chmod(Path("LS1.DAT").c_str(), 0640), 0);
  // The file exists by now, so this creation goes over it, and 0640 can only come from the chmod.
  ASSERT_TRUE(CreateDataFile(data, "LS1.DAT", 40));
  CloseDataFile(data);
  EXPECT_EQ(ModeOf(Path("LS1.DAT")), 0640u);
}

TEST_F(PlantedLinkTest, TheJournalIsMadeBesideAPlantedTemporaryName) {
  Plant("ZVJOURN.TMP");
  DataFile data;
  ASSERT_TRUE(CreateDataFile(data, "LS1.DAT", 40));
  RecoverJournal(directory_.c_str());
  BeginUpdate();
  int32_t number = 0;
  InsertRecord(data, number, Record(40, 'a').data());
  CommitUpdate();
  CloseDataFile(data);
  EXPECT_EQ(FileText(victim_), "keep");
  EXPECT_FALSE(IsLink(Path(kJournalName)));
  EXPECT_EQ(ModeOf(Path(kJournalName)), 0600u);
}

TEST_F(PlantedLinkTest, TheErrorReportNeverWritesThroughALink) {
  DataFile data;
  ASSERT_TRUE(CreateDataFile(data, "LS1.DAT", 40));
  Plant(kErrorReportName);
  // Record 0 is the status record; writing it is a sure way to a fatal error, and so to an error
  // report.
  EXPECT_FATAL(WriteRecord(data, 0, Record(40, 'a').data()),
               FatalScreen(2000, "Illegal attempt to alter STATUS record"));
  EXPECT_EQ(FileText(victim_), "keep");
  EXPECT_TRUE(IsLink(Path(kErrorReportName)));
  std::remove(Path(kErrorReportName).c_str());
  // Without the link the report is written, for its owner only.
  EXPECT_FATAL(WriteRecord(data, 0, Record(40, 'a').data()),
               FatalScreen(2000, "Illegal attempt to alter STATUS record"));
  EXPECT_EQ(ModeOf(Path(kErrorReportName)), 0600u);
  CloseDataFile(data);
}

}  // namespace
}  // namespace qv::testing
