// An add that reached the journal and then fails on a full disk, when its
// bytes go into the files (at the latest as the program ends), says so on
// the fatal screen and on standard error, and the next start completes it.
// The full disk is a file size limit: a write past it fails as on a full
// disk.
#include "tests/terminal/program_fixture.h"

namespace qv::testing {
namespace {

TEST_F(ProgramTest, AnAddSavedInTheJournalIsCompletedAtTheNextStart) {
  const std::string full = root_ + "/full";
  ASSERT_EQ(RunShell(kBuild + "/qvgen " + Quoted(full) + " 200 3").status, 0);
  const auto contacts = std::filesystem::file_size(full + "/LS1.DAT");
  {
    ProgramSession tmux;
    const std::string limited = "trap '' XFSZ; exec prlimit --fsize=" + std::to_string(contacts) +
                                " " + kProgram + " " + Quoted(full);
    ASSERT_TRUE(tmux.Start({"sh", "-c", limited}, Options()));
    WaitForMainLoop(tmux);
    ASSERT_TRUE(tmux.SendKey("IC"));
    WAIT_FOR(kEditing);
    ASSERT_TRUE(tmux.SendText("Saved Though Ltd"));
    ASSERT_TRUE(tmux.SendKey("F10"));
    WaitForMainLoop(tmux);
    ASSERT_TRUE(tmux.SendKey("M-x"));
    WAIT_FOR(kQuitQuestion);
    ASSERT_TRUE(tmux.SendText("Y"));
    ASSERT_TRUE(tmux.SendKey("Enter"));
    WAIT_FOR("Database I/O Fatal Error generated at  101");
    WAIT_FOR("The change is saved and will be completed at the next start.");
    ASSERT_TRUE(tmux.SendKey("Space"));
    ASSERT_NO_FATAL_FAILURE(ExpectFailedExit(
        tmux, "Database I/O Fatal Error 101 (Disk write error) in " + full + "/LS1.DAT"));
    std::string joined;
    for (const std::string& line : tmux.Lines()) joined += line;
    EXPECT_NE(joined.find("the change is saved and will be completed at the next start"),
              std::string::npos)
        << tmux.Screen();
  }
  ProgramSession tmux;
  ASSERT_TRUE(tmux.Start({kProgram, full}, Options()));
  WAIT_FOR("Journal recovered: 1 saved change completed");
  ASSERT_TRUE(tmux.SendKey("Space"));
  WaitForMainLoop(tmux);
  QuitWithAltX(tmux);
  const CommandResult exported = RunShell(kBuild + "/qvio --data " + Quoted(full) + " export csv");
  EXPECT_NE(exported.output.find("Saved Though Ltd"), std::string::npos) << exported.output;
}

}  // namespace
}  // namespace qv::testing
