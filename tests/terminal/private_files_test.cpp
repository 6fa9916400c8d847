// `make run` on a first start, as a new user has it: the data directory it
// makes and every file the program writes there are the user's alone.
#include <sys/stat.h>

#include "tests/terminal/program_fixture.h"

namespace qv::testing {
namespace {

mode_t ModeOf(const std::string& path) {
  struct stat status = {};
  return lstat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

TEST_F(ProgramTest, MakeRunMakesADatabaseNobodyElseCanRead) {
  const std::string share = root_ + "/share";
  ProgramSession tmux;
  SessionOptions options = Options();
  options.environment.push_back("XDG_DATA_HOME=" + share);
  ASSERT_TRUE(tmux.Start({"sh", std::string(QV_SOURCE_DIR) + "/tools/run.sh", kBuild}, options));
  WaitForMainLoop(tmux);
  ASSERT_TRUE(tmux.SendKey("IC"));
  WAIT_FOR(kEditing);
  ASSERT_TRUE(tmux.SendText("Diagnosis Ltd"));
  ASSERT_TRUE(tmux.SendKey("F10"));
  ASSERT_TRUE(TmuxSession::WaitFor(
      [&] { return tmux.Screen().find(kEditing) == std::string::npos; }, kWaitMs))
      << tmux.Screen();
  QuitWithAltX(tmux);
  const std::string data = share + "/quorvantel";
  EXPECT_EQ(ModeOf(share), 0700u);
  EXPECT_EQ(ModeOf(data), 0700u);
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(data)) {
    EXPECT_EQ(ModeOf(entry.path().string()), 0600u) << entry.path();
    ++files;
  }
  EXPECT_GE(files, 40);  // every data file and index, and the journal
}

}  // namespace
}  // namespace qv::testing
