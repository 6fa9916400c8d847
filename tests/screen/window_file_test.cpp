// The window file loader on small crafted files: every result code, the
// header sections, text items at the edges, corrupt input.
#include "screen/window_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/display.h"
#include "console/video.h"
#include "screen/window.h"
#include "tests/records/test_files.h"

namespace qv {
namespace {

// The process id and the test name keep parallel runs and other tests from sharing a file. It must
// be called from within a running test, because current_test_info() is null elsewhere.
std::string TempPath(const std::string& name) {
  return ::testing::TempDir() + std::to_string(getpid()) + "_qv_wf_" +
         ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" + name;
}

std::string WriteFile(const std::string& name, const std::string& bytes) {
  std::string path = TempPath(name);
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before a
  // caller can open the path.
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path;
}

// Frame, title and text items keep their defaults, so a test adds just those it is about. Width
// and height are narrowed to one byte and have to stay within 0 to 255.
WindowRecord Record(uint8_t number, int x, int y, int width, int height) {
  WindowRecord record;
  record.number = number;
  record.x = static_cast<int16_t>(x);
  record.y = static_cast<int16_t>(y);
  record.width = static_cast<uint8_t>(width);
  record.height = static_cast<uint8_t>(height);
  record.attribute = 0x1F;
  record.frameAttribute = 0x1E;
  return record;
}

// The header comes first and the records follow back to back. Tests that cut or patch the bytes
// depend on this layout.
std::string FileWith(const WindowFileHeader& header, const std::vector<WindowRecord>& records) {
  std::string bytes;
  WriteWindowFileHeader(header, bytes);
  for (const WindowRecord& record : records) WriteWindowRecord(record, bytes);
  return bytes;
}

class WindowFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::StartHeadlessDisplay(25, true);
    platform::UseVirtualClock(1997, 3, 14, 10, 0, 0);
    WindowsInit();
  }
  void TearDown() override { CloseAllWindows(); }

  // Replaces the whole set, so that window pointers from an earlier Load in the same test cannot
  // satisfy a later check. The file is overwritten under the same name each time.
  WindowFileResult Load(const std::string& bytes) {
    set_ = WindowSet{};
    set_.path = WriteFile("file.zvw", bytes);
    return LoadWindowFile(set_);
  }

  WindowSet set_;
};

TEST_F(WindowFileTest, LoadsHeaderMainWindowStatusItemsAndWindowsHidden) {
  WindowFileHeader header;
  header.lines = 1;  // read as 25
  header.fillCharacter = 0xB0;
  header.fillAttribute = 0x17;
  header.hasMainWindow = true;
  header.mainWindow = Record(0, 1, 1, 80, 25);
  header.hasStatusItems = true;
  header.status = {{2, 24, 0}, {34, 24, 1}, {43, 24, 0}, {59, 24, 0}};
  WindowRecord screen = Record(7, 5, 3, 20, 4);
  screen.frame = {0xC4, 0xBF, 0xB3, 0xD9, 0xC4, 0xC0, 0xB3, 0xDA};
  screen.title = "History";
  screen.items.push_back({0x1E, 2, 1, "Date:"});
  ASSERT_EQ(Load(FileWith(header, {screen})), WindowFileResult::Loaded);

  ASSERT_NE(set_.mainWindow, nullptr);
  ASSERT_NE(set_.windows[7], nullptr);
  EXPECT_EQ(set_.windows[1], nullptr);
  EXPECT_FALSE(set_.windows[7]->visible);
  EXPECT_FALSE(set_.mainWindow->visible);
  EXPECT_EQ(set_.windows[7]->canvasX, 5);
  EXPECT_EQ(set_.windows[7]->canvasWidth, 20);
  EXPECT_STREQ(set_.windows[7]->title, "History");
  EXPECT_EQ(set_.fillCharacter, 0xB0);
  // The fill character is kept in the set, but the fill attribute and the status items go to state
  // outside it, so they are read back through their own functions.
  EXPECT_EQ(FillAttribute(), 0x17);
  EXPECT_EQ(ScreenStatusItems().time.column, 34);
  EXPECT_EQ(ScreenStatusItems().time.option, 1);
  EXPECT_EQ(ScreenStatusItems().dataLocation.column, 59);
  EXPECT_NE(set_.path.find('/'), std::string::npos);
  char chars[8] = {}, attrs[8] = {};
  // Reads the window's own cells at window coordinates, which works while it is hidden. The
  // buffers are zeroed and larger than the five cells read, so the text is terminated for the
  // comparison.
  ReadCells(2, 1, 5, chars, attrs, set_.windows[7]);
  EXPECT_STREQ(chars, "Date:");
  EXPECT_EQ(static_cast<uint8_t>(attrs[0]), 0x1E);
}

