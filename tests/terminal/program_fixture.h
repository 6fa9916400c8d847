// A fresh data directory and configuration directory for each run of the
// program in tmux, and the checks made on the files it leaves behind.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "records/field_tables.h"
#include "tests/terminal/tmux_harness.h"

namespace qv::testing {

inline const std::string kBuild = QV_BUILD_DIR;
inline const std::string kProgram = kBuild + "/quorvantel";
inline const std::string kParent = kBuild + "/qvparent";
inline const std::string kDatabaseTool = kBuild + "/qvdb";
inline const std::string kResourceCompiler = kBuild + "/zvc";

// The screen-1 frame title and the first bar item: the main loop is waiting.
inline constexpr char kScreenOneTitle[] = "┌─ 1 Contact ─";
inline constexpr char kBarText[] = " Browse↓   Find↓   Record↓   Screens↓   Options↓   Quit";
inline constexpr char kQuitQuestion[] = "Quit Database {Y/N} ?";
inline constexpr char kFilesWarning[] = "WARNING: Can't Open/Create All Files";
// A first start on a new directory given as the argument names where it
// made the database; one without an argument asks first.
inline constexpr char kNewDatabaseTitle[] = "NEW DATABASE";
inline constexpr char kNewDatabaseQuestion[] = "Create a new database here? {Y/N}";
inline constexpr char kSaverTitle[] = "Quorvantel Screen Saver";
inline constexpr char kSaverPrompt[] = "Press Any Key to Continue";
inline constexpr char kDelayQuestion[] =
    "Delay Before Screen Save, 5..600 secs. [0 == Disable Screen Save]";
inline constexpr char kProtected[] =
    "All Items Are Protected - You MUST Log On, (Alt-L), OR Quit, (Alt-X)";

struct CommandResult {
  int status = -1;
  std::string output;
};

// Runs a shell command line; its exit code and everything it printed.
inline CommandResult RunShell(const std::string& command) {
  CommandResult result;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) result.output += buffer;
  const int status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

inline std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// Every file the program keeps in a data directory: record length for a
// data file, key length and duplicates for an index.
struct StoredFile {
  const char* name;
  int length;
  bool index;
  bool duplicates;
};

inline const std::vector<StoredFile>& DataDirectoryFiles() {
  static const std::vector<StoredFile> files = {
      {"LS1.DAT", RecordLengthOf(FileId::Contacts), false, false},
      {"LS1.K1", 40, true, true},
      {"LS1.K2", 10, true, false},
      {"LS1.K3", 26, true, true},
      {"LS1.K4", 10, true, true},
      {"LS1.K5", 40, true, true},
      {"LS1.K6", 40, true, true},
      {"LS1.K7", 40, true, true},
      {"LS1.K8", 20, true, true},
      {"LS1.K9", 10, true, true},
      {"LS1.K10", 10, true, true},
      {"LS1.K11", 4, true, true},
      {"LS1.K12", 4, true, true},
      {"LS1.K13", 15, true, true},
      {"LS1.K14", 10, true, true},
      {"LS2.DAT", RecordLengthOf(FileId::SecondAddress), false, false},
      {"LS2.K1", 10, true, false},
      {"LS2.K2", 40, true, true},
      {"LS2.K3", 40, true, true},
      {"LS2.K4", 10, true, true},
      {"LS2.K5", 40, true, true},
      {"LS2.K6", 40, true, true},
      {"LS2.K7", 40, true, true},
      {"LS2.K8", 40, true, true},
      {"LS3.DAT", RecordLengthOf(FileId::Schedule), false, false},
      {"LS3.K1", 25, true, false},
      {"LS3.K2", 15, true, true},
      {"LS4.DAT", RecordLengthOf(FileId::ContactCategories), false, false},
      {"LS4.K1", 40, true, false},
      {"LS4.K2", 40, true, true},
      {"LS5.DAT", RecordLengthOf(FileId::Notes5), false, false},
      {"LS5.K1", 10, true, false},
      {"LS6.DAT", RecordLengthOf(FileId::Notes6), false, false},
      {"LS6.K1", 10, true, false},
      {"LS7.DAT", RecordLengthOf(FileId::History), false, false},
      {"LS7.K1", 26, true, true},
      {"LS7.K2", 16, true, true},
      {"CTGRIE1.DAT", RecordLengthOf(FileId::Categories), false, false},
      {"CTGRIE1.K1", 40, true, false},
  };
  return files;
}

// Waits of the program's walks: room for a loaded machine.
inline constexpr int kWaitMs = 15000;
inline constexpr char kEditing[] = "Esc - Abort, F10 - Accept, F1 - Help";
inline constexpr char kCalendarTitle[] = "F1 = ShortCut Key List.";

// Rows 1..23: the screens themselves, without the status row and the bar.
inline std::string ScreenArea(TmuxSession& tmux) {
  std::vector<std::string> lines = tmux.Lines();
  lines.resize(23);
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

inline bool AreaShows(TmuxSession& tmux, const std::string& text) {
  return ScreenArea(tmux).find(text) != std::string::npos;
}

// In a test body with a session named `tmux`: waits for the text anywhere
// on the screen, or in the screens' area only.
#define WAIT_FOR(text) \
  ASSERT_TRUE(tmux.WaitForText(text, kWaitMs)) << (text) << "\n" << tmux.Screen()
#define WAIT_FOR_AREA(text)                                                         \
  ASSERT_TRUE(TmuxSession::WaitFor([&] { return AreaShows(tmux, text); }, kWaitMs)) \
      << (text) << "\n"                                                             \
      << tmux.Screen()

// A session of the program (every session kills a program still running
// at its end).
using ProgramSession = TmuxSession;

// Each run of the program gets its own directories, removed afterwards.
class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    for (const std::string& needed :
         {kProgram, kParent, kDatabaseTool, kBuild + "/CCUA.MEN", kBuild + "/LS.ZVW",
          kBuild + "/CTGRIE1.DAT", kBuild + "/CTGRIE1.K1"})
      if (!std::filesystem::exists(needed)) GTEST_SKIP() << needed << " is not built";
    // Short names: the data path is shown on the status row, from column 58.
    std::string pattern = std::filesystem::temp_directory_path().string() + "/qv-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    data_ = root_ + "/d";
    config_ = root_ + "/c";
    std::filesystem::create_directories(data_);
    std::filesystem::create_directories(config_);
    for (const char* name : {"CTGRIE1.DAT", "CTGRIE1.K1"})
      std::filesystem::copy_file(kBuild + "/" + name, data_ + "/" + name);
  }

