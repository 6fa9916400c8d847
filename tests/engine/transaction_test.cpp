// Groups of engine operations: held until the commit, abandoned whole,
// nested, and the recovery of a journal left by a power loss, good or bad.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include "engine/checker.h"
#include "engine/internal/journal_format.h"
#include "engine/transaction.h"
#include "platform/power_loss.h"
#include "tests/engine/crash_workload.h"
#include "tests/engine/engine_fixture.h"
#include "tests/engine/fatal_expectations.h"

namespace qv::testing {
namespace {

// Runs groups of record and key changes against one data file and one index, and compares the raw
// file bytes before and after each step. The fixtures build on each other: the plain one starts
// from empty files, the spilled one from 50 committed records and a small memory limit, and the
// hot journal one from a child process whose power is cut right after a commit. Tests recover the
// journal first, then open the files, change them inside a group, and close them before running
// the checkers or a further recovery.
constexpr int kLength = 40;
constexpr int kKeyLength = 8;

// Holds one data file and one index over it, both created empty and closed, so that each test
// picks the moment of recovery and opening. Add, Remove and Has keep the two in step: key "key<n>"
// leads to a record filled with the byte n.
class TransactionTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    CreateDataFile(data_, "T.DAT", kLength);
    CreateIndexFile(index_, "T.K1", kKeyLength, false);
    CloseFiles();
  }

  // The default "." relies on the scratch directory being the working directory; another directory
  // lets a test work on copies.
  void OpenFiles(const std::string& directory = ".") {
    OpenDataFile(data_, (directory + "/T.DAT").c_str(), kLength);
    OpenIndexFile(index_, (directory + "/T.K1").c_str(), kKeyLength, false);
  }
  void CloseFiles() {
    CloseIndexFile(index_);
    CloseDataFile(data_);
  }

  // Adds record `n` under the key "key<n>"; false if the key was taken.
  bool Add(int n) {
    // The record goes in before the key is tried, so a taken key would leave a record that no key
    // leads to; the tests add fresh numbers only. The fill byte wraps above 255: record 400 is
    // filled with 144, and Has wraps its number the same way.
    int32_t number = 0;
    InsertRecord(data_, number, Record(kLength, static_cast<uint8_t>(n)).data());
    std::string key = "key" + std::to_string(n);
    InsertKey(index_, number, key.data());
    return LastOk;
  }
  void Remove(int n) {
    std::string key = "key" + std::to_string(n);
    int32_t number = 0;
    RemoveKey(index_, number, key.data());
    // RemoveKey fills in the record number. Without this stop a missing key would go on to delete
    // record 0, the status record.
    ASSERT_TRUE(LastOk);
    DeleteRecord(data_, number);
  }
  // True only if the key is found and its record carries the bytes of n, so a key that leads to
  // the wrong record counts as absent.
  bool Has(int n) {
    std::string key = "key" + std::to_string(n);
    int32_t number = 0;
    LookupKey(index_, number, key.data());
    if (!LastOk) return false;
    std::vector<uint8_t> bytes(kLength);
    ReadRecord(data_, number, bytes.data());
    return bytes == Record(kLength, static_cast<uint8_t>(n));
  }
  // Joins the data file and the index into one run of bytes, data first. Tests that split it again
  // need the data file's length: 40 bytes per slot, the status record included.
  std::vector<uint8_t> Files(const std::string& directory = ".") {
    std::vector<uint8_t> bytes = FileBytes(directory + "/T.DAT");
    std::vector<uint8_t> index = FileBytes(directory + "/T.K1");
    bytes.insert(bytes.end(), index.begin(), index.end());
    return bytes;
  }

  DataFile data_;
  IndexFile index_;
};

