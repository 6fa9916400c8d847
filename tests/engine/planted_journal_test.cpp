// A journal is replayed only into the files beside it that it was written
// for: one planted to write elsewhere is refused with nothing written, and
// one moved or copied along with its files is replayed where it now lies.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "engine/internal/journal_format.h"
#include "engine/transaction.h"
#include "tests/engine/engine_fixture.h"

namespace qv::testing {
namespace {

// Runs RecoverJournal on journals made in two ways, and compares its report with what is then on
// disk. PlantedJournalTest builds them from single frames and watches a victim file outside the
// test directory, whose text must stay "keep". MovedDirectoryTest gets a real one from a child
// process that ends between its commit and the close of its file, then recovers it in a copy and
// in a renamed directory. All of them work on a T.DAT with records of kLength bytes.
constexpr int kLength = 40;

class PlantedJournalTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // Lies next to the test directory and not in it, so both an absolute path and one through ".."
    // can name it.
    victim_ = directory_ + "-victim";
    WriteBytes(victim_, {'k', 'e', 'e', 'p'});
    DataFile data;
    ASSERT_TRUE(CreateDataFile(data, "T.DAT", kLength));
    CloseDataFile(data);
  }
  void TearDown() override {
    std::remove(victim_.c_str());
    EngineTest::TearDown();
  }

  // A well-formed journal whose one committed group writes "owned" at the
  // start of the file it names, as another user could write it.
  void PlantJournal(const std::string& at, const std::string& named) {
    std::vector<uint8_t> bytes = MakeJournalHeader(directory_);
    // The frames' CRC chain starts from the CRC of the header without its last four bytes. With
    // that right, a refusal comes from the file named and not from a broken chain.
    FrameWriter frames(Crc32(bytes.data(), kJournalHeaderSize - 4));
    frames.FileName(0, named);
    const uint8_t owned[] = {'o', 'w', 'n', 'e', 'd'};
    frames.Write(0, 0, owned, sizeof owned);
    frames.Commit();
    bytes.insert(bytes.end(), frames.Bytes().begin(), frames.Bytes().end());
    WriteBytes(at, bytes);
  }

  std::string victim_;
};

// Tells recovery which names belong to the application: T.DAT alone.
bool OnlyTheContacts(const std::string& name) { return name == "T.DAT"; }

