#include "records/application_files.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "records/field_tables.h"
#include "records/keys.h"
#include "records/program_paths.h"
#include "app/program.h"
#include "app/startup_files.h"
#include "engine/directory_lock.h"
#include "engine/transaction.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/process.h"
#include "tests/records/test_files.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// What the start-up showed instead of boxes.
struct Shown {
  std::vector<std::string> notices;  // "title|text|seconds"
  std::vector<std::string> waitWindows;
  int closedWindows = 0;
  // The answer RecordWaitWindow gives the start-up; false plays a window that could not be opened.
  bool windowOpens = true;
};
// Global because the recording functions are plain functions without a context argument. SetUp
// resets it, so nothing recorded by one test counts in the next.
Shown shown;

void RecordNotice(const char* title, const char* text, int seconds) {
  shown.notices.push_back(std::string(title) + "|" + text + "|" + std::to_string(seconds));
}
// The text is noted even when the answer is false, so waitWindows counts attempts, not windows
// that opened.
bool RecordWaitWindow(const char* text) {
  shown.waitWindows.push_back(text);
  return shown.windowOpens;
}
void RecordWindowClosed() { ++shown.closedWindows; }

// The files warning, naming the cause found.
std::string FilesWarning(const std::string& cause) {
  return std::string(kFilesWarningTitle) + "|" + cause + "|5";
}

// Reads four bytes, lowest first, whatever the byte order of the host: A0 02 00 00 gives 0x2A0,
// which is 672. A missing file, or one that ends before the offset, gives 0 because the bytes
// start zeroed.
int32_t StatusField(const fs::path& file, int offset) {
  std::ifstream in(file, std::ios::binary);
  unsigned char bytes[4] = {};
  in.seekg(offset);
  in.read(reinterpret_cast<char*>(bytes), 4);
  // The top byte is widened to unsigned first, since shifting a value of 128 or more by 24 would
  // not fit an int.
  return static_cast<int32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16 |
                              static_cast<uint32_t>(bytes[3]) << 24);
}

class ApplicationFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "qvfilesXXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    directory_ = pattern;
    SetDataPath(directory_.string());
    InitEngine();
    platform::UseVirtualClock(1995, 1, 2, 9, 0, 0);  // the error beep takes no real time
    shown = {};
    SetStartupScreens(
        {RecordNotice, RecordWaitWindow, RecordWindowClosed, ConsoleStartupScreens().box});
  }
  void TearDown() override {
    CloseAllFiles();
    fs::remove_all(directory_);
  }

  // The shipped categories list: one category with its index.
  void MakeCategories() {
    const std::string data = (directory_ / "CTGRIE1.DAT").string();
    const std::string key = (directory_ / "CTGRIE1.K1").string();
    DataFile file;
    IndexFile index;
    CreateDataFile(file, data.c_str(), RecordLengthOf(FileId::Categories));
    CreateIndexFile(index, key.c_str(), KeyLength(FileId::Categories, 1), false);
    ASSERT_TRUE(LastOk);
    char record[RecordLengthOf(FileId::Categories)] = {};
    std::memcpy(record + FieldOffsetOf(category_list::CATEGORIES), "Customers", 9);
    int32_t number = 0;
    InsertRecord(file, number, record);
    char text[kKeyBufferSize] = "Customers";
    InsertKey(index, number, text);
    CloseIndexFile(index);
    CloseDataFile(file);
  }

  // The shipped categories list in <directory>/shipped, found along the
  // search path, and <directory>/data the data path (with a copy of the
  // list when `inData`).  Returns the shipped folder.
  fs::path ShipCategories(bool inData) {
    const fs::path shipped = directory_ / "shipped";
    const fs::path data = directory_ / "data";
    fs::create_directories(shipped);
    fs::create_directories(data);
    MakeCategories();
    for (const char* name : {"CTGRIE1.DAT", "CTGRIE1.K1"}) {
      if (inData) fs::copy_file(directory_ / name, data / name);
      fs::rename(directory_ / name, shipped / name);
    }
    setenv("ZVPATH", shipped.c_str(), 1);
    FileSearchPathInit();
    SetDataPath(data.string());
    return shipped;
  }

  fs::path directory_;
};

