/*
 * Exercises ReadGuardedFile on real files in a temporary folder made for each test and deleted
 * after it. The cases vary permission bits, ownership, file kind and size, and check both the
 * result and the wording of the reason. FileGuard::Secret is refused over read permission for
 * others, FileGuard::Instructions over write permission. Ownership by another user can be tried
 * only as root, so that part is skipped for an ordinary user.
 */
#include "platform/private_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace qv::platform {
namespace {

constexpr uid_t kSomeoneElse = 65534;  // nobody

class GuardedFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, since mkdtemp replaces the X's in place with the name it chose.
    char name[] = "/tmp/qv-guarded.XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    folder_ = name;
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  // The temporary stream is closed at the end of its statement, so the text is written before
  // chmod. Setting the mode afterwards gives exactly the requested bits, whatever the umask.
  // Calling it again with the same name reuses the file.
  std::string Make(const std::string& name, mode_t mode, const std::string& text = "s3cret\n") {
    const std::string path = folder_ + "/" + name;
    std::ofstream(path) << text;
    chmod(path.c_str(), mode);
    return path;
  }
  std::string folder_;
};

TEST_F(GuardedFiles, SecretIsReadOnlyWhenNobodyElseCanReadIt) {
  struct Case {
    mode_t mode;
    bool read;
  };
  // 0620 passes because the group may write but not read; 0640 and 0604 each add one read bit, for
  // the group and for others.
  for (const Case& c : {Case{0600, true}, Case{0400, true}, Case{0620, true}, Case{0640, false},
                        Case{0604, false}, Case{0644, false}}) {
    const std::string path = Make("password", c.mode);
    std::string bytes, reason;
    EXPECT_EQ(ReadGuardedFile(path, FileGuard::Secret, 4096, bytes, reason), c.read) << c.mode;
    if (c.read) {
      EXPECT_EQ(bytes, "s3cret\n");
    } else {
      EXPECT_TRUE(bytes.empty());
      EXPECT_NE(reason.find("can be read by others"), std::string::npos) << reason;
      EXPECT_NE(reason.find("chmod 600"), std::string::npos) << reason;
    }
  }
}

TEST_F(GuardedFiles, InstructionsAreRefusedWhenOthersCanChangeThem) {
  std::string bytes, reason;
  EXPECT_TRUE(ReadGuardedFile(Make("conf", 0644), FileGuard::Instructions, 4096, bytes, reason));
  // Each mode adds one write bit to the accepted 0644: 020 for the group, 002 for others.
  for (mode_t mode : {0664, 0646}) {
    EXPECT_FALSE(ReadGuardedFile(Make("conf", mode), FileGuard::Instructions, 4096, bytes, reason));
    EXPECT_NE(reason.find("can be changed by others"), std::string::npos) << reason;
  }
}

TEST_F(GuardedFiles, OwnLinkIsFollowedOthersLinkAndFileAreRefused) {
  const std::string target = Make("real", 0600);
  const std::string link = folder_ + "/link";
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  std::string bytes, reason;
  EXPECT_TRUE(ReadGuardedFile(link, FileGuard::Secret, 4096, bytes, reason)) << reason;
  EXPECT_EQ(bytes, "s3cret\n");
  if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  // lchown changes the link itself. The target is still our own with mode 0600, so the refusal
  // comes from the link's owner alone.
  ASSERT_EQ(lchown(link.c_str(), kSomeoneElse, kSomeoneElse), 0);
  EXPECT_FALSE(ReadGuardedFile(link, FileGuard::Secret, 4096, bytes, reason));
  EXPECT_NE(reason.find("symbolic link owned by another user"), std::string::npos) << reason;
  ASSERT_EQ(chown(target.c_str(), kSomeoneElse, kSomeoneElse), 0);
  EXPECT_FALSE(ReadGuardedFile(target, FileGuard::Secret, 4096, bytes, reason));
  EXPECT_NE(reason.find("belongs to another user"), std::string::npos) << reason;
}

TEST_F(GuardedFiles, OddFilesAreRefusedWithoutBlocking) {
  const std::string fifo = folder_ + "/fifo";
  // Opening a FIFO for reading normally waits for a writer, and none exists here, so a blocking
  // open would hang the test.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string bytes, reason;
  EXPECT_FALSE(ReadGuardedFile(fifo, FileGuard::Secret, 4096, bytes, reason));
  EXPECT_NE(reason.find("not a regular file"), std::string::npos) << reason;
  EXPECT_FALSE(ReadGuardedFile(folder_, FileGuard::Secret, 4096, bytes, reason));
  EXPECT_FALSE(ReadGuardedFile(folder_ + "/missing", FileGuard::Secret, 4096, bytes, reason));
  EXPECT_NE(reason.find("No such file"), std::string::npos) << reason;
  // 5000 bytes against a limit of 4096.
  EXPECT_FALSE(ReadGuardedFile(Make("big", 0600, std::string(5000, 'x')), FileGuard::Secret, 4096,
                               bytes, reason));
  EXPECT_NE(reason.find("larger than"), std::string::npos) << reason;
}

}  // namespace
}  // namespace qv::platform