TEST_F(PlantedJournalTest, AJournalNamingAnythingButItsOwnFilesWritesNothing) {
  struct Case {
    const char* what;
    // Run inside the loop and not while the table is built, because each case needs the directory
    // as the one before it left it.
    std::function<void()> plant;
    const char* messagePart;
  };
  const std::string journal = Path(kJournalName);
  const Case cases[] = {
      {"an absolute path", [&] { PlantJournal(journal, victim_); }, "which is not a data file"},
      {"a path up and out",
       [&] { PlantJournal(journal, "../" + victim_.substr(victim_.rfind('/') + 1)); },
       "which is not a data file"},
      {"a file the application does not own",
       [&] {
         // The file really exists, so it is refused for its name and not for being absent.
         WriteBytes(Path("NOTES.TXT"), {'n'});
         PlantJournal(journal, "NOTES.TXT");
       },
       "NOTES.TXT, which is not a data file"},
      {"its own file's name, planted as a link",
       [&] {
         // The name passes OnlyTheContacts, so only the check for a link can keep the write from
         // reaching the victim.
         std::remove(Path("T.DAT").c_str());
         ASSERT_EQ(symlink(victim_.c_str(), Path("T.DAT").c_str()), 0);
         PlantJournal(journal, "T.DAT");
       },
       "T.DAT, which is a symbolic link"},
      {"a journal that is a link",
       [&] {
         // The contents would be acceptable here; it is the journal itself that is reached through
         // a link.
         PlantJournal(victim_ + ".jnl", "T.DAT");
         ASSERT_EQ(symlink((victim_ + ".jnl").c_str(), journal.c_str()), 0);
       },
       "is a symbolic link"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.plant();
    // Kept to show that a refusal leaves the journal as it was, too.
    std::vector<uint8_t> planted = FileBytes(journal);
    RecoveryReport report = RecoverJournal(directory_.c_str(), OnlyTheContacts);
    EXPECT_EQ(report.outcome, RecoveryOutcome::Refused);
    EXPECT_NE(report.message.find(c.messagePart), std::string::npos) << report.message;
    EXPECT_NE(report.message.find("no file was changed"), std::string::npos) << report.message;
    EXPECT_EQ(FileText(victim_), "keep");
    EXPECT_EQ(FileBytes(journal), planted);
    // Removing a link leaves its target, so the file behind the last case's link is removed by its
    // own name. In the other cases that call finds nothing.
    std::remove(journal.c_str());
    std::remove((victim_ + ".jnl").c_str());
    struct stat status = {};
    // lstat looks at the link itself, where stat would follow it to the victim. A real T.DAT is
    // put back for the cases that follow.
    if (lstat(Path("T.DAT").c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
      std::remove(Path("T.DAT").c_str());
      DataFile data;
      ASSERT_TRUE(CreateDataFile(data, "T.DAT", kLength));
      CloseDataFile(data);
    }
  }
}

TEST_F(PlantedJournalTest, AJournalOfAnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "only the superuser can give a file to another user";
  PlantJournal(Path(kJournalName), "T.DAT");
  // The name and contents are acceptable, which leaves the owner as the only ground for refusing.
  ASSERT_EQ(chown(Path(kJournalName).c_str(), 65534, 65534), 0);
  std::vector<uint8_t> data = FileBytes(Path("T.DAT"));
  RecoveryReport report = RecoverJournal(directory_.c_str(), OnlyTheContacts);
  EXPECT_EQ(report.outcome, RecoveryOutcome::Refused);
  EXPECT_NE(report.message.find("belongs to another user"), std::string::npos) << report.message;
  EXPECT_EQ(FileBytes(Path("T.DAT")), data);
}

// A run that committed a group and lost the power before its files had it:
// the journal holds the group, the files do not.
class MovedDirectoryTest : public EngineTest {
 protected:
  // The update runs in a child that ends by std::_Exit, which runs no destructors or exit
  // handlers, so nothing closes the file after the commit.
  void CommitAndLoseThePower() {
    DataFile data;
    ASSERT_TRUE(CreateDataFile(data, "T.DAT", kLength));
    CloseDataFile(data);
    EXPECT_EXIT(
        {
          RecoverJournal(directory_.c_str());
          DataFile file;
          OpenDataFile(file, "T.DAT", kLength);
          BeginUpdate();
          int32_t number = 0;
          InsertRecord(file, number, Record(kLength, 'x').data());
          CommitUpdate();
          std::_Exit(0);  // the files' status record never written at a close
        },
        ::testing::ExitedWithCode(0), "");
  }
  // Gives -1 if the file cannot be opened, to tell that apart from a file with no live records.
  int LiveRecordsIn(const std::string& directory) {
    DataFile file;
    if (!OpenDataFile(file, (directory + "/T.DAT").c_str(), kLength)) return -1;
    int count = LiveRecordCount(file);
    CloseDataFile(file);
    return count;
  }
};

TEST_F(MovedDirectoryTest, AJournalIsReplayedWhereverItsDirectoryNowLies) {
  CommitAndLoseThePower();
  const std::string copied = directory_ + "-copy";
  const std::string moved = directory_ + "-moved";
  // Copied before any recovery has run, so both directories start with the same journal still to
  // be replayed. The -a keeps owners and modes as they were.
  ASSERT_EQ(std::system(("cp -a '" + directory_ + "' '" + copied + "'").c_str()), 0);
  // From the root a bare file name no longer finds the files by chance; recovery has to work from
  // the directory it is given.
  ASSERT_EQ(chdir("/"), 0);
  ASSERT_EQ(rename(directory_.c_str(), moved.c_str()), 0);
  for (const std::string& place : {copied, moved}) {
    SCOPED_TRACE(place);
    RecoveryReport report = RecoverJournal(place.c_str());
    EXPECT_EQ(report.outcome, RecoveryOutcome::Recovered) << report.message;
    EXPECT_EQ(LiveRecordsIn(place), 1);
    // Its journal now holds nothing: the next start and commit go on there.
    EXPECT_EQ(RecoverJournal(place.c_str()).outcome, RecoveryOutcome::Clean);
    DataFile file;
    ASSERT_TRUE(OpenDataFile(file, (place + "/T.DAT").c_str(), kLength));
    BeginUpdate();
    int32_t number = 0;
    InsertRecord(file, number, Record(kLength, 'y').data());
    CommitUpdate();
    CloseDataFile(file);
    // The recovered record and the one just inserted make two.
    EXPECT_EQ(LiveRecordsIn(place), 2);
  }
  // The base fixture's TearDown expects its directory under the old name.
  ASSERT_EQ(rename(moved.c_str(), directory_.c_str()), 0);
  ASSERT_EQ(std::system(("rm -rf '" + copied + "'").c_str()), 0);
}

}  // namespace
}  // namespace qv::testing
