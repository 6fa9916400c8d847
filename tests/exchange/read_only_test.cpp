// A data directory on a read-only file system is read as any other, and
// named as one, not as a directory another program holds, to a writer.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "fixture_files.h"
#include "run_tool.h"

namespace qv {
namespace {

using testing::BuiltProgram;
using testing::Quoted;
using testing::RunCommand;
using testing::ScratchDirectory;

TEST(ReadOnlyData, AReadOnlyFileSystemIsNamed) {
  ScratchDirectory scratch;
  const std::string data = scratch / "data";
  ASSERT_EQ(mkdir(data.c_str(), 0700), 0);
  ASSERT_EQ(RunCommand(BuiltProgram("qvgen") + " " + Quoted(data) + " 5 1").exitCode, 0);
  // A read-only view of the directory, where the system allows mounting one.
  const std::string view = scratch / "view";
  ASSERT_EQ(mkdir(view.c_str(), 0700), 0);
  if (RunCommand("mount --bind -o ro " + Quoted(data) + " " + Quoted(view)).exitCode != 0)
    GTEST_SKIP() << "cannot mount a read-only view here";
  struct Unmount {
    std::string path;
    ~Unmount() { RunCommand("umount " + Quoted(path)); }
  } unmount{view};
  // A reader writes nothing, so it reads there; a writer is told why not.
  const testing::RunResult exported =
      RunCommand(BuiltProgram("qvio") + " --data " + Quoted(view) + " export csv -o /dev/null");
  EXPECT_EQ(exported.exitCode, 0) << exported.output;
  const testing::RunResult run =
      RunCommand(BuiltProgram("qvio") + " --data " + Quoted(view) + " import vcard " +
                 Quoted(testing::FixturePath("names.vcf")));
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_NE(run.output.find("Read-only file system"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("in use"), std::string::npos) << run.output;
}

}  // namespace
}  // namespace qv
