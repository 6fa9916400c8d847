// qvio beside the program: while the program has a data directory open,
// the reading commands work on it and the writing ones are refused.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/terminal/program_fixture.h"
#include "tests/terminal/tmux_harness.h"

namespace qv::testing {
namespace {

TEST(QvioBesideTheProgram, ReadsWhileTheProgramHoldsTheFilesAndWritersAreRefused) {
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not available";
  char name[] = "/tmp/qvheld.XXXXXX";
  // mkdtemp replaces the X's in place, so name has to be a writable array, and root is taken from
  // it only after the call.
  ASSERT_NE(mkdtemp(name), nullptr);
  const std::string root = name, data = root + "/data";
  // The 5 given here is the count that both exports below must report.
  const CommandResult made = RunShell(Quoted(kBuild + "/qvgen") + " " + Quoted(data) + " 5");
  ASSERT_EQ(made.status, 0) << made.output;
  const std::string qvio = Quoted(kBuild + "/qvio") + " --data " + Quoted(data);
  {
    TmuxSession tmux;
    SessionOptions options;
    // Settings go under root, so the run does not touch the user's own and they are removed with
    // it.
    options.environment = {"XDG_CONFIG_HOME=" + root + "/config"};
    ASSERT_TRUE(tmux.Start({kProgram, data}, options));
    // With the bar on the screen the start is over; a qvio run sooner could come before the files
    // are held.
    ASSERT_TRUE(tmux.WaitForText(kBarText)) << tmux.Screen();
    const CommandResult exported = RunShell(qvio + " export vcard");
    EXPECT_EQ(exported.status, 0) << exported.output;
    EXPECT_NE(exported.output.find("5 contacts exported"), std::string::npos) << exported.output;
    const CommandResult agenda = RunShell(qvio + " agenda 30");
    EXPECT_EQ(agenda.status, 0) << agenda.output;
    const std::string cards =
        Quoted(std::string(QV_SOURCE_DIR) + "/tests/exchange/fixtures/names.vcf");
    const CommandResult import = RunShell(qvio + " import vcard " + cards);
    // Status 1 alone could come from another failure, such as an unreadable card file, so the
    // message is checked as well.
    EXPECT_EQ(import.status, 1) << import.output;
    EXPECT_NE(import.output.find("in use by Quorvantel"), std::string::npos) << import.output;
    ASSERT_TRUE(tmux.SendKey("M-x"));
    ASSERT_TRUE(tmux.WaitForText(kQuitQuestion)) << tmux.Screen();
    ASSERT_TRUE(tmux.SendText("Y"));
    ASSERT_TRUE(tmux.SendKey("Enter"));
    ASSERT_TRUE(tmux.WaitForExit().has_value()) << tmux.Screen();
  }
  // The program has exited by now, and a count still at 5 shows that the refused import added no
  // contact.
  const CommandResult after = RunShell(qvio + " export vcard");
  EXPECT_EQ(after.status, 0) << after.output;
  EXPECT_NE(after.output.find("5 contacts exported"), std::string::npos) << after.output;
  // The error_code overload reports failure without throwing, so a failed cleanup does not fail
  // the test.
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
}

}  // namespace
}  // namespace qv::testing
