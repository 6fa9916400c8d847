// The shipped screens and help texts: compiled from resources/, loaded
// back, and shown exactly as drawn; every field of the contact screens has
// its place left free and a label beside or above it.
#include <unistd.h>
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/display.h"
#include "records/screen_layout.h"
#include "formats/screen_layout_check.h"
#include "formats/wfile_source.h"
#include "screen/window.h"
#include "screen/window_file.h"
#include "tests/records/test_files.h"

namespace qv {
namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class ResourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::StartHeadlessDisplay(25, true);
    platform::UseVirtualClock(1997, 3, 14, 10, 0, 0);
    WindowsInit();
  }
  void TearDown() override {
    CloseWindowSet(set_);
    CloseAllWindows();
  }

  // Parses resources/<name>, builds it, writes it to a temporary file and
  // loads it.
  void Load(const std::string& name) {
    std::string error;
    ASSERT_TRUE(ParseWindowFileSource(ReadAll(std::string(QV_SOURCE_DIR) + "/resources/" + name),
                                      source_, error))
        << error;
    bytes_ = BuildWindowFile(source_);
    std::string path = ::testing::TempDir() + std::to_string(getpid()) + "_qv_res_" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" + name;
    std::ofstream(path, std::ios::binary)
        .write(bytes_.data(), static_cast<std::streamsize>(bytes_.size()));
    set_.path = path;
    ASSERT_EQ(LoadWindowFile(set_), WindowFileResult::Loaded);
  }

  // Shows one window alone and compares every cell of its drawing, frame
  // included, with the screen.
  void ExpectShownAsDrawn(const DrawnWindow& drawn, Window* window) {
    ASSERT_NE(window, nullptr);
    const WindowRecord& record = drawn.record;
    EXPECT_EQ(window->canvasX, record.x);
    EXPECT_EQ(window->canvasY, record.y);
    EXPECT_EQ(window->canvasWidth, record.width);
    EXPECT_EQ(window->canvasHeight, record.height);
    EXPECT_EQ(window->attribute, record.attribute);
    EXPECT_EQ(window->frameAttribute, record.frameAttribute);
    EXPECT_EQ(window->shadowAttribute, record.shadowAttribute);
    EXPECT_EQ(std::string(window->title), record.title);
    EXPECT_EQ(window->titlePosition, record.titlePosition);
    EXPECT_TRUE(std::equal(record.frame.begin(), record.frame.end(), window->frame));
    RaiseWindow(window);
    ShowWindow(Visibility::Shown, window);
    const uint8_t* video = platform::VideoMemory();
    for (std::size_t r = 0; r < drawn.cells.size(); ++r) {
      const int row = drawn.screenY + static_cast<int>(r);
      if (row > 25) break;
      std::string shown, expected;
      for (std::size_t c = 0; c < drawn.cells[r].size(); ++c) {
        const int column = drawn.screenX + static_cast<int>(c);
        const int offset = ((row - 1) * 80 + (column - 1)) * 2;
        shown += static_cast<char>(video[offset]);
        expected += drawn.cells[r][c];
        EXPECT_EQ(video[offset + 1], drawn.attributes[r][c])
            << "window " << int(record.number) << " row " << row << " column " << column;
      }
      EXPECT_EQ(Cp437ToUtf8(shown), Cp437ToUtf8(expected))
          << "window " << int(record.number) << " row " << row;
    }
    ShowWindow(Visibility::Hidden, window);
  }

  WindowFileSource source_;
  std::string bytes_;
  WindowSet set_;
};

TEST_F(ResourceTest, EveryScreenLoadsBackAsDrawn) {
  Load("LS.zvw.txt");
  ASSERT_TRUE(source_.hasMain);
  ExpectShownAsDrawn(source_.main, set_.mainWindow);
  std::set<int> numbers;
  for (const DrawnWindow& drawn : source_.windows) {
    numbers.insert(drawn.record.number);
    ExpectShownAsDrawn(drawn, set_.windows[drawn.record.number]);
  }
  EXPECT_EQ(numbers, (std::set<int>{1, 2, 3, 4, 5, 6, 7}));
  // The main loop writes the status items into the main window's row 24,
  // under no screen window, and keeps the colours already there.
  const StatusItems& status = ScreenStatusItems();
  for (const StatusItem* item :
       {&status.date, &status.time, &status.keyboard, &status.dataLocation}) {
    EXPECT_NE(item->column, 0);
    EXPECT_EQ(item->row, 24);
  }
  for (const DrawnWindow& drawn : source_.windows)
    EXPECT_LE(drawn.screenY + drawn.cells.size() - 1, 23u);
}

TEST_F(ResourceTest, EveryHelpWindowLoadsBackAsDrawn) {
  Load("LS.zvh.txt");
  EXPECT_EQ(set_.mainWindow, nullptr);
  std::set<int> numbers;
  for (const DrawnWindow& drawn : source_.windows) {
    numbers.insert(drawn.record.number);
    ExpectShownAsDrawn(drawn, set_.windows[drawn.record.number]);
  }
  // One help window for every help number the screens use, one each for
  // the agenda, the reminder and the reminder lead time (41 to 43), and no
  // more.
  std::set<int> used;
  for (const ScreenField& field : kScreenFields)
    if (field.help != 0) used.insert(field.help);
  EXPECT_EQ(used.size(), 40u);
  used.insert({41, 42, 43});
  EXPECT_EQ(numbers, used);
}

