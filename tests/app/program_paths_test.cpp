/*
 * Checks how the program turns its command line into a data directory, and how it composes its
 * file search path and the parts of its own path. The data path tests run in a temporary app/bin
 * directory: each feeds arguments in through SetCommandLine, runs the check, then reads DataPath
 * back. Arguments, data path, notices, clock and startup screens are shared by the whole process,
 * so SetUp puts them in a known state first.
 */
#include "records/program_paths.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/startup_files.h"
#include "platform/clock.h"
#include "platform/process.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// The program name goes in front so that the given arguments start at argv[1]. The pointers are
// gathered only after that insertion, since inserting moves the strings they point into.
void SetCommandLine(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "quorvantel");
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  platform::SetArguments(static_cast<int>(argv.size()), argv.data());
}

std::vector<std::string> notices;
void RecordNotice(const char* title, const char* text, int seconds) {
  notices.push_back(std::string(title) + "|" + text + "|" + std::to_string(seconds));
}
bool NoWindow(const char*) { return false; }
void NoClose() {}

// Runs in <temp>/app/bin, with <temp>/app/data beside it.
class DataPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "qvpathXXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    // The expected paths are compared as text, so symbolic links in the temporary directory's name
    // are resolved here.
    root_ = fs::canonical(pattern);
    fs::create_directories(root_ / "app" / "bin");
    fs::create_directories(root_ / "app" / "data");
    remembered_ = fs::current_path();
    fs::current_path(root_ / "app" / "bin");
    SetDataPath("");
    notices.clear();
    platform::UseVirtualClock(1995, 1, 2, 9, 0, 0);
    SetStartupScreens({RecordNotice, NoWindow, NoClose, ConsoleStartupScreens().box});
  }
  void TearDown() override {
    // The process leaves the temporary directory before it is deleted, so the next test does not
    // start in a directory that is gone.
    fs::current_path(remembered_);
    fs::remove_all(root_);
  }
  std::string Bin() const { return (root_ / "app" / "bin").string(); }

  fs::path root_;
  fs::path remembered_;
};

TEST_F(DataPathTest, WithoutAPathTheCurrentDirectoryIsUsed) {
  // None of these gives a path. With {"-LCD", "../data"} the second argument is not taken either,
  // though "../data" standing first is accepted in the next test.
  const std::vector<std::vector<std::string>> commandLines = {
      {}, {"/X"}, {"-X"}, {"-LCD", "../data"}, {"/CS"}, {"ZVGV01004321"}};
  for (const auto& commandLine : commandLines) {
    SCOPED_TRACE(commandLine.empty() ? "(none)" : commandLine[0]);
    SetDataPath("");
    SetCommandLine(commandLine);
    EXPECT_TRUE(CheckDataPath());
    EXPECT_EQ(DataPath(), Bin());
  }
  EXPECT_EQ(DataDirectoryPrefix(), Bin() + "/");
}

// Relative paths count from app/bin, so "../data" becomes <root>/app/data. Dot parts and a
// trailing slash are dropped, which gives the first three cases the same result.
TEST_F(DataPathTest, GivenPathIsMadeAbsolute) {
  const std::string data = (root_ / "app" / "data").string();
  struct Case {
    std::string argument, expected;
  } cases[] = {
      {"../data", data},
      {"./../data/.", data},
      {data + "/", data},  // an absolute path is a path, not a switch
      {"../missing", (root_ / "app" / "missing").string()},  // existence is checked at open
  };
  for (const Case& c : cases) {
    SetCommandLine({c.argument});
    EXPECT_TRUE(CheckDataPath()) << c.argument;
    EXPECT_EQ(DataPath(), c.expected) << c.argument;
  }
  // These two lines see the path left by the last case, so "../missing" has to stay last in the
  // table.
  EXPECT_EQ(DataDirectoryPrefix(), (root_ / "app" / "missing").string() + "/");
  EXPECT_EQ(DataPathSplit().name, "missing");
}

TEST_F(DataPathTest, UnusablePathGivesTheInvalidPathNotice) {
  SetCommandLine({std::string(300, 'd')});
  EXPECT_FALSE(CheckDataPathWithNotice());
  EXPECT_EQ(DataPath(), Bin());  // unchanged
  EXPECT_EQ(notices,
            std::vector<std::string>{std::string(kErrorTitle) + "|" + kInvalidPathText + "|4"});

  notices.clear();
  SetCommandLine({"../data"});
  EXPECT_TRUE(CheckDataPathWithNotice());
  EXPECT_TRUE(notices.empty());
}

TEST(FileSearchPath, JoinsTheVariablesAndTheProgramDirectory) {
  // Empty variables keep their colon: an empty first part gives a leading ":", an empty second one
  // gives "::". An empty last part adds nothing.
  EXPECT_EQ(ComposeFileSearchPath("", "/usr/bin", "/opt/qv/", ""), ":/usr/bin:/opt/qv/");
  EXPECT_EQ(ComposeFileSearchPath("/zv", "", "/opt/qv/", "/usr/share/quorvantel"),
            "/zv::/opt/qv/:/usr/share/quorvantel");
  const std::string longPath(400, 'p');  // no 255-character cut that drops the program's directory
  EXPECT_EQ(ComposeFileSearchPath("", longPath, "/opt/qv/", ""), ":" + longPath + ":/opt/qv/");

  setenv("ZVPATH", "/menus", 1);
  setenv("PATH", "/bin:/usr/bin", 1);
  // The search path ends with the program's directory, so that is worked out first.
  ProgramPathInit();
  FileSearchPathInit();
  EXPECT_EQ(FileSearchPath(), "/menus:/bin:/usr/bin:" + ProgramPath().directory);
}

TEST(ProgramPathParts, ComeFromTheRunningProgram) {
  ProgramPathInit();
  const ProgramPathParts& path = ProgramPath();
  EXPECT_EQ(path.full, fs::canonical("/proc/self/exe").string());
  EXPECT_EQ(path.directory, fs::path(path.full).parent_path().string() + "/");
  // The name is the file's stem cut to 8 characters: "quorvantel" would give "quorvant".
  EXPECT_LE(path.name.size(), 8u);
  EXPECT_EQ(path.name, fs::path(path.full).stem().string().substr(0, 8));
}

}  // namespace
}  // namespace qv