TEST_F(TransactionTest, GroupReachesTheFilesOnlyAtCommitAndIsSeenInsideAtOnce) {
  // Recovery comes before the first commit; a journal still holding a committed group would
  // otherwise end that commit with error 1008.
  RecoverJournal(directory_.c_str());
  OpenFiles();
  std::vector<uint8_t> before = Files();
  BeginUpdate();
  for (int n = 1; n <= 60; ++n) ASSERT_TRUE(Add(n));  // splits the root
  EXPECT_TRUE(Has(1) && Has(60));
  EXPECT_EQ(LiveRecordCount(data_), 60);
  EXPECT_EQ(Files(), before) << "nothing may reach the files before the commit";
  CommitUpdate();
  EXPECT_TRUE(Has(1) && Has(60));
  EXPECT_EQ(Files(), before) << "a small commit waits in memory and the journal";
  // Pushes the waiting commit into the files without closing them, which shows that only the
  // writing was put off.
  WriteCommittedGroups();
  EXPECT_NE(Files(), before);
  CloseFiles();
  // Closing cuts the journal back: nothing is left to replay.
  const ParsedJournal journal = ParseJournal(FileBytes(Path(kJournalName)));
  EXPECT_TRUE(journal.headerValid);
  EXPECT_EQ(journal.committedGroups, 0);
  EXPECT_FALSE(journal.unfinishedGroup);
  EXPECT_TRUE(CheckIndexFileAt("T.K1", kKeyLength, false).Ok());
  EXPECT_TRUE(CheckDataFileAt("T.DAT", kLength).Ok());
  OpenFiles();
  EXPECT_TRUE(Has(1) && Has(60));
  EXPECT_EQ(LiveRecordCount(data_), 60);
  CloseFiles();
}

TEST_F(TransactionTest, TheJournalIsMadeLongOnceAndEachCutStartsANewGeneration) {
  RecoverJournal(directory_.c_str());
  std::vector<std::vector<uint8_t>> firstFrames;
  std::vector<uintmax_t> lengths;
  for (int round = 1; round <= 3; ++round) {
    OpenFiles();
    BeginUpdate();
    ASSERT_TRUE(Add(round));
    CommitUpdate();
    CloseFiles();  // a cut
    const std::vector<uint8_t> journal = FileBytes(Path(kJournalName));
    lengths.push_back(journal.size());
    // Skips the 512 byte header and keeps the frame that opens the journal's current generation.
    firstFrames.emplace_back(journal.begin() + 512, journal.begin() + 512 + kGenerationFrameSize);
  }
  EXPECT_GE(lengths[0], static_cast<uintmax_t>(Engine().CheckpointBytes));
  // Closing cuts the journal back by content and not by length, so later rounds reuse the space
  // made in the first.
  EXPECT_EQ(lengths[1], lengths[0]);
  EXPECT_EQ(lengths[2], lengths[0]);
  EXPECT_NE(firstFrames[0], firstFrames[1]);
  EXPECT_NE(firstFrames[1], firstFrames[2]);
}

TEST_F(TransactionTest, AbandonLeavesFilesHandlesAndPagesAsBefore) {
  RecoverJournal(directory_.c_str());
  OpenFiles();
  BeginUpdate();
  for (int n = 1; n <= 50; ++n) Add(n);
  CommitUpdate();
  // Taken while the commit of the 50 records may still wait in memory, so the later comparison
  // shows that abandoning writes nothing at all, while Has and the record count still see the 50.
  std::vector<uint8_t> before = Files();
  // A copy of the handle, because the group changes data_ itself as records come and go.
  DataFile dataBefore = data_;
  int32_t rootBefore = index_.root;

  BeginUpdate();
  for (int n = 51; n <= 120; ++n) Add(n);
  // Inside the group the count is now 50 + 70 - 40 = 80; after the abandon it must be 50 again.
  for (int n = 1; n <= 40; ++n) Remove(n);  // merges, released pages
  AbandonUpdate();

  EXPECT_EQ(Files(), before);
  EXPECT_EQ(index_.root, rootBefore);
  EXPECT_EQ(data_.firstFree, dataBefore.firstFree);
  EXPECT_EQ(data_.slotCount, dataBefore.slotCount);
  EXPECT_EQ(LiveRecordCount(data_), 50);
  EXPECT_TRUE(Has(1) && Has(50));
  EXPECT_FALSE(Has(51));
  // The handles go on from the state before the group.
  BeginUpdate();
  // A handle left with a stale free chain or root would damage the files here, and the checks
  // after closing would report it.
  ASSERT_TRUE(Add(200));
  CommitUpdate();
  CloseFiles();
  EXPECT_TRUE(CheckIndexFileAt("T.K1", kKeyLength, false).Ok());
  CheckResult data = CheckDataFileAt("T.DAT", kLength);
  EXPECT_TRUE(data.Ok()) << (data.Ok() ? "" : data.problems.front());
}

