/*
 * Runs the help boxes without a keyboard and looks at what they drew while they waited. The
 * fixture points ReadKey at ScriptedReadKey, which copies the screen and the top window into
 * script and then hands back the next scripted key. A test fills script.keys, calls a help
 * function, which returns once it gets a key that ends it, and then compares the copies and the
 * windows left behind. Rows and columns count from 1.
 */
#include "services/help.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/display.h"
#include "screen/colour_set.h"
#include "console/keyboard.h"
#include "console/video.h"
#include "screen/window.h"

namespace qv {
namespace {

// screens[i] and tops[i] belong to the same key read, and reads past the end of keys are recorded
// too.
struct Script {
  std::vector<uint8_t> keys;
  std::size_t next = 0;
  std::vector<std::vector<uint8_t>> screens;
  std::vector<Window*> tops;
};
Script script;

// The copy is made before the key goes back, because the box may be gone once the help function
// returns. When the keys run out the answer is Esc, so a test with no keys still gets its screen.
uint8_t ScriptedReadKey() {
  const uint8_t* cells = platform::VideoMemory();
  script.screens.emplace_back(cells, cells + 80 * 25 * 2);
  script.tops.push_back(TopWindow());
  return script.next < script.keys.size() ? script.keys[script.next++] : key::Esc;
}

// Both end columns are included. The result is UTF-8, where a frame character takes several bytes,
// so its length is not the number of cells.
std::string Cells(const std::vector<uint8_t>& screen, int row, int from, int to) {
  std::string text;
  for (int column = from; column <= to; ++column)
    AppendUtf8(text, kCp437ToUnicode[screen[((row - 1) * 80 + column - 1) * 2]]);
  return text;
}
std::string ScreenRow(int row) {
  const uint8_t* cells = platform::VideoMemory();
  return Cells(std::vector<uint8_t>(cells, cells + 80 * 25 * 2), row, 1, 80);
}

class HelpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::UseVirtualClock(1995, 6, 15, 10, 0, 0);
    WindowsInit();
    KeyboardInit();
    ReadKey = ScriptedReadKey;
    script = Script{};
  }
  void TearDown() override {
    // HelpWindowIsRaisedAndF1KeepsItShown ends with two windows open; they must not reach the next
    // test.
    CloseAllWindows();
    KeyboardInit();
  }
  static void PlaceCursor(int column, int row) {
    CursorState place;
    place.column = static_cast<uint8_t>(column);
    place.row = static_cast<uint8_t>(row);
    CursorOp(CursorOperation::Move, place);
  }
};

TEST_F(HelpTest, MissingHelpLineOnRow12UntilAnyKey) {
  const std::string blank(80, ' ');
  script.keys = {key::F1};
  ShowHelp(nullptr);
  ASSERT_EQ(script.screens.size(), 1u);  // even F1 ends the missing-help box
  // Column (80 - 59) / 2 = 10, 61 wide: the frame runs from column 9 to 71.
  std::string top = "╒";
  for (int i = 0; i < 61; ++i) top += "═";
  EXPECT_EQ(Cells(script.screens[0], 11, 9, 71), top + "╕");
  EXPECT_EQ(Cells(script.screens[0], 12, 9, 72),
            "│ No 'Context Sensitive Help' has been defined for this item. │ ");
  // Row 12, column 11: the first letter of the message, two cells in from the frame's left edge.
  EXPECT_EQ(script.screens[0][(11 * 80 + 10) * 2 + 1], kHelpBoxAttribute);
  EXPECT_EQ(TopWindow(), nullptr);
  EXPECT_EQ(ScreenRow(12), blank);
}

TEST_F(HelpTest, HelpWindowIsRaisedAndF1KeepsItShown) {
  ASSERT_TRUE(OpenWindow(0, 10, 5, 30, 5, 0x2F, 0x2E, 8, kSingleFrame.c_str(), 1, "Help"));
  Window* help = TopWindow();
  WriteText("The company name.", 0, 2, 2, help);
  // Opened later and covering the whole help window, so the help text can be seen only if the help
  // is raised above it.
  ASSERT_TRUE(OpenWindow(0, 5, 3, 60, 10, 0x1F, 0x1F, 0, kSingleFrame.c_str(), 1, "Form"));
  Window* form = TopWindow();
  ShowWindow(Visibility::Shown, form);
  script.keys = {key::F1, key::F1, 'x'};
  ShowHelp(help);
  ASSERT_EQ(script.tops.size(), 3u);  // the help stayed up for both F1 keys
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(script.tops[i], help);
    EXPECT_NE(Cells(script.screens[i], 6, 11, 30).find("The company name."), std::string::npos);
  }
  EXPECT_EQ(TopWindow(), help);  // left open, hidden, for its owner
  EXPECT_FALSE(help->visible);
  EXPECT_TRUE(form->visible);
  EXPECT_EQ(ScreenRow(6).find("The company name."), std::string::npos);
}

TEST_F(HelpTest, EditKeysLineAtTheBottomOrTheTop) {
  const std::string keysLine =
      "Esc-Exit F10-Save&Exit F5-Clear Line (Memos : Ctrl+PgUp/PgDn-Prev/Next Field)";
  PlaceCursor(10, 5);
  script.keys = {'x'};
  EditMenuHelp(nullptr);
  const std::string frame = Cells(script.screens[0], 23, 1, 80);
  EXPECT_EQ(frame.rfind("┌", 0), 0u);
  EXPECT_NE(frame.find("─ Edit Menu ─"), std::string::npos);
  EXPECT_NE(Cells(script.screens[0], 24, 1, 80).find(keysLine), std::string::npos);
  EXPECT_NE(Cells(script.screens[0], 12, 1, 80).find("No 'Context Sensitive Help'"),
            std::string::npos);
  EXPECT_EQ(TopWindow(), nullptr);

  PlaceCursor(10, 22);
  // Replays the same key, but screens is not cleared, so the copy from the second call is
  // screens[1].
  script.next = 0;
  EditMenuHelp(nullptr);
  EXPECT_NE(Cells(script.screens[1], 2, 1, 80).find(keysLine), std::string::npos);
  EXPECT_EQ(script.screens[1][(1 * 80 + 1) * 2 + 1], 0x3F);
}

TEST_F(HelpTest, ChooseHelpBox) {
  // No key is scripted; the Esc given in its place ends the box after one read.
  ChooseHelp();
  ASSERT_EQ(script.screens.size(), 1u);
  EXPECT_EQ(Cells(script.screens[0], 9, 19, 60), "┌───────────── Choose Help ──────────────┐");
  EXPECT_EQ(Cells(script.screens[0], 10, 19, 60), "│ Move the highlight bar over the        │");
  EXPECT_EQ(Cells(script.screens[0], 16, 19, 60), "└────────────────────────────────────────┘");
  EXPECT_EQ(TopWindow(), nullptr);
}

TEST_F(HelpTest, PickCharacterHelpBox) {
  PickCharacterHelp();
  ASSERT_EQ(script.screens.size(), 1u);
  EXPECT_EQ(Cells(script.screens[0], 16, 11, 40), "┌┤ Pick Character ├───────────");
  EXPECT_NE(Cells(script.screens[0], 20, 11, 70).find("<Esc> aborts."), std::string::npos);
  EXPECT_EQ(TopWindow(), nullptr);
}

}  // namespace
}  // namespace qv
