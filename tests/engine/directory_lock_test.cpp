// The data directory's in-use file: one holder at a time, a holder that has
// ended is taken over, one that cannot be asked (another machine) is not.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "engine/directory_lock.h"
#include "platform/process_identity.h"
#include "tests/engine/engine_fixture.h"

namespace qv::testing {
namespace {

class DirectoryLockTest : public EngineTest {
 protected:
  // The lock is released while the directory still exists, since the base class removes it. This
  // also covers a test that ends holding the lock, as the takeover test does.
  void TearDown() override {
    UnlockDataDirectory();
    EngineTest::TearDown();
  }
  // Writes the holder's line by hand, as another process would have left it, so that each field
  // can be varied alone.
  void PlantHolder(const std::string& host, const std::string& boot, long pid, uint64_t start) {
    std::ofstream(Path(kInUseFileName)) << "host=" << host << " boot=" << boot << " pid=" << pid
                                        << " start=" << start << " since=2027-01-02 10:30:00\n";
  }
  bool InUseFileThere() { return access(Path(kInUseFileName).c_str(), F_OK) == 0; }
};

// Two pipes fix the order: the parent waits on `taken` until the child has tried the lock, and the
// child waits on `release` until the parent has been refused.
TEST_F(DirectoryLockTest, OneHolderAtATimeAndTheFileGoesWithIt) {
  int taken[2], release[2];
  ASSERT_EQ(pipe(taken), 0);
  ASSERT_EQ(pipe(release), 0);
  const pid_t child = fork();
  if (child == 0) {
    char byte = LockDataDirectory(directory_).taken ? 'y' : 'n';
    [[maybe_unused]] ssize_t ignored = write(taken[1], &byte, 1);
    // Blocks here so the holder stays alive during the parent's attempt; an ended holder would be
    // taken over instead of refused.
    ignored = read(release[0], &byte, 1);
    UnlockDataDirectory();
    _exit(0);
  }
  char answer = 0;
  ASSERT_EQ(read(taken[0], &answer, 1), 1);
  ASSERT_EQ(answer, 'y');
  const DirectoryLockResult refused = LockDataDirectory(directory_);
  EXPECT_FALSE(refused.taken);
  EXPECT_NE(refused.message.find("is in use by process " + std::to_string(child) + " on host "),
            std::string::npos)
      << refused.message;
  [[maybe_unused]] ssize_t ignored = write(release[1], "x", 1);
  // The child unlocks before it exits, so once it has been waited for, the file must be gone.
  waitpid(child, nullptr, 0);
  EXPECT_FALSE(InUseFileThere());
  EXPECT_TRUE(LockDataDirectory(directory_).taken);
  EXPECT_TRUE(LockDataDirectory(directory_ + "/.").taken) << "its own holder, by another path";
  // One unlock removes the file even though the lock was granted twice, so repeated grants to the
  // same process are not counted.
  UnlockDataDirectory();
  EXPECT_FALSE(InUseFileThere());
}

TEST_F(DirectoryLockTest, AHolderThatEndedIsTakenOverOneElsewhereIsNot) {
  const platform::ProcessIdentity self = platform::ThisProcess();
  const pid_t ended = fork();
  if (ended == 0) _exit(0);
  // Reaping the child frees its process number; until then it would still exist as a zombie.
  waitpid(ended, nullptr, 0);
  struct Case {
    const char* what;
    std::string host, boot;
    long pid;
    uint64_t start;
    bool taken;
    const char* messagePart;
  };
  // A live process number is not enough to count as the holder: the start and the boot must match
  // too, or the number has been reused. The host decides first, since process 77 elsewhere is
  // refused even with this machine's boot value.
  const Case cases[] = {
      {"ended", self.host, self.boot, ended, 12345, true, ""},
      {"this process's number, another start", self.host, self.boot, self.pid, self.start + 1, true,
       ""},
      {"before the machine restarted", self.host, "another-boot", self.pid, self.start, true, ""},
      {"on another machine", "elsewhere", self.boot, 77, 1, false,
       "in use by process 77 on host elsewhere since 2027-01-02 10:30:00; if no program uses "
       "it there any more, remove"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlantHolder(c.host, c.boot, c.pid, c.start);
    const DirectoryLockResult result = LockDataDirectory(directory_);
    EXPECT_EQ(result.taken, c.taken) << result.message;
    EXPECT_NE(result.message.find(c.messagePart), std::string::npos) << result.message;
    UnlockDataDirectory();
    // After a refusal the planted file is not ours and outlives the unlock, so it is removed
    // before the next case.
    std::remove(Path(kInUseFileName).c_str());
  }
  // Not a holder's line at all: taken over.
  std::ofstream(Path(kInUseFileName)) << "garbage";
  EXPECT_TRUE(LockDataDirectory(directory_).taken);
}

}  // namespace
}  // namespace qv::testing