TEST_F(TransactionTest, NestedGroupsCommitAtTheOutermostOnly) {
  RecoverJournal(directory_.c_str());
  OpenFiles();
  std::vector<uint8_t> before = Files();
  BeginUpdate();
  BeginUpdate();
  Add(1);
  // Ends the inner group only: the outer one stays open and still holds the change back from the
  // files.
  CommitUpdate();
  EXPECT_TRUE(UpdateOpen());
  EXPECT_EQ(Files(), before);
  CommitUpdate();
  EXPECT_FALSE(UpdateOpen());
  WriteCommittedGroups();
  EXPECT_NE(Files(), before);
  CloseFiles();
}

TEST_F(TransactionTest, AHotJournalNotRecoveredIsNeverOverwritten) {
  // A journal holding a committed group, from a run that lost power.
  int pipeRead = -1;
  int pid = ForkChild(
      [&](int) {
        platform::StartPowerLossRecording();
        RecoverJournal(directory_.c_str());
        OpenFiles();
        BeginUpdate();
        Add(1);
        CommitUpdate();
        // Drops the writes that were not yet synced. What the commit had synced stays, so the
        // journal keeps the group.
        platform::CutPowerNow(platform::PowerLossMode::DropUnsynced, 1);
        return 0;
      },
      pipeRead);
  ReadPipe(pipeRead);
  ASSERT_EQ(WaitChild(pid), 0);
  std::vector<uint8_t> journal = FileBytes(Path(kJournalName));
  // This run forgets to recover: its first commit must refuse.
  EXPECT_FATAL(
      {
        OpenFiles();
        BeginUpdate();
        Add(2);
        CommitUpdate();
      },
      FatalScreen(1008, "Transaction journal needs recovery"));
  // The refusal must leave the journal byte for byte, as it is the one place that still holds the
  // lost run's group.
  EXPECT_EQ(FileBytes(Path(kJournalName)), journal);
  EXPECT_NE(FileText(Path("ZVIOERR.OR")).find("Error 1008"), std::string::npos);
}

// Groups past their memory limit spill into the files as they go.
class SpilledGroupTest : public TransactionTest {
 protected:
  // Commits 50 records and closes the files, so before_ holds them on disk and not just in memory:
  // 51 slots of 40 bytes, 2040 in all, followed by the index.
  void SetUp() override {
    TransactionTest::SetUp();
    RecoverJournal(directory_.c_str());
    OpenFiles();
    BeginUpdate();
    for (int n = 1; n <= 50; ++n) ASSERT_TRUE(Add(n));
    CommitUpdate();
    CloseFiles();
    before_ = Files();
  }
  void TearDown() override {
    // The limit belongs to the engine's settings and not to this object, so it would carry over to
    // later tests in the same process.
    Engine().GroupMemoryLimit = EngineSettings{}.GroupMemoryLimit;
    TransactionTest::TearDown();
  }

  // Records 51..400 added and 1..40 removed (pages split, merged, released),
  // with `check` between the two.
  void BigChange(const std::function<void()>& check = [] {}) {
    // Adding comes first so that the group has grown to 400 records when `check` runs, before any
    // are removed.
    for (int n = 51; n <= 400; ++n) ASSERT_TRUE(Add(n));
    check();
    for (int n = 1; n <= 40; ++n) Remove(n);
  }

  // Low enough that BigChange is already writing into the files when its check runs; the tests
  // confirm this there.
  static constexpr std::size_t kSmallLimit = 3000;
  std::vector<uint8_t> before_;
};