TEST_F(ApplicationFilesTest, EmptyDirectoryGetsFilesOneToSevenWithEveryIndex) {
  MakeCategories();
  ASSERT_TRUE(OpenAllFiles());
  EXPECT_TRUE(AllFilesOpen());
  int openIndexes = 0;
  for (int file = 1; file <= kApplicationFileCount; ++file) {
    ASSERT_NE(File(file).DataHandle(), nullptr);
    for (int key = 1; key <= kMaxKeysPerFile; ++key) {
      EXPECT_EQ(File(file).KeyHandle(key) != nullptr, KeyLength(FileIdOf(file), key) > 0)
          << file << "/" << key;
      if (File(file).KeyHandle(key) != nullptr) ++openIndexes;
    }
  }
  EXPECT_EQ(openIndexes, 31 + 24) << "the fixed indexes and ours";
  CloseAllFiles();
  EXPECT_EQ(File(1).DataHandle(), nullptr);
  EXPECT_EQ(File(1).KeyHandle(14), nullptr);

  for (int file = 1; file <= 7; ++file) {
    const fs::path data = directory_ / ("LS" + std::to_string(file) + ".DAT");
    SCOPED_TRACE(data.string());
    ASSERT_TRUE(fs::exists(data));
    EXPECT_EQ(StatusField(data, 16), RecordLengthOf(FileIdOf(file)));
    for (int key = 1; key <= kFixedKeysPerFile; ++key) {
      const fs::path index =
          directory_ / ("LS" + std::to_string(file) + ".K" + std::to_string(key));
      ASSERT_EQ(fs::exists(index), KeyLength(FileIdOf(file), key) > 0) << index;
      if (fs::exists(index)) {
        EXPECT_EQ(StatusField(index, 16), IndexPageSize(KeyLength(FileIdOf(file), key))) << index;
      }
    }
  }
  // Opened again, nothing is created anew: a stored contact and its key stay.
  ASSERT_TRUE(OpenAllFiles());
  int32_t number = 0;
  char record[RecordLengthOf(FileId::Contacts)] = {};
  InsertRecord(*File(1).DataHandle(), number, record);
  char key[kKeyBufferSize] = "         1";
  InsertKey(*File(1).KeyHandle(2), number, key);
  CloseAllFiles();
  ASSERT_TRUE(OpenAllFiles());
  EXPECT_EQ(LiveRecordCount(*File(1).DataHandle()), 1);
  int32_t found = 0;
  LookupKey(*File(1).KeyHandle(2), found, key);
  EXPECT_TRUE(LastOk);
  EXPECT_EQ(found, number);
}

TEST_F(ApplicationFilesTest, MissingCategoriesFileIsNotCreatedAndGivesTheWarning) {
  EXPECT_FALSE(OpenAllFilesWithNotice());
  EXPECT_FALSE(AllFilesOpen());
  EXPECT_EQ(shown.waitWindows, std::vector<std::string>{kInitializingText});
  EXPECT_EQ(shown.closedWindows, 1);
  EXPECT_EQ(shown.notices,
            std::vector<std::string>{FilesWarning(
                "the categories list " + (directory_ / "CTGRIE1.DAT").string() + " is missing")});
  EXPECT_FALSE(fs::exists(directory_ / "CTGRIE1.DAT"));
  // Files 1 to 7 were made first, and the failed start took them away again.
  EXPECT_TRUE(fs::is_empty(directory_));
  for (int file = 1; file <= kApplicationFileCount; ++file) {
    EXPECT_EQ(File(file).DataHandle(), nullptr) << file;
    for (int key = 1; key <= kMaxKeysPerFile; ++key) EXPECT_EQ(File(file).KeyHandle(key), nullptr);
  }
}

TEST_F(ApplicationFilesTest, MissingIndexOfAnExistingFileFailsWithoutRecreatingIt) {
  MakeCategories();
  ASSERT_TRUE(OpenAllFiles());
  int32_t number = 0;
  char record[RecordLengthOf(FileId::SecondAddress)] = {};
  InsertRecord(*File(2).DataHandle(), number, record);
  CloseAllFiles();
  const auto sizeBefore = fs::file_size(directory_ / "LS2.DAT");
  fs::remove(directory_ / "LS2.K5");

  EXPECT_FALSE(OpenAllFilesWithNotice());
  EXPECT_EQ(shown.notices,
            std::vector<std::string>{FilesWarning((directory_ / "LS2.K5").string() +
                                                  " is missing (its data file is there)")});
  EXPECT_FALSE(fs::exists(directory_ / "LS2.K5"));
  EXPECT_EQ(fs::file_size(directory_ / "LS2.DAT"), sizeBefore);
  EXPECT_EQ(File(1).DataHandle(), nullptr);
  EXPECT_EQ(File(2).KeyHandle(4), nullptr);
}