TEST_F(WindowFileTest, FirstFlagZeroMeansNoMainWindowAndKeepsStatusItems) {
  // The status items outlive a single load. A recognisable 9 is put in beforehand, so that a
  // loader which reset them without a status section would be noticed.
  ScreenStatusItems() = {{9, 9, 0}, {}, {}, {}};
  WindowFileHeader header;  // neither section
  ASSERT_EQ(Load(FileWith(header, {Record(3, 1, 1, 10, 2)})), WindowFileResult::Loaded);
  EXPECT_EQ(set_.mainWindow, nullptr);
  EXPECT_NE(set_.windows[3], nullptr);
  EXPECT_EQ(ScreenStatusItems().date.column, 9);
}

// The window is 10 wide and 3 high. "ABCDE" starts in column 8 of row 2, so A, B and C fill
// columns 8 to 10 and D and E continue in columns 1 and 2 of row 3. The item on row 4 must leave
// those cells of row 3 alone.
TEST_F(WindowFileTest, TextItemsBeyondTheWidthAreIgnoredAndLongOnesWrap) {
  WindowRecord window = Record(1, 1, 1, 10, 3);
  window.items.push_back({0x1F, 11, 1, "X"});     // column past the width
  window.items.push_back({0x1F, 8, 2, "ABCDE"});  // runs past the right edge
  window.items.push_back({0x1F, 1, 4, "below"});  // row past the height
  ASSERT_EQ(Load(FileWith(WindowFileHeader{}, {window})), WindowFileResult::Loaded);
  char chars[16] = {}, attrs[16] = {};
  ReadCells(1, 1, 10, chars, attrs, set_.windows[1]);
  EXPECT_STREQ(chars, "          ");
  ReadCells(8, 2, 3, chars, attrs, set_.windows[1]);
  EXPECT_STREQ(chars, "ABC");
  ReadCells(1, 3, 3, chars, attrs, set_.windows[1]);
  EXPECT_STREQ(chars, "DE ");
}

TEST_F(WindowFileTest, NotFoundIsThree) {
  set_.path = TempPath("no-such-file.zvw");
  EXPECT_EQ(LoadWindowFile(set_), WindowFileResult::NotFound);
}

TEST_F(WindowFileTest, FileThatCannotBeOpenedIsTwo) {
  // The file is there, but the process has no descriptor left to open it.
#ifdef QV_SANITIZED
  GTEST_SKIP() << "the sanitizer runtime cannot check calls once descriptors run out";
#endif
  set_.path = WriteFile("file.zvw", FileWith(WindowFileHeader{}, {Record(1, 1, 1, 5, 5)}));
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit low = saved;
  // Lowers the soft limit alone, which lets an unprivileged process raise it again afterwards. The
  // small number also keeps the loop below short.
  low.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  std::vector<int> held;
  // Takes descriptors until open fails, so the loader's own attempt must fail too.
  for (int fd; (fd = open("/dev/null", O_RDONLY)) >= 0;) held.push_back(fd);
  WindowFileResult result = LoadWindowFile(set_);
  // Descriptors and limit are given back before the result is checked, so a failing check can
  // still report and later tests can open files.
  for (int fd : held) close(fd);
  setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_EQ(result, WindowFileResult::NotOpened);
  EXPECT_EQ(TopWindow(), nullptr);
}

TEST_F(WindowFileTest, TooFewLinesIsTenWithTheMessage) {
  WindowFileHeader header;
  // The headless screen has 25 lines, so a file asking for 43 is refused before window 1 is left
  // in the set.
  header.lines = 43;
  EXPECT_EQ(Load(FileWith(header, {Record(1, 1, 1, 5, 5)})), WindowFileResult::TooFewLines);
  EXPECT_NE(platform::RenderText().find("Not Enough Lines Available.  Needs :43"),
            std::string::npos);
  EXPECT_EQ(set_.windows[1], nullptr);
}

TEST_F(WindowFileTest, WindowThatCannotBeCreatedIsEightAndClosesTheOthers) {
  WindowFileHeader header;
  header.hasMainWindow = true;
  header.mainWindow = Record(0, 1, 1, 80, 25);
  // The second record has width 0 and cannot become a window. By then the main window and window 1
  // come earlier in the file, so the checks below prove that a failure takes them down as well.
  ASSERT_EQ(Load(FileWith(header, {Record(1, 1, 1, 5, 5), Record(2, 1, 1, 0, 5)})),
            WindowFileResult::WindowNotCreated);
  EXPECT_EQ(set_.windows[1], nullptr);
  EXPECT_EQ(set_.mainWindow, nullptr);
  EXPECT_EQ(TopWindow(), nullptr);
}

