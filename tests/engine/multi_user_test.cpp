// Multi-user operation: record locks between programs, reads past a locked
// status field, the retry count and the locked-index question.  Two opens of
// a file in one process conflict like two programs (open-file-description
// locks), which lets most of these run in one process; the first runs two.
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "platform/display.h"
#include "platform/input.h"
#include "tests/engine/engine_fixture.h"
#include "tests/engine/fatal_expectations.h"

namespace qv::testing {
namespace {

// Sets one open of a file against another and checks what the second gets while the first holds a
// lock. The fixture writes five records to M.DAT and closes it before turning MultiUserMode on, so
// each test opens its own handles on a finished file. Mode, retry count and prompt hook are
// settings shared by the whole process, so TearDown puts them back for the tests that follow.
// LockedIndexTest builds on this with an index whose status record is already locked, and hooks
// that release it when the question comes.
class MultiUserTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    CreateDataFile(setup_, "M.DAT", 32);
    int32_t number = 0;
    for (int i = 1; i <= 5; ++i) InsertRecord(setup_, number, Record(32, 'a' + i).data());
    CloseDataFile(setup_);
    Engine().MultiUserMode = true;
  }
  void TearDown() override {
    SetLockPromptHook(ConsoleLockPrompt);
    Engine().KeyRetryCount = 1000;
    Engine().MultiUserMode = false;
    EngineTest::TearDown();
  }
  DataFile setup_;
};

TEST_F(MultiUserTest, RecordLockedByAnotherProgramReadsPastItsStatusField) {
  // The child reports on `locked` once it has tried the lock, then waits on `release`, so neither
  // side depends on timing.
  int locked[2], release[2];
  ASSERT_EQ(pipe(locked), 0);
  ASSERT_EQ(pipe(release), 0);
  pid_t child = fork();
  if (child == 0) {
    DataFile other;
    OpenDataFile(other, "M.DAT", 32);
    char byte = LockRecord(other, 3, false) == 0 ? 'y' : 'n';
    [[maybe_unused]] ssize_t ignored = write(locked[1], &byte, 1);
    ignored = read(release[0], &byte, 1);
    // Leaves without running the parent's test code or exit handlers in the child. The file is not
    // closed, so the lock goes only when the process ends.
    _exit(0);
  }
  char answer = 0;
  ASSERT_EQ(read(locked[0], &answer, 1), 1);
  ASSERT_EQ(answer, 'y');

  DataFile file;
  OpenDataFile(file, "M.DAT", 32);
  ASSERT_TRUE(LastOk);
  std::vector<uint8_t> buffer(32);
  ReadRecord(file, 3, buffer.data());
  EXPECT_TRUE(StatusFieldLocked);
  EXPECT_EQ(IoErrorPending, 0);
  std::vector<uint8_t> expected = Record(32, 'a' + 3);
  // Only the first four bytes, the status field, are replaced by -100; the other 28 are still read
  // from the file.
  PutInt32At(expected, 0, -100);
  EXPECT_EQ(buffer, expected);
  ReadRecord(file, 2, buffer.data());
  EXPECT_FALSE(StatusFieldLocked);
  // The last argument chooses between taking a lock (false) and releasing it (true). A refused
  // lock gives -1.
  EXPECT_EQ(LockRecord(file, 3, false), -1);
  EXPECT_EQ(LockRecord(file, 2, false), 0);
  EXPECT_EQ(LockRecord(file, 2, true), 0);

  [[maybe_unused]] ssize_t ignored = write(release[1], "x", 1);
  int status = 0;
  // Waits for the child to be gone; before that its lock might still be held.
  waitpid(child, &status, 0);
  EXPECT_EQ(LockRecord(file, 3, false), 0);  // the other program has ended
  ReadRecord(file, 3, buffer.data());
  EXPECT_FALSE(StatusFieldLocked);
  EXPECT_EQ(LockRecord(file, 3, true), 0);
  CloseDataFile(file);
  // Lock conflicts are never reported.
  EXPECT_EQ(access(kErrorReportName, F_OK), -1);
}

TEST_F(MultiUserTest, LockingDoesNothingInSingleUserOperation) {
  Engine().MultiUserMode = false;
  DataFile file;
  OpenDataFile(file, "M.DAT", 32);
  EXPECT_EQ(LockRecord(file, 2, false), 0);
  EXPECT_EQ(LockStatusRecord(file, false), 0);
  CloseDataFile(file);
}