TEST_F(SpilledGroupTest, ASpilledGroupSeesItsWritesAndCommitsTheFilesAnUnspilledOneWould) {
  OpenFiles();
  // The reference run, made under the default limit; its files are what the spilled run must
  // match.
  BeginUpdate();
  BigChange();
  CommitUpdate();
  CloseFiles();
  const std::vector<uint8_t> held = Files();

  const std::string other = Path("spilled");
  ASSERT_EQ(mkdir(other.c_str(), 0700), 0);
  // Rebuilds the starting files from before_, cut after 51 slots: the status record and 50
  // records.
  WriteBytes(other + "/T.DAT",
             std::vector<uint8_t>(before_.begin(), before_.begin() + 51 * kLength));
  WriteBytes(other + "/T.K1", std::vector<uint8_t>(before_.begin() + 51 * kLength, before_.end()));
  ASSERT_EQ(Files(other), before_);
  RecoverJournal(other.c_str());
  Engine().GroupMemoryLimit = kSmallLimit;
  OpenFiles(other);
  BeginUpdate();
  BigChange([&] {
    EXPECT_TRUE(Has(1) && Has(51) && Has(400));
    EXPECT_EQ(LiveRecordCount(data_), 400);
    EXPECT_NE(Files(other), before_) << "the group should have spilled into the files";
  });
  CommitUpdate();
  CloseFiles();
  // Equal bytes, not just equal contents: spilling may change neither record numbers nor the
  // layout of the pages.
  EXPECT_EQ(Files(other), held);
  EXPECT_TRUE(CheckIndexFileAt((other + "/T.K1").c_str(), kKeyLength, false).Ok());
  EXPECT_EQ(RecoverJournal(other.c_str()).outcome, RecoveryOutcome::Clean);
}

TEST_F(SpilledGroupTest, AbandoningASpilledGroupPutsTheFilesBackByteForByte) {
  Engine().GroupMemoryLimit = kSmallLimit;
  OpenFiles();
  const DataFile dataBefore = data_;
  const int32_t rootBefore = index_.root;
  BeginUpdate();
  // Makes sure that the group did reach the files; otherwise the abandon would have nothing to put
  // back and the test would prove little.
  BigChange([&] { EXPECT_NE(Files(), before_); });
  AbandonUpdate();
  EXPECT_EQ(Files(), before_);
  EXPECT_EQ(index_.root, rootBefore);
  EXPECT_EQ(data_.slotCount, dataBefore.slotCount);
  EXPECT_EQ(data_.firstFree, dataBefore.firstFree);
  EXPECT_TRUE(Has(1) && Has(50) && !Has(51));
  // A small group after the abandon shows that handles and journal can go on from the restored
  // state.
  BeginUpdate();
  ASSERT_TRUE(Add(500));
  CommitUpdate();
  CloseFiles();
  EXPECT_TRUE(CheckIndexFileAt("T.K1", kKeyLength, false).Ok());
  EXPECT_TRUE(CheckDataFileAt("T.DAT", kLength).Ok());
  OpenFiles();
  EXPECT_TRUE(Has(500) && !Has(51));
  CloseFiles();
}

TEST_F(SpilledGroupTest, AProcessEndedInsideASpilledGroupLeavesTheFilesAsBefore) {
  RecoverJournal(directory_.c_str());  // lets go of the journal for the child
  int pipeRead = -1;
  int pid = ForkChild(
      [&](int) {
        Engine().GroupMemoryLimit = kSmallLimit;
        RecoverJournal(directory_.c_str());
        OpenFiles();
        BeginUpdate();
        BigChange();
        _exit(0);  // as a kill would: nothing closed, nothing committed
        return 0;
      },
      pipeRead);
  ReadPipe(pipeRead);
  ASSERT_EQ(WaitChild(pid), 0);
  // The files carry writes of a group that never committed, so the recovery below has to undo them
  // and not merely drop the journal.
  ASSERT_NE(Files(), before_);
  RecoveryReport report = RecoverJournal(directory_.c_str());
  EXPECT_EQ(report.outcome, RecoveryOutcome::Recovered);
  EXPECT_EQ(report.message, "Journal recovered: an unfinished change dropped");
  EXPECT_EQ(Files(), before_);
  // A second recovery finds nothing to do, so the first one also settled the journal.
  EXPECT_EQ(RecoverJournal(directory_.c_str()).outcome, RecoveryOutcome::Clean);
}