TEST_F(ApplicationFilesTest, DataPathThatDoesNotExistGivesTheWarning) {
  SetDataPath((directory_ / "nowhere").string());
  EXPECT_FALSE(OpenAllFilesWithNotice());
  EXPECT_EQ(shown.notices,
            std::vector<std::string>{FilesWarning(
                "the data directory " + (directory_ / "nowhere").string() + " does not exist")});
  EXPECT_FALSE(fs::exists(directory_ / "nowhere"));
}

TEST_F(ApplicationFilesTest, WithoutTheStartUpWindowNothingIsOpened) {
  MakeCategories();
  shown.windowOpens = false;
  EXPECT_FALSE(OpenAllFilesWithNotice());
  EXPECT_EQ(shown.closedWindows, 0);
  EXPECT_EQ(shown.notices, std::vector<std::string>{FilesWarning(kFilesWarningText)});
  EXPECT_FALSE(fs::exists(directory_ / "LS1.DAT"));
}

TEST_F(ApplicationFilesTest, ClosingRunsInsideItsWindowAndEmptiesTheSlots) {
  MakeCategories();
  ASSERT_TRUE(OpenAllFilesWithNotice());
  EXPECT_TRUE(shown.notices.empty());
  CloseAllFilesWithNotice();
  EXPECT_EQ(shown.waitWindows, (std::vector<std::string>{kInitializingText, kClosingText}));
  EXPECT_EQ(shown.closedWindows, 2);
  EXPECT_EQ(File(8).DataHandle(), nullptr);
  CloseAllFiles();  // as the fatal-error hook may, after everything is closed
}

// A second copy of the program on the same data: the first copy's files are
// held exclusively, so the second one is refused and reports the warning
// without touching them.
TEST_F(ApplicationFilesTest, SecondCopyOnTheSameDataIsRefused) {
  MakeCategories();
  ASSERT_TRUE(OpenAllFiles());
  int32_t number = 0;
  char record[RecordLengthOf(FileId::Contacts)] = {};
  std::memcpy(record + kStatusFieldSize, "kept", 4);
  InsertRecord(*File(1).DataHandle(), number, record);
  FlushDataFile(*File(1).DataHandle());
  const auto sizeBefore = fs::file_size(directory_ / "LS1.DAT");

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    shown = {};
    const bool opened = OpenAllFilesWithNotice();
    const bool warned =
        shown.notices == std::vector<std::string>{FilesWarning(
                             "another copy of the program is using " + directory_.string())};
    _exit((opened ? 1 : 0) | (warned ? 2 : 0));
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2) << "second copy opened the files or showed no warning";
  EXPECT_EQ(fs::file_size(directory_ / "LS1.DAT"), sizeBefore);
  EXPECT_TRUE(AllFilesOpen());
  char back[RecordLengthOf(FileId::Contacts)] = {};
  ReadRecord(*File(1).DataHandle(), number, back);
  EXPECT_EQ(std::string(back + kStatusFieldSize, 4), "kept");
}

// The names in a directory, sorted.
std::vector<std::string> Names(const fs::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory))
    names.push_back(entry.path().filename().string());
  // A directory is listed in no fixed order; sorting lets two listings be compared with ==.
  std::sort(names.begin(), names.end());
  return names;
}

