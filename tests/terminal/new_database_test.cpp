// A database is made only with the user knowing: a start without a
// directory argument in a directory that holds none asks first, naming the
// directory; a start on a directory argument (and make run's first start)
// says where it made one.  The real program in tmux, 80 x 25.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/terminal/program_fixture.h"
#include "tests/terminal/tmux_harness.h"

namespace qv::testing {
namespace {

namespace fs = std::filesystem;

using NewDatabase = ProgramTest;

// The printable ASCII of a text without its blanks: a sentence found in it
// is on the screen whichever way its box broke it into lines (the frame's
// characters are not ASCII).
std::string Squeezed(const std::string& text) {
  std::string squeezed;
  for (char c : text)
    if (c > ' ' && c < 0x7F) squeezed += c;
  return squeezed;
}

bool ShowsSentence(TmuxSession& tmux, const std::string& sentence) {
  return Squeezed(tmux.Screen()).find(Squeezed(sentence)) != std::string::npos;
}

std::vector<std::string> Names(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory))
    names.push_back(entry.path().filename().string());
  return names;
}

TEST_F(NewDatabase, WithoutAnArgumentTheProgramAsksBeforeMakingOneAndNoLeavesNothing) {
  const std::string empty = root_ + "/project";
  fs::create_directories(empty);
  const std::string question = "No contacts in " + empty + ". Create a new database here? {Y/N}";
  for (const char* no : {"n", "Escape"}) {
    SCOPED_TRACE(no);
    ProgramSession tmux;
    ASSERT_TRUE(tmux.Start({kProgram}, Options(empty)));
    ASSERT_TRUE(TmuxSession::WaitFor([&] { return ShowsSentence(tmux, question); }, kWaitMs))
        << tmux.Screen();
    ASSERT_TRUE(tmux.SendText("x"));  // any other key asks again
    ASSERT_TRUE(std::string(no) == "n" ? tmux.SendText(no) : tmux.SendKey(no));
    ASSERT_NO_FATAL_FAILURE(ExpectCleanExit(tmux));
    EXPECT_EQ(Names(empty), std::vector<std::string>{}) << "nothing is made";
  }
  // A directory with the categories list alone holds no contacts either;
  // Y makes the database there, without a further notice.
  ProgramSession tmux;
  ASSERT_TRUE(tmux.Start({kProgram}, Options(data_)));
  WAIT_FOR(kNewDatabaseQuestion);
  ASSERT_TRUE(tmux.SendText("y"));
  WAIT_FOR(kScreenOneTitle);
  EXPECT_EQ(tmux.Screen().find(kNewDatabaseTitle), std::string::npos) << tmux.Screen();
  ASSERT_NO_FATAL_FAILURE(QuitWithAltX(tmux));
  ExpectFilesCheckClean();
}

TEST_F(NewDatabase, AStartOnADirectoryArgumentOrMakeRunSaysWhereItMadeTheDatabase) {
  // Longer than a line of the box, and than the status line's place for
  // it (columns 59 to 80), which keeps the end: "..." and the last 19.
  const std::string deep = root_ + "/" + std::string(60, 'p') + "/contacts";
  fs::create_directories(deep);
  const std::string share = root_ + "/share";
  struct Case {
    std::vector<std::string> command;
    std::string data;
  };
  const Case cases[] = {
      {{kProgram, deep}, deep},
      {{"sh", std::string(QV_SOURCE_DIR) + "/tools/run.sh", kBuild}, share + "/quorvantel"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    SessionOptions options = Options();
    options.environment.push_back("XDG_DATA_HOME=" + share);
    for (int start = 1; start <= 2; ++start) {
      ProgramSession tmux;
      ASSERT_TRUE(tmux.Start(c.command, options));
      if (start == 1) {
        ASSERT_TRUE(TmuxSession::WaitFor(
            [&] { return ShowsSentence(tmux, "Created a new database in " + c.data); }, kWaitMs))
            << tmux.Screen();
        WAIT_FOR(kNewDatabaseTitle);
        ASSERT_TRUE(tmux.SendKey("Escape"));
      }
      WAIT_FOR(kScreenOneTitle);
      WAIT_FOR(kBarText);
      // The second start opens the database it finds, saying nothing.
      EXPECT_EQ(tmux.Screen().find(kNewDatabaseTitle), std::string::npos) << tmux.Screen();
      const std::string location = c.data + "/LS";
      const std::string shown = tmux.Lines().at(23).substr(58);
      if (location.size() > 22)
        EXPECT_EQ(shown, "..." + location.substr(location.size() - 19));
      else
        EXPECT_EQ(shown, location);
      ASSERT_NO_FATAL_FAILURE(QuitWithAltX(tmux));
    }
  }
}

}  // namespace
}  // namespace qv::testing