// A journal a power loss left behind: the group of record 1 committed, the
// files still without it.
class HotJournalTest : public TransactionTest {
 protected:
  // Leaves empty files beside a journal that holds one committed group of 40 records. The child
  // commits and then loses its unsynced writes; the checks at the end make sure that the loss hit
  // the files and spared the journal. before_ is the status record's 40 bytes followed by the
  // empty index.
  void SetUp() override {
    TransactionTest::SetUp();
    before_ = Files();
    int pipeRead = -1;
    int pid = ForkChild(
        [&](int) {
          platform::StartPowerLossRecording();
          RecoverJournal(directory_.c_str());
          OpenFiles();
          BeginUpdate();
          for (int n = 1; n <= 40; ++n) Add(n);
          CommitUpdate();
          platform::CutPowerNow(platform::PowerLossMode::DropUnsynced, 1);
          return 0;
        },
        pipeRead);
    ReadPipe(pipeRead);
    ASSERT_EQ(WaitChild(pid), 0);
    ASSERT_EQ(Files(), before_) << "the power loss should have taken every unsynced write";
    journal_ = FileBytes(Path(kJournalName));
    // More than the 512 byte header, so there is a group to recover.
    ASSERT_GT(journal_.size(), 512u);
  }

  std::vector<uint8_t> before_;
  std::vector<uint8_t> journal_;
};

TEST_F(HotJournalTest, RecoveryCompletesTheGroupOnceWithANotice) {
  RecoveryReport report = RecoverJournal(directory_.c_str());
  EXPECT_EQ(report.outcome, RecoveryOutcome::Recovered);
  // The count is of groups, not records: the 40 records were one commit.
  EXPECT_EQ(report.message, "Journal recovered: 1 saved change completed");
  // Recovery leaves the bare header, unlike closing, which keeps the journal's length.
  EXPECT_EQ(FileBytes(Path(kJournalName)).size(), 512u);
  EXPECT_TRUE(CheckIndexFileAt("T.K1", kKeyLength, false).Ok());
  OpenFiles();
  EXPECT_TRUE(Has(1) && Has(40));
  CloseFiles();
  EXPECT_EQ(RecoverJournal(directory_.c_str()).outcome, RecoveryOutcome::Clean);
}

// One way to make a journal unusable, with the words the refusal must contain. `spoil` works on
// freshly restored files and may return another directory to recover instead.
struct BadJournal {
  const char* name;
  std::function<std::string(const std::string& directory, const std::vector<uint8_t>& journal)>
      spoil;  // returns the directory to recover
  const char* messagePart;
};

TEST_F(HotJournalTest, AJournalThatCannotBeAppliedChangesNothing) {
  const BadJournal cases[] = {
      {"truncated inside its header",
       [](const std::string& directory, [[maybe_unused]] const std::vector<uint8_t>& journal) {
         // 100 bytes are less than the 512 byte header.
         EXPECT_EQ(truncate((directory + "/" + kJournalName).c_str(), 100), 0);
         return directory;
       },
       "is damaged"},
      {"header damaged",
       [](const std::string& directory, [[maybe_unused]] const std::vector<uint8_t>& journal) {
         std::vector<uint8_t> bytes = journal;
         // A single flipped bit inside the header is enough for the refusal.
         bytes[20] ^= 0x40;
         WriteBytes(directory + "/" + kJournalName, bytes);
         return directory;
       },
       "is damaged"},
      {"beside other files than its own",
       [](const std::string& directory, [[maybe_unused]] const std::vector<uint8_t>& journal) {
         std::string other = directory + "/copy";
         mkdir(other.c_str(), 0700);
         for (const char* name : {"T.DAT", "T.K1", kJournalName})
           WriteBytes(other + "/" + name, FileBytes(directory + "/" + name));
         // Another database's contacts file: its deleted chain differs.
         std::vector<uint8_t> data = FileBytes(other + "/T.DAT");
         // Both values lie in the status record, so the copy keeps its length and the refusal has
         // to come from the contents.
         PutInt32At(data, 0, 1);
         PutInt32At(data, 4, 1);
         WriteBytes(other + "/T.DAT", data);
         return other;
       },
       "was written for other files than these (T.DAT"},
      {"naming a file that is gone",
       [](const std::string& directory, [[maybe_unused]] const std::vector<uint8_t>& journal) {
         EXPECT_EQ(unlink((directory + "/T.K1").c_str()), 0);
         return directory;
       },
       "names T.K1, which is missing"},
  };
  for (const BadJournal& bad : cases) {
    SCOPED_TRACE(bad.name);
    // Each case starts from the same three files, so the damage of one does not reach the next.
    WriteBytes(Path("T.DAT"), std::vector<uint8_t>(before_.begin(), before_.begin() + kLength));
    WriteBytes(Path("T.K1"), std::vector<uint8_t>(before_.begin() + kLength, before_.end()));
    WriteBytes(Path(kJournalName), journal_);
    std::string directory = bad.spoil(directory_, journal_);
    // Taken after the damage, so only what the recovery does can make a difference. Where the case
    // removed T.K1, the data file alone is compared.
    std::vector<uint8_t> files = access((directory + "/T.K1").c_str(), F_OK) == 0
                                     ? Files(directory)
                                     : FileBytes(directory + "/T.DAT");
    std::vector<uint8_t> journal = FileBytes(directory + "/" + kJournalName);
    RecoveryReport report = RecoverJournal(directory.c_str());
    EXPECT_EQ(report.outcome, RecoveryOutcome::Refused);
    EXPECT_NE(report.message.find(bad.messagePart), std::string::npos) << report.message;
    EXPECT_NE(report.message.find("no file was changed"), std::string::npos) << report.message;
    std::vector<uint8_t> after = access((directory + "/T.K1").c_str(), F_OK) == 0
                                     ? Files(directory)
                                     : FileBytes(directory + "/T.DAT");
    EXPECT_EQ(after, files);
    // The refused journal must survive too, so that it can still be recovered once its own files
    // are back.
    EXPECT_EQ(FileBytes(directory + "/" + kJournalName), journal);
  }
}

