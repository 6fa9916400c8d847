/*
 * Runs ordinary Unix programs through RunForOutput and checks the captured text on success and the
 * wording of the reason on failure. The programs sh, printf, sleep, head and wc must be installed
 * for it to pass.
 */
#include "platform/command_output.h"

#include <gtest/gtest.h>

namespace qv::platform {
namespace {

TEST(CommandOutput, WordsReachTheProgramUninterpreted) {
  std::string output, reason;
  ASSERT_TRUE(RunForOutput({"printf", "%s|", "$HOME", "a b", ";echo x", "*"}, {}, output, reason))
      << reason;
  EXPECT_EQ(output, "$HOME|a b|;echo x|*|");
}

TEST(CommandOutput, FailuresNameTheProgramButNeverItsOutput) {
  std::string output, reason;
  // The first echo goes to standard output and the second to standard error, which is the one
  // quoted in the reason.
  EXPECT_FALSE(RunForOutput({"sh", "-c", "echo hunter2; echo 'no such entry' >&2; exit 3"}, {},
                            output, reason));
  EXPECT_EQ(reason, "'sh' ended with status 3: no such entry");
  EXPECT_TRUE(output.empty());

  EXPECT_FALSE(RunForOutput({"/nonexistent/program"}, {}, output, reason));
  EXPECT_NE(reason.find("cannot run '/nonexistent/program'"), std::string::npos) << reason;

  CommandLimits quick;
  quick.timeoutMs = 200;
  EXPECT_FALSE(RunForOutput({"sleep", "10"}, quick, output, reason));
  EXPECT_NE(reason.find("did not finish"), std::string::npos) << reason;

  CommandLimits small;
  small.maxOutputBytes = 100;
  EXPECT_FALSE(RunForOutput({"head", "-c", "1000", "/dev/zero"}, small, output, reason));
  EXPECT_NE(reason.find("too much"), std::string::npos) << reason;
}

TEST(CommandOutput, StandardInputIsEmpty) {
  std::string output, reason;
  ASSERT_TRUE(RunForOutput({"wc", "-c"}, {}, output, reason)) << reason;
  // Some versions of wc pad the count with spaces, so leading ones are skipped.
  EXPECT_EQ(output.substr(output.find_first_not_of(' ')), "0\n");
}

}  // namespace
}  // namespace qv::platform