TEST_F(MultiUserTest, DataOperationMeetingALockLeavesTheErrorPending) {
  DataFile holder, file;
  OpenDataFile(holder, "M.DAT", 32);
  OpenDataFile(file, "M.DAT", 32);
  ASSERT_EQ(LockStatusRecord(holder, false), 0);
  int32_t number = 0;
  EngineResult refused = InsertRecord(file, number, Record(32, 'n').data());
  EXPECT_EQ(refused.outcome, Outcome::Failed);
  EXPECT_EQ(refused.error, kErrorDiskRead);
  EXPECT_EQ(IoErrorPending, kErrorDiskRead);
  // The file has five live records, but a pending error makes the call return 0 without doing its
  // work. ClearIoError has to come before the insert is tried again.
  EXPECT_EQ(LiveRecordCount(file), 0);  // nothing runs while it is pending
  ClearIoError();
  ASSERT_EQ(LockStatusRecord(holder, true), 0);
  InsertRecord(file, number, Record(32, 'n').data());
  EXPECT_EQ(IoErrorPending, 0);
  EXPECT_EQ(number, 6);
  EXPECT_EQ(LiveRecordCount(holder), 6);  // the status record was written at once
  CloseDataFile(file);
  CloseDataFile(holder);
}

// The key operations' question, answered by a test stand-in.
IndexFile* lockHolder = nullptr;
// The total of refused reads at each question, from which the test works out how many attempts
// came between two questions.
std::vector<uint64_t> promptedAfter;
int retriesBeforeRelease = 0;

// Releases the lock only once it has been asked more than retriesBeforeRelease times; returning
// true asks for another round of attempts.
bool AnswerRetry() {
  promptedAfter.push_back(platform::RefusedReadCount());
  if (static_cast<int>(promptedAfter.size()) > retriesBeforeRelease)
    LockStatusRecord(lockHolder->file, true);
  return true;
}

class LockedIndexTest : public MultiUserTest {
 protected:
  void SetUp() override {
    MultiUserTest::SetUp();
    // The index is built in single-user operation, then opened twice: holder_ keeps the status
    // record locked while the tests work through index_.
    Engine().MultiUserMode = false;
    IndexFile build;
    CreateIndexFile(build, "M.K1", 8, false);
    char key[16] = "acme";
    InsertKey(build, 4, key);
    CloseIndexFile(build);
    Engine().MultiUserMode = true;
    OpenIndexFile(holder_, "M.K1", 8, false);
    OpenIndexFile(index_, "M.K1", 8, false);
    lockHolder = &holder_;
    promptedAfter.clear();
    ASSERT_EQ(LockStatusRecord(holder_.file, false), 0);
  }
  void TearDown() override {
    CloseIndexFile(index_);
    CloseIndexFile(holder_);
    MultiUserTest::TearDown();
  }
  IndexFile holder_, index_;
};

TEST_F(LockedIndexTest, QuestionComesAfterEveryThousandFailedAttempts) {
  SetLockPromptHook(AnswerRetry);
  // The first question leaves the lock in place and the second releases it, so the lookup fails
  // 1000 times, asks, fails 1000 more, asks again and then succeeds.
  retriesBeforeRelease = 1;
  uint64_t before = platform::RefusedReadCount();
  int32_t reference = 0;
  char key[16] = "acme";
  LookupKey(index_, reference, key);
  EXPECT_TRUE(LastOk);
  EXPECT_EQ(reference, 4);
  ASSERT_EQ(promptedAfter.size(), 2u);
  EXPECT_EQ(promptedAfter[0] - before, 1000u);
  EXPECT_EQ(promptedAfter[1] - before, 2000u);
}

std::string promptSeen;

// Runs when the question waits for a key and none is queued, so row 1 shows the question at that
// moment. The lock is released along with the answer, and the retry succeeds.
void AnswerOnScreen() {
  promptSeen = platform::RenderRow(1);
  LockStatusRecord(lockHolder->file, true);
  platform::PushInput(platform::InputEvent::Key('r', 0x13));
}

TEST_F(LockedIndexTest, ConsoleQuestionAsksOnRowOne) {
  platform::SetStarvedInputHook(AnswerOnScreen);
  int32_t reference = 0;
  char key[16] = "acme";
  SeekKey(index_, reference, key);
  platform::SetStarvedInputHook(nullptr);
  EXPECT_TRUE(LastOk);
  // rfind from position 0 tests for a prefix, since the row goes on after the question.
  EXPECT_EQ(promptSeen.rfind("Unexpected Locked Index ?? 'R'etry or 'A'bort Program [R/A] : ", 0),
            0u)
      << promptSeen;
  EXPECT_EQ(platform::RenderRow(1), std::string(80, ' '));
}

TEST_F(LockedIndexTest, AbortEndsOnTheFatalScreen) {
  // PrepareFatalChild has already queued an Enter, so the question meets Enter, x and then a. Only
  // the a is an answer; the last Enter is left for the key wait of the fatal screen.
  EXPECT_FATAL(
      {
        for (uint8_t c : {'x', 'a'}) platform::PushInput(platform::InputEvent::Key(c, 0));
        platform::PushInput(platform::InputEvent::Key(13, 0x1C));
        int32_t reference = 0;
        char key[16] = "acme";
        InsertKey(index_, reference, key);
      },
      FatalScreen(100, "Disk read error"));
}

}  // namespace
}  // namespace qv::testing
