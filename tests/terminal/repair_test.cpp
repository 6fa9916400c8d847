// A damaged data directory as a user meets it: the fatal screen names the
// file and the repair, qvdb repair mends it, and the program then opens on
// the contacts that were readable.
#include "tests/terminal/program_fixture.h"

namespace qv::testing {
namespace {

TEST_F(ProgramTest, ADamagedDirectoryNamesTheRepairAndOpensAfterIt) {
  const std::string damaged = root_ + "/damaged";
  ASSERT_EQ(RunShell(kBuild + "/qvgen " + Quoted(damaged) + " 40 5").status, 0);
  // The contacts file cut in its last record.
  const auto length = std::filesystem::file_size(damaged + "/LS1.DAT");
  std::filesystem::resize_file(damaged + "/LS1.DAT", length - 100);
  {
    ProgramSession tmux;
    ASSERT_TRUE(tmux.Start({kProgram, damaged}, Options()));
    WAIT_FOR("File is empty or cut short");
    WAIT_FOR("qvdb repair " + damaged + " mends the damaged file.");
    ASSERT_TRUE(tmux.SendKey("Space"));
    ASSERT_NO_FATAL_FAILURE(ExpectFailedExit(
        tmux, "Database I/O Fatal Error 1011 (File is empty or cut short) in " + damaged));
  }
  const CommandResult repaired = RunShell(kDatabaseTool + " repair " + Quoted(damaged));
  EXPECT_EQ(repaired.status, 0) << repaired.output;
  EXPECT_NE(repaired.output.find("LS1.DAT: cut back to its last whole record"), std::string::npos)
      << repaired.output;
  ProgramSession tmux;
  ASSERT_TRUE(tmux.Start({kProgram, damaged}, Options()));
  WaitForMainLoop(tmux);
  QuitWithAltX(tmux);
  EXPECT_EQ(RunShell(kDatabaseTool + " check " + Quoted(damaged)).status, 0);
  const CommandResult exported =
      RunShell(kBuild + "/qvio --data " + Quoted(damaged) + " export csv -o /dev/null");
  EXPECT_NE(exported.output.find("39 contacts exported"), std::string::npos) << exported.output;
}

}  // namespace
}  // namespace qv::testing