// A full disk part-way through the first start ends it on the fatal screen;
// whatever that start had made is gone again, the categories list that was
// there stays, and the next start (with room) begins clean.
TEST_F(ApplicationFilesTest, FullDiskAtTheFirstStartLeavesNothingBehind) {
  MakeCategories();
  const std::vector<std::string> before = Names(directory_);
  for (int failingWrite : {1, 7, 30}) {
    SCOPED_TRACE("disk full at write " + std::to_string(failingWrite));
    // The pushed key and the injected fault stay in the child process; only the directory is
    // shared, and the parent checks it afterwards. Exit code 99 marks a run that came back from
    // the start-up, as distinct from the fatal screen's 1.
    EXPECT_EXIT(
        {
          platform::PushInput(platform::InputEvent::Key(13, 0x1C));  // the fatal screen's key
          platform::InjectFileFault(platform::FileFault::DiskFull, failingWrite);
          OpenAllFilesWithNotice();
          std::_Exit(99);
        },
        ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(Names(directory_), before);
  }
  ASSERT_TRUE(OpenAllFilesWithNotice());
  EXPECT_TRUE(shown.notices.empty());
}

// The failed start names its cause for the line printed as the program ends.
TEST_F(ApplicationFilesTest, FailedStartsNoteTheirCause) {
  struct Case {
    const char* what;
    void (*prepare)(const fs::path& directory);
    const char* causePattern;
  };
  const Case cases[] = {
      {"no categories", [](const fs::path&) {}, "the categories list .*/CTGRIE1\\.DAT is missing"},
      {"a link planted in place of a data file",
       [](const fs::path& d) {
         std::ofstream(d / "elsewhere") << "someone else's";
         fs::create_symlink(d / "elsewhere", d / "LS1.DAT");
       },
       ".*/LS1\\.DAT is a symbolic link: refused"},
      // Last: the directory goes.
      {"no directory", [](const fs::path& d) { fs::remove_all(d); },
       "the data directory .* does not exist"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EXIT(
        {
          c.prepare(directory_);
          OpenAllFilesWithNotice();
          std::fprintf(stderr, "cause: %s\n", platform::NotedFailure().c_str());
          std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), std::string("cause: ") + c.causePattern);
  }
}

// A directory without any of the data files is a new database: it gets the
// shipped categories list, found along the file search path.  A database
// that has its files but lost the list keeps the warning, and gets nothing.
TEST_F(ApplicationFilesTest, NewDirectoryGetsTheShippedCategories) {
  const fs::path shipped = ShipCategories(false);
  const fs::path data = directory_ / "data";

  ASSERT_TRUE(OpenAllFilesWithNotice());
  EXPECT_TRUE(shown.notices.empty());
  EXPECT_EQ(LiveRecordCount(*File(8).DataHandle()), 1);
  CloseAllFiles();
  EXPECT_TRUE(fs::exists(shipped / "CTGRIE1.DAT")) << "copied, not moved";

  for (const char* name : {"CTGRIE1.DAT", "CTGRIE1.K1"}) fs::remove(data / name);
  EXPECT_FALSE(OpenAllFilesWithNotice());
  EXPECT_EQ(shown.notices,
            std::vector<std::string>{FilesWarning(
                "the categories list " + (data / "CTGRIE1.DAT").string() + " is missing")});
  EXPECT_FALSE(fs::exists(data / "CTGRIE1.DAT"));
  EXPECT_TRUE(fs::exists(data / "LS1.DAT")) << "files of the existing database are kept";
  unsetenv("ZVPATH");
}

// A database that lost its categories list is given nothing, neither
// before the journal is looked at nor after: the start stops with the
// journal's refusal or the files warning, and every file is as it was (the
// user's own index of the list included).
TEST_F(ApplicationFilesTest, ADatabaseWithoutItsCategoriesListIsNotGivenTheShippedOne) {
  ShipCategories(true);
  const fs::path data = directory_ / "data";
  ASSERT_TRUE(OpenAllFiles());
  RecordFile& categories = FileOf(FileId::Categories);
  categories.Clear();
  categories.ClearStatusField();
  categories.SetText(category_list::CATEGORIES, "Golf partners");
  int32_t number = 0;
  categories.InsertBuffer(number);
  char key[kKeyBufferSize] = "Golf partners";
  InsertKey(categories.Key(1), number, key);
  CloseAllFiles();
  fs::remove(data / "CTGRIE1.DAT");

  const auto bytes = [&data] {
    std::map<std::string, std::string> all;
    for (const auto& entry : fs::directory_iterator(data)) {
      // The in-use file is this run's hold on the directory, not data.
      if (entry.path().filename() == kInUseFileName) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      all[entry.path().filename().string()].assign(std::istreambuf_iterator<char>(in), {});
    }
    return all;
  };
  struct Case {
    const char* journal;  // null: none
    SessionEnd end;
    std::string notice;
  };
  const Case cases[] = {
      {nullptr, SessionEnd::FilesNotOpened, std::string(kFilesWarningTitle) + "|"},
      {"not a journal", SessionEnd::JournalRefused, "ERROR|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.journal ? c.journal : "no journal");
    if (c.journal) std::ofstream(data / kJournalName, std::ios::binary) << c.journal;
    const auto before = bytes();
    shown = {};
    EXPECT_EQ(RunSession(), c.end);
    EXPECT_EQ(bytes(), before) << "no file written";
    ASSERT_EQ(shown.notices.size(), 1u);
    EXPECT_EQ(shown.notices[0].rfind(c.notice, 0), 0u) << shown.notices[0];
  }
  unsetenv("ZVPATH");
}

}  // namespace
}  // namespace qv
