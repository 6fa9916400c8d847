// make install into a staging folder: the programs, the read-only files and
// the manual pages land where they belong, the manual pages render, and the
// installed program starts on a new data directory with nothing of the
// build folder in reach.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/terminal/program_fixture.h"
#include "tests/terminal/tmux_harness.h"

namespace qv::testing {
namespace {

namespace fs = std::filesystem;

// Every test gets its own staging folder with a fresh install in it, so whatever one test leaves
// there cannot reach the next.
class Installed : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the name it chose over the six X's, so this has to be a writable array, and
    // root_ can take its value only after the call.
    char name[] = "/tmp/qvinstall.XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    root_ = name;
    // DESTDIR is put in front of the prefix, so the files land under root_ + "/usr/local", the
    // path Prefix() returns, and the machine's own /usr/local stays untouched.
    const CommandResult install = RunShell("DESTDIR=" + Quoted(root_) + " cmake --install " +
                                           Quoted(kBuild) + " --prefix /usr/local");
    ASSERT_EQ(install.status, 0) << install.output;
  }
  void TearDown() override {
    // googletest runs TearDown after a failed SetUp too, so a half-made install is removed as
    // well. With the error_code form a failed removal does not throw.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  std::string Prefix() const { return root_ + "/usr/local"; }
  std::string root_;
};

TEST_F(Installed, ProgramsFilesAndManualPagesAreInTheirPlaces) {
  for (const char* program : {"quorvantel", "qvio", "qvdb", "keyview"}) {
    const std::string path = Prefix() + "/bin/" + program;
    ASSERT_TRUE(fs::exists(path)) << path;
    const CommandResult version = RunShell(Quoted(path) + " --version");
    EXPECT_EQ(version.status, 0) << program;
    EXPECT_EQ(version.output, std::string(program) + " " + QV_VERSION + "\n");
    const CommandResult help = RunShell(Quoted(path) + " --help");
    EXPECT_EQ(help.status, 0) << program;
    EXPECT_NE(help.output.find("sage: " + std::string(program)), std::string::npos)
        << help.output;  // Usage / usage
  }
  for (const char* file : {"CCUA.MEN", "LS.ZVW", "LS.ZVH", "CTGRIE1.DAT", "CTGRIE1.K1"})
    EXPECT_TRUE(fs::exists(Prefix() + "/share/quorvantel/" + file)) << file;
  // The skip leaves the test here, after the programs and data files have been checked, so a
  // machine without man still runs those checks.
  if (RunShell("command -v man").status != 0) GTEST_SKIP() << "man is not installed";
  for (const char* page : {"quorvantel", "qvio", "qvdb"}) {
    const std::string path = Prefix() + "/share/man/man1/" + page + ".1";
    // -l renders this very file instead of searching the installed manuals, and 2>&1 brings man's
    // complaints into the output, where the search for "warning" can find them.
    const CommandResult shown = RunShell("MANWIDTH=80 man -l " + Quoted(path) + " 2>&1");
    EXPECT_EQ(shown.status, 0) << shown.output;
    EXPECT_NE(shown.output.find("NAME"), std::string::npos) << page;
    EXPECT_NE(shown.output.find("SYNOPSIS"), std::string::npos) << page;
    EXPECT_EQ(shown.output.find("warning"), std::string::npos) << shown.output;
  }
}

TEST_F(Installed, TheInstalledProgramStartsOnANewDataDirectory) {
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not available";
  const std::string data = root_ + "/data";
  const std::string elsewhere = root_ + "/elsewhere";
  fs::create_directories(data);
  fs::create_directories(elsewhere);
  TmuxSession tmux;
  SessionOptions options;
  // The program starts in an empty folder that is neither the build folder nor the data directory,
  // so a file looked up by a relative path would not be found by luck.
  options.workingDirectory = elsewhere;
  // Only the installed files are in reach: no build folder on the path.
  options.environment = {"PATH=/usr/bin:/bin", "ZVPATH=", "XDG_CONFIG_HOME=" + root_ + "/config"};
  ASSERT_TRUE(tmux.Start({Prefix() + "/bin/quorvantel", data}, options));
  ASSERT_TRUE(tmux.WaitForText(kScreenOneTitle)) << tmux.Screen();
  ASSERT_TRUE(tmux.WaitForText(kBarText)) << tmux.Screen();
  ASSERT_TRUE(tmux.SendKey("M-x"));
  ASSERT_TRUE(tmux.WaitForText(kQuitQuestion)) << tmux.Screen();
  ASSERT_TRUE(tmux.SendText("Y"));
  ASSERT_TRUE(tmux.SendKey("Enter"));
  // The status is empty when no exit was seen in time, so it is tested before it is dereferenced.
  const std::optional<int> status = tmux.WaitForExit();
  ASSERT_TRUE(status.has_value()) << tmux.Screen();
  EXPECT_EQ(*status, 0);
  for (const char* file : {"LS1.DAT", "LS7.K2", "CTGRIE1.DAT", "CTGRIE1.K1"})
    EXPECT_TRUE(fs::exists(data + "/" + file)) << file;
  // The data directory must hold this file at the same size as the installed one; an empty or
  // cut-off file would fail here. The bytes themselves are not compared.
  EXPECT_EQ(fs::file_size(data + "/CTGRIE1.DAT"),
            fs::file_size(Prefix() + "/share/quorvantel/CTGRIE1.DAT"));
}

}  // namespace
}  // namespace qv::testing