  void TearDown() override {
    if (!root_.empty()) std::filesystem::remove_all(root_);
  }

  SessionOptions Options(const std::string& workingDirectory = "",
                         bool paneClosedLater = false) const {
    SessionOptions options;
    options.workingDirectory = workingDirectory;
    options.paneClosedLater = paneClosedLater;
    options.environment = {"XDG_CONFIG_HOME=" + config_};
    return options;
  }

  // Starts the program on the data directory and waits for the main loop.
  void StartOnData(TmuxSession& tmux, bool paneClosedLater = false) {
    ASSERT_TRUE(tmux.Start({kProgram, data_}, Options("", paneClosedLater)));
    WaitForMainLoop(tmux);
  }

  // Starts the program on the data directory from an interactive shell
  // (prompt "$ "), as a job of its own, and waits for the main loop.
  void StartFromAShell(TmuxSession& tmux) {
    SessionOptions options = Options();
    options.environment.push_back("PS1=$ ");
    ASSERT_TRUE(tmux.Start({"/bin/bash", "--norc", "--noprofile", "-i"}, options));
    ASSERT_TRUE(tmux.WaitForText("$")) << tmux.Screen();
    ASSERT_TRUE(tmux.SendText(kProgram + " " + Quoted(data_)));
    ASSERT_TRUE(tmux.SendKey("Enter"));
    WaitForMainLoop(tmux);
  }

  // The main loop, after the notice of a new database (ended with Esc) when
  // the start made one.
  static void WaitForMainLoop(TmuxSession& tmux) {
    const auto shows = [&tmux](const char* text) {
      return tmux.Screen().find(text) != std::string::npos;
    };
    ASSERT_TRUE(TmuxSession::WaitFor(
        [&] { return shows(kScreenOneTitle) || shows(kNewDatabaseTitle); }, kWaitMs))
        << tmux.Screen();
    if (shows(kNewDatabaseTitle)) {
      ASSERT_TRUE(tmux.SendKey("Escape"));
    }
    ASSERT_TRUE(tmux.WaitForText(kScreenOneTitle)) << tmux.Screen();
    ASSERT_TRUE(tmux.WaitForText(kBarText)) << tmux.Screen();
  }

