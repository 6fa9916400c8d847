// qvio refuses a data directory while the program has it open, and works
// on it again once the program has ended.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/terminal/program_fixture.h"
#include "tests/terminal/tmux_harness.h"

namespace qv::testing {
namespace {

TEST(QvioBesideTheProgram, RefusedWhileTheProgramHoldsTheFiles) {
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not available";
  char name[] = "/tmp/qvheld.XXXXXX";
  ASSERT_NE(mkdtemp(name), nullptr);
  const std::string root = name, data = root + "/data";
  const CommandResult made = RunShell(Quoted(kBuild + "/qvgen") + " " + Quoted(data) + " 5");
  ASSERT_EQ(made.status, 0) << made.output;
  const std::string qvio = Quoted(kBuild + "/qvio") + " --data " + Quoted(data);
  {
    TmuxSession tmux;
    SessionOptions options;
    options.environment = {"XDG_CONFIG_HOME=" + root + "/config"};
    ASSERT_TRUE(tmux.Start({kProgram, data}, options));
    ASSERT_TRUE(tmux.WaitForText(kBarText)) << tmux.Screen();
    const std::string cards =
        Quoted(std::string(QV_SOURCE_DIR) + "/tests/exchange/fixtures/names.vcf");
    for (const std::string& command :
         {std::string("export vcard"), std::string("agenda"), "import vcard " + cards}) {
      const CommandResult refused = RunShell(qvio + " " + command);
      EXPECT_EQ(refused.status, 1) << command << ": " << refused.output;
      EXPECT_NE(refused.output.find("in use by Quorvantel"), std::string::npos) << refused.output;
    }
    ASSERT_TRUE(tmux.SendKey("M-x"));
    ASSERT_TRUE(tmux.WaitForText(kQuitQuestion)) << tmux.Screen();
    ASSERT_TRUE(tmux.SendText("Y"));
    ASSERT_TRUE(tmux.SendKey("Enter"));
    ASSERT_TRUE(tmux.WaitForExit().has_value()) << tmux.Screen();
  }
  const CommandResult after = RunShell(qvio + " export vcard");
  EXPECT_EQ(after.status, 0) << after.output;
  EXPECT_NE(after.output.find("5 contacts exported"), std::string::npos) << after.output;
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
}

}  // namespace
}  // namespace qv::testing
