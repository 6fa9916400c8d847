// Two copies on one data directory whose file system grants every lock (a
// network share, simulated by the platform layer's test switch): the
// second is still refused, by the in-use file, and so is qvio.
#include "tests/terminal/program_fixture.h"

namespace qv::testing {
namespace {

TEST_F(ProgramTest, WhereEveryLockIsGrantedASecondCopyIsStillRefused) {
  SessionOptions options = Options();
  options.environment.push_back("QV_TEST_LOCKS_GRANTED=1");
  ProgramSession first;
  ASSERT_TRUE(first.Start({kProgram, data_}, options));
  WaitForMainLoop(first);
  const std::string holder = "in use by process " + std::to_string(first.ProgramPid());
  AgeFiles();
  {
    ProgramSession second;
    ASSERT_TRUE(second.Start({kProgram, data_}, options));
    ASSERT_TRUE(second.WaitForText(holder)) << second.Screen();
    EXPECT_EQ(second.Screen().find(kBarText), std::string::npos);
    ASSERT_TRUE(second.SendKey("Space"));
    ASSERT_NO_FATAL_FAILURE(ExpectFailedExit(second, "the data in " + data_ + " is " + holder));
  }
  const CommandResult imported = RunShell(
      "QV_TEST_LOCKS_GRANTED=1 " + kBuild + "/qvio --data " + Quoted(data_) + " import vcard " +
      Quoted(std::string(QV_SOURCE_DIR) + "/tests/exchange/fixtures/names.vcf"));
  EXPECT_EQ(imported.status, 1) << imported.output;
  EXPECT_NE(imported.output.find(holder), std::string::npos) << imported.output;
  ExpectFilesUntouchedSinceAged();
  QuitWithAltX(first);
  EXPECT_FALSE(std::filesystem::exists(data_ + "/QVINUSE.LCK"));
  ExpectFilesCheckClean();
}

}  // namespace
}  // namespace qv::testing