  // Alt-X, then "Y" and Enter: the program ends with 0 and the terminal is
  // back on its normal screen.
  static void QuitWithAltX(TmuxSession& tmux) {
    ASSERT_TRUE(tmux.SendKey("M-x"));
    ASSERT_TRUE(tmux.WaitForText(kQuitQuestion)) << tmux.Screen();
    ASSERT_TRUE(tmux.SendText("Y"));
    ASSERT_TRUE(tmux.SendKey("Enter"));
    ExpectCleanExit(tmux);
  }

  static void ExpectCleanExit(TmuxSession& tmux) {
    const std::optional<int> status = tmux.WaitForExit();
    ASSERT_TRUE(status.has_value()) << "still running:\n" << tmux.Screen();
    EXPECT_EQ(*status, 0);
    EXPECT_EQ(tmux.Format("#{alternate_on}"), "0");
  }

  // A run that failed: exit status 1, the terminal restored, and the cause
  // on the line the program printed to standard error (left in the pane).
  static void ExpectFailedExit(TmuxSession& tmux, const std::string& cause,
                               int timeoutMs = TmuxSession::kDefaultTimeoutMs) {
    const std::optional<int> status = tmux.WaitForExit(timeoutMs);
    ASSERT_TRUE(status.has_value()) << "still running:\n" << tmux.Screen();
    EXPECT_EQ(*status, 1);
    EXPECT_EQ(tmux.Format("#{alternate_on}"), "0");
    // The line may be wrapped at the pane's width: the rows are joined.
    const auto joined = [&tmux] {
      std::string text;
      for (const std::string& line : tmux.Lines()) text += line;
      return text;
    };
    EXPECT_TRUE(TmuxSession::WaitFor(
        [&] { return joined().find("quorvantel: " + cause) != std::string::npos; }, 2000))
        << tmux.Screen();
  }

  // Every data file and index exists and passes the database checks, which
  // compare the status record with the file and walk every tree.
  void ExpectFilesCheckClean() const {
    for (const StoredFile& file : DataDirectoryFiles()) {
      const std::string path = data_ + "/" + file.name;
      ASSERT_TRUE(std::filesystem::exists(path)) << path;
      std::string command = kDatabaseTool + (file.index ? " check-index " : " check ") +
                            Quoted(path) + " " + std::to_string(file.length);
      if (file.index) command += file.duplicates ? " dup" : " nodup";
      const CommandResult result = RunShell(command);
      EXPECT_EQ(result.status, 0) << command << "\n" << result.output;
    }
  }

  // Dates every stored file far back.  Closing a file writes its status
  // record, so a file the program closed carries a new time again, while a
  // run cut short leaves it old even though its bytes check clean.
  void AgeFiles() {
    aged_ = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 365 * 20);
    for (const StoredFile& file : DataDirectoryFiles())
      std::filesystem::last_write_time(data_ + "/" + file.name, aged_);
  }

  void ExpectFilesClosedSinceAged() const {
    for (const StoredFile& file : DataDirectoryFiles())
      EXPECT_GT(std::filesystem::last_write_time(data_ + "/" + file.name), aged_)
          << file.name << " not closed";
  }

  void ExpectFilesUntouchedSinceAged() const {
    for (const StoredFile& file : DataDirectoryFiles())
      EXPECT_EQ(std::filesystem::last_write_time(data_ + "/" + file.name), aged_)
          << file.name << " written";
  }

  // The bytes of every file in a directory, by name.
  static std::map<std::string, std::string> Contents(const std::string& directory) {
    std::map<std::string, std::string> contents;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
      std::ifstream in(entry.path(), std::ios::binary);
      std::ostringstream bytes;
      bytes << in.rdbuf();
      contents[entry.path().filename().string()] = bytes.str();
    }
    return contents;
  }

  std::string root_, data_, config_;
  std::filesystem::file_time_type aged_;
};

// The screen without the time of day, which moves on while a test runs.
inline std::string WithoutClock(const std::string& screen) {
  static const std::regex clock("[0-9]{1,2}:[0-5][0-9] [ap]m");
  return std::regex_replace(screen, clock, "--:-- xm");
}

}  // namespace qv::testing
