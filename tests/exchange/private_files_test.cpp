// What qvio makes is its owner's alone: the files of a new database and
// every export; and no file planted beside an export receives it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "fixture_files.h"
#include "run_tool.h"

namespace qv {
namespace {

using testing::BuiltProgram;
using testing::Quoted;
using testing::ReadWholeFile;
using testing::RunCommand;
using testing::ScratchDirectory;

// Only the data path is quoted here. `arguments` goes into the command line as it stands, so a
// caller must quote each path it puts there.
std::string Qvio(const std::string& data, const std::string& arguments) {
  return BuiltProgram("qvio") + " --data " + Quoted(data) + " " + arguments;
}

// `lstat` looks at the path itself, so a symbolic link would show its own mode and not its
// target's. The mask drops the file type. A path that can't be read gives 0, which fails every
// comparison below.
mode_t ModeOf(const std::string& path) {
  struct stat status = {};
  return lstat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

TEST(QvioPrivateFiles, ANewDatabaseAndEveryExportAreTheOwnersAlone) {
  ScratchDirectory scratch;
  const std::string data = scratch / "data";
  // Others may read this directory, so the 0600 found below has to come from how each file is
  // made.
  ASSERT_EQ(mkdir(data.c_str(), 0755), 0);
  const testing::RunResult imported =
      RunCommand(Qvio(data, "import vcard " + Quoted(testing::FixturePath("names.vcf"))));
  ASSERT_EQ(imported.exitCode, 0) << imported.output;
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(data)) {
    EXPECT_EQ(ModeOf(entry.path().string()), 0600u) << entry.path();
    ++files;
  }
  // The loop passes on an empty directory, so this floor of 8 + 31 + 1 = 40 shows that a database
  // was made.
  EXPECT_GE(files, 40);  // 8 data files, 31 indexes, the journal
  for (const char* format : {"vcard", "csv", "ical"}) {
    const std::string output = scratch / (std::string("out.") + format);
    ASSERT_EQ(
        RunCommand(Qvio(data, std::string("export ") + format + " -o " + Quoted(output))).exitCode,
        0);
    EXPECT_EQ(ModeOf(output), 0600u) << format;
  }
  // An export over a file the user shared keeps the file's mode.
  const std::string shared = scratch / "out.vcard";
  // `out.vcard` is left by the loop's first round with mode 0600, so this export replaces a file
  // that exists.
  ASSERT_EQ(chmod(shared.c_str(), 0644), 0);
  ASSERT_EQ(RunCommand(Qvio(data, "export vcard -o " + Quoted(shared))).exitCode, 0);
  EXPECT_EQ(ModeOf(shared), 0644u);
}

TEST(QvioPrivateFiles, ALinkPlantedAtTheExportsTemporaryNameReceivesNothing) {
  ScratchDirectory scratch;
  const std::string data = scratch / "data";
  ASSERT_EQ(mkdir(data.c_str(), 0700), 0);
  ASSERT_EQ(
      RunCommand(Qvio(data, "import vcard " + Quoted(testing::FixturePath("names.vcf")))).exitCode,
      0);
  const std::string victim = scratch / "victim";
  {
    std::ofstream out(victim);
    out << "keep";
  }
  const std::string output = scratch / "contacts.vcf";
  // The name must match the temporary name the tool uses, the output path plus `.qvio-tmp`. With
  // another suffix the link would never be in the export's way and the test would show nothing.
  ASSERT_EQ(symlink(victim.c_str(), (output + ".qvio-tmp").c_str()), 0);
  const testing::RunResult run = RunCommand(Qvio(data, "export vcard -o " + Quoted(output)));
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(ReadWholeFile(victim), "keep");
  EXPECT_NE(ReadWholeFile(output).find("BEGIN:VCARD"), std::string::npos);
}

}  // namespace
}  // namespace qv