// Corrupt and truncated files: each is refused with 100 and leaves no window.
TEST_F(WindowFileTest, TruncatedFilesAreReadErrorsAndLeaveNoWindows) {
  WindowFileHeader header;
  header.hasMainWindow = true;
  header.mainWindow = Record(0, 1, 1, 80, 25);
  WindowRecord window = Record(1, 1, 1, 20, 3);
  window.items.push_back({0x1F, 1, 1, "Company:"});
  const std::string good = FileWith(header, {window, Record(2, 1, 1, 4, 4)});
  std::string lengthBeyondEnd = FileWith(header, {});
  std::string record;
  WriteWindowRecord(Record(1, 1, 1, 20, 3), record);
  record.pop_back();  // no final flag ...
  // The bytes say that another item follows, with attribute 0x1F, position 1, 1 and length 0xC8 =
  // 200, but just the five characters of "short" come after them.
  record +=
      std::string("\x01\x1F\x01\x01\xC8", 5) + "short";  // ... but an item longer than the file
  lengthBeyondEnd += record;
  const std::string cases[] = {
      good.substr(0, good.size() - 1),   // missing final flag
      good.substr(0, 2),                 // inside the header
      good.substr(0, 3),                 // header without its flag
      good.substr(0, 40),                // inside the main window
      good.substr(0, good.size() - 30),  // inside a window record
      lengthBeyondEnd,
  };
  for (const std::string& bytes : cases) {
    EXPECT_EQ(Load(bytes), WindowFileResult::ReadError) << bytes.size();
    // Load starts with an empty set, so the window stack itself is checked for windows left open
    // by the failed load.
    EXPECT_EQ(TopWindow(), nullptr) << bytes.size();
  }
  // The uncut bytes load, so the errors above come from the cuts and not from the base file.
  EXPECT_EQ(Load(good), WindowFileResult::Loaded);
}

TEST_F(WindowFileTest, TitleLengthAboveFortyIsCutToTheFortyStored) {
  std::string bytes;
  WriteWindowFileHeader(WindowFileHeader{}, bytes);
  WindowRecord window = Record(1, 1, 1, 60, 3);
  window.title = std::string(40, 'T');
  window.frame = {0xC4, 0xBF, 0xB3, 0xD9, 0xC4, 0xC0, 0xB3, 0xDA};
  // Remembers where the record begins, so that the patch below does not depend on the length of
  // the header.
  std::size_t start = bytes.size();
  WriteWindowRecord(window, bytes);
  // Byte 19 of the record is the title length. It now claims 200 while 40 characters are stored,
  // and the loader must take 40 instead of running on into the fields behind them.
  bytes[start + 19] = static_cast<char>(200);
  ASSERT_EQ(Load(bytes), WindowFileResult::Loaded);
  EXPECT_EQ(std::string(set_.windows[1]->title), std::string(40, 'T'));
}

// Reads bare records without a file header. Both calls share one source, which moves on by a
// record each time, and one handle, which tells the second call what window to replace.
TEST_F(WindowFileTest, LoadWindowReplacesAWindowAndKeepsItShown) {
  std::string bytes;
  WindowRecord first = Record(4, 1, 1, 10, 2);
  first.items.push_back({0x1F, 1, 1, "old"});
  WindowRecord second = Record(4, 3, 3, 12, 2);
  second.items.push_back({0x1F, 1, 1, "new"});
  WriteWindowRecord(first, bytes);
  WriteWindowRecord(second, bytes);
  MemorySource source(bytes);
  Window* handle = nullptr;
  ASSERT_EQ(LoadWindow(source, handle), WindowFileResult::Loaded);
  // Shown before the second load, because the replacement has to take over this state; windows
  // loaded from a file start hidden.
  ShowWindow(Visibility::Shown, handle);
  ASSERT_EQ(LoadWindow(source, handle), WindowFileResult::Loaded);
  ASSERT_NE(handle, nullptr);
  EXPECT_TRUE(handle->visible);
  EXPECT_EQ(handle->canvasX, 3);
  EXPECT_EQ(TopWindow(), handle);
  EXPECT_EQ(TopWindow()->below, nullptr);  // the old one is gone
  // The new window starts in column 3, which is index 2 of the rendered row.
  EXPECT_EQ(platform::RenderRow(3).substr(2, 3), "new");
  // Running out of bytes exactly between two records is the normal end and is told apart from a
  // read error inside a record.
  EXPECT_EQ(LoadWindow(source, handle), WindowFileResult::RecordEnd);
}

}  // namespace
}  // namespace qv