TEST_F(ResourceTest, BuiltFilesAreTheCompiledSources) {
  for (const char* pair : {"LS.zvw.txt=LS.ZVW", "LS.zvh.txt=LS.ZVH"}) {
    std::string names = pair;
    std::string source = names.substr(0, names.find('='));
    std::string built = std::string(QV_BUILD_DIR) + "/" + names.substr(names.find('=') + 1);
    if (!std::ifstream(built)) GTEST_SKIP() << built << " not built yet";
    WindowFileSource parsed;
    std::string error;
    ASSERT_TRUE(ParseWindowFileSource(ReadAll(std::string(QV_SOURCE_DIR) + "/resources/" + source),
                                      parsed, error));
    EXPECT_EQ(ReadAll(built), BuildWindowFile(parsed)) << built << " is older than its source";
  }
}

// The cells of the loaded screen window at screen (column, row).
char CellAt(Window* window, int column, int row) {
  char chars[2] = {}, attrs[2] = {};
  if (ReadCells(column - window->canvasX + 1, row - window->canvasY + 1, 1, chars, attrs, window) !=
      1)
    return '?';
  return chars[0];
}

bool InsideSomeArea(const std::vector<FieldArea>& areas, int screen, int column, int row) {
  for (const FieldArea& area : areas)
    if (area.screen == screen && column >= area.column && column < area.column + area.width &&
        row >= area.firstRow && row < area.firstRow + area.rows)
      return true;
  return false;
}

TEST_F(ResourceTest, EveryFieldAreaIsFreeAndLabelled) {
  Load("LS.zvw.txt");
  const std::vector<FieldArea> areas = AllFieldAreas();
  for (const FieldArea& area : areas) {
    Window* window = set_.windows[area.screen];
    ASSERT_NE(window, nullptr);
    const std::string where = "screen " + std::to_string(area.screen) + " " + area.name;
    for (int row = area.firstRow; row < area.firstRow + area.rows; ++row)
      for (int column = area.column; column < area.column + area.width; ++column)
        ASSERT_EQ(CellAt(window, column, row), ' ') << where << " at " << column << "," << row;
    if (std::string(area.name).rfind("mark ", 0) == 0) {
      // A screen mark has its screen's number right above it.
      EXPECT_EQ(CellAt(window, area.column, area.firstRow - 1), area.name[5]) << where;
      continue;
    }
    const bool listColumn = IsListScreen(area.screen) && area.rows == kListRows;
    if (area.rows > 1 && !listColumn) continue;  // the notes lie under their title rule
    if (listColumn) {
      // A list column has its heading on row 6, over it or just before it.
      bool headed = false;
      for (int column = area.column - 5; column < area.column + area.width; ++column)
        headed = headed || (column >= 2 && CellAt(window, column, kListFirstRow - 1) != ' ');
      EXPECT_TRUE(headed) << where;
      continue;
    }
    // A one-line field: a label ends a few cells before it (or another field
    // of the same group stands there), or it continues the field above, or
    // its label stands right above it.
    bool labelled = false;
    for (int column = area.column - 1; column >= area.column - 10 && column >= 2 && !labelled;
         --column) {
      if (InsideSomeArea(areas, area.screen, column, area.firstRow)) {
        labelled = column >= area.column - 2;
        break;
      }
      labelled = CellAt(window, column, area.firstRow) != ' ';
    }
    labelled = labelled || InsideSomeArea(areas, area.screen, area.column, area.firstRow - 1) ||
               CellAt(window, area.column, area.firstRow - 1) != ' ';
    EXPECT_TRUE(labelled) << where;
    // Labels stand apart from the value: the cell just before the field is
    // free.
    EXPECT_EQ(CellAt(window, area.column - 1, area.firstRow), ' ') << where;
  }
}

TEST(ScreenLayoutCheck, NamesALabelThatCoversAField) {
  WindowFileSource source;
  std::string error;
  std::string text = ReadAll(std::string(QV_SOURCE_DIR) + "/resources/LS.zvw.txt");
  ASSERT_TRUE(ParseWindowFileSource(text, source, error)) << error;
  EXPECT_TRUE(FieldAreaConflicts(source, AllFieldAreas()).empty());
  // Move "Company:" on screen 1 two cells right, over the COMPANY field.
  std::string moved = text;
  std::size_t at = moved.find("│ Company:      ");
  ASSERT_NE(at, std::string::npos);
  moved.replace(at, std::string("│ Company:  ").size(), "│   Company:");
  ASSERT_TRUE(ParseWindowFileSource(moved, source, error)) << error;
  std::vector<std::string> conflicts = FieldAreaConflicts(source, AllFieldAreas());
  ASSERT_EQ(conflicts.size(), 1u);
  EXPECT_NE(conflicts[0].find("screen 1 COMPANY"), std::string::npos) << conflicts[0];
}

}  // namespace
}  // namespace qv
