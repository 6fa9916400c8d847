#include "platform/child_process.h"

#include <gtest/gtest.h>

#include <chrono>

namespace qv::platform {
namespace {

TEST(ChildProcess, StatusesAndACommandThatDoesNotStart) {
  EXPECT_EQ(RunCommand({"true"}, {}, 5000).exitStatus, 0);
  EXPECT_EQ(RunCommand({"sh", "-c", "exit 3"}, {}, 5000).exitStatus, 3);
  EXPECT_EQ(RunCommand({"sh", "-c", "test \"$QV_X\" = 'a b'"}, {"QV_X=a b"}, 5000).exitStatus, 0)
      << "the environment entry arrives as given";
  const CommandResult missing = RunCommand({"/nowhere/at/all"}, {}, 5000);
  EXPECT_FALSE(missing.started);
  EXPECT_NE(missing.problem.find("/nowhere/at/all"), std::string::npos) << missing.problem;
}

// A command that hangs is stopped with what it started, so that the tool
// (which holds the data files meanwhile) goes on.
TEST(ChildProcess, ACommandThatTakesTooLongIsStopped) {
  const auto start = std::chrono::steady_clock::now();
  const CommandResult result = RunCommand({"sh", "-c", "sleep 30 & sleep 30"}, {}, 200);
  EXPECT_TRUE(result.started);
  EXPECT_TRUE(result.timedOut);
  EXPECT_NE(result.exitStatus, 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

}  // namespace
}  // namespace qv::platform