TEST_F(HotJournalTest, RecoveryCutOffByAPowerLossAtAnyPointIsDoneAgainWhole) {
  std::vector<uint8_t> recovered;
  long changes = 0;
  {
    // A clean recovery of a copy, counting the changes it makes.
    int pipeRead = -1;
    // Runs in a child because recording the changes belongs to a process. The child ends normally
    // without a power cut, so its recovery stays in the files and serves as the expected result.
    int pid = ForkChild(
        [&](int out) {
          platform::StartPowerLossRecording();
          RecoverJournal(directory_.c_str());
          long count = platform::RecordedChangeCount();
          [[maybe_unused]] ssize_t sent = write(out, &count, sizeof count);
          return 0;
        },
        pipeRead);
    std::vector<uint8_t> bytes = ReadPipe(pipeRead);
    ASSERT_EQ(WaitChild(pid), 0);
    // The child sends the raw bytes of a long over the pipe, so they are copied back into the same
    // type.
    std::memcpy(&changes, bytes.data(), sizeof changes);
    recovered = Files();
  }
  ASSERT_GT(changes, 1);
  // Cuts the power at each change the clean recovery made, from the first to the last.
  for (long cut = 1; cut <= changes; ++cut) {
    SCOPED_TRACE("power lost at change " + std::to_string(cut));
    WriteBytes(Path("T.DAT"), std::vector<uint8_t>(before_.begin(), before_.begin() + kLength));
    WriteBytes(Path("T.K1"), std::vector<uint8_t>(before_.begin() + kLength, before_.end()));
    WriteBytes(Path(kJournalName), journal_);
    for (platform::PowerLossMode mode :
         {platform::PowerLossMode::DropUnsynced, platform::PowerLossMode::DropRandomSubset}) {
      // The files are not restored between the two modes, so the second recovery starts from what
      // the first one left when it was cut off.
      int pipeRead = -1;
      int pid = ForkChild(
          [&](int) {
            platform::StartPowerLossRecording();
            // The last argument follows from `cut` alone, so a failing cut named in the trace can
            // be repeated with the same values.
            platform::ArmPowerLoss(cut, mode, static_cast<uint32_t>(cut));
            RecoverJournal(directory_.c_str());
            return 0;
          },
          pipeRead);
      ReadPipe(pipeRead);
      // Shows that the cut really came; a recovery that ran to its end would exit with 0.
      EXPECT_EQ(WaitChild(pid), platform::kPowerLossExitCode);
    }
    RecoveryReport report = RecoverJournal(directory_.c_str());
    // Clean is accepted besides Recovered, since a late cut can come when the work is already
    // done.
    EXPECT_NE(report.outcome, RecoveryOutcome::Refused) << report.message;
    // However far the cut recoveries got, the files must end up the same as after the one that was
    // never disturbed.
    EXPECT_EQ(Files(), recovered);
  }
}

}  // namespace
}  // namespace qv::testing
