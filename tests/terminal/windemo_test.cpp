// The window demonstration in a real terminal: overlapping windows with
// their frames, titles and shadows, a window moved by the arrow keys, a
// message box, a prompt, a note, a choose box and the calendar, as a person
// sees them.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/terminal/tmux_harness.h"

namespace qv::testing {
namespace {

const std::string kDemo = QV_BUILD_DIR "/windemo";

class WindemoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    if (!std::ifstream(kDemo)) GTEST_SKIP() << kDemo << " is not built";
    ASSERT_TRUE(tmux_.Start({kDemo}));
    ASSERT_TRUE(tmux_.WaitForText("Arrows move the red window")) << tmux_.Screen();
  }

  // The glyph at a 0-based place.
  std::string Glyph(int row, int column) { return tmux_.Cells()[row][column].glyph; }

  bool WaitForGlyph(int row, int column, const std::string& glyph) {
    return TmuxSession::WaitFor([&] { return Glyph(row, column) == glyph; },
                                TmuxSession::kDefaultTimeoutMs);
  }

  TmuxSession tmux_;
};

TEST_F(WindemoTest, OverlappingWindowsWithTitlesAndShadows) {
  const std::vector<std::string> lines = tmux_.Lines();
  ASSERT_GE(lines.size(), 25u);
  EXPECT_EQ(lines[0].rfind("░╔══════════════Blue window═══════════════╗░", 0), 0u) << lines[0];
  // The red window lies over the blue and the green ones.
  EXPECT_NE(lines[10].find("┌────────────────────────Red window┐"), std::string::npos)
      << tmux_.Screen();
  // Green's bottom title is partly hidden under the red window.
  EXPECT_NE(lines[14].find("│window─────────────┘"), std::string::npos) << tmux_.Screen();

  const auto cells = tmux_.Cells();
  // Blue window inside, its shadow column (44) and the fill beyond it.
  const PaneCell& inside = cells[2][10];
  const PaneCell& shadow = cells[2][43];
  const PaneCell& fill = cells[2][45];
  EXPECT_EQ(inside.background, 4);  // PC blue is terminal colour 4
  EXPECT_EQ(shadow.glyph, "░");     // the character under a shadow stays
  EXPECT_EQ(fill.glyph, "░");
  EXPECT_NE(shadow.background, fill.background);
  EXPECT_NE(shadow.foreground, fill.foreground);
}

TEST_F(WindemoTest, ArrowKeysMoveTheTopWindowAndRestoreWhatWasUnder) {
  ASSERT_EQ(Glyph(10, 10), "┌");
  tmux_.SendKeys({"Right", "Right", "Right", "Down"});
  ASSERT_TRUE(WaitForGlyph(11, 13, "┌")) << tmux_.Screen();
  // What the red window uncovered is the blue window and the fill again.
  EXPECT_EQ(Glyph(10, 10), " ");
  EXPECT_EQ(Glyph(10, 1), "║");
  EXPECT_EQ(Glyph(12, 10), "░");
  EXPECT_EQ(tmux_.Lines()[11].rfind("░╚═══════════┌", 0), 0u) << tmux_.Screen();
  EXPECT_NE(tmux_.Lines()[14].find("│dow─────────────┘"), std::string::npos) << tmux_.Screen();
}

TEST_F(WindemoTest, MessageBoxPromptNoteChooseBoxAndCalendar) {
  tmux_.SendKey("Enter");
  ASSERT_TRUE(tmux_.WaitForText("This is a message box - press any key")) << tmux_.Screen();
  EXPECT_TRUE(tmux_.WaitForText("─ Message ─"));
  tmux_.SendText("x");
  ASSERT_TRUE(tmux_.WaitForText("Your name :")) << tmux_.Screen();
  EXPECT_TRUE(tmux_.WaitForText("╔══════"));
  tmux_.SendText("ann lee");
  tmux_.SendKey("Enter");
  ASSERT_TRUE(tmux_.WaitForText("Hello, Ann Lee")) << tmux_.Screen();
  EXPECT_TRUE(tmux_.WaitForText("► Note in a corner - Enter: next ◄"));
  EXPECT_EQ(tmux_.Screen().find("Your name"), std::string::npos);

  tmux_.SendKey("Enter");
  ASSERT_TRUE(tmux_.WaitForText("Cancelled")) << tmux_.Screen();
  EXPECT_EQ(tmux_.Screen().find("Note in a corner"), std::string::npos);
  tmux_.SendKeys({"Down", "Enter"});
  ASSERT_TRUE(tmux_.WaitForText("Chosen: 2 Rcvd")) << tmux_.Screen();

  tmux_.SendKey("Enter");
  ASSERT_TRUE(tmux_.WaitForText("ShortCut Key List")) << tmux_.Screen();
  EXPECT_TRUE(tmux_.WaitForText("Sun│Mon"));
  tmux_.SendKey("Escape");
  ASSERT_TRUE(tmux_.WaitForText("That was all")) << tmux_.Screen();
  EXPECT_EQ(tmux_.Screen().find("ShortCut"), std::string::npos);
  tmux_.SendText("x");
  EXPECT_EQ(tmux_.WaitForExit(), 0);
}

}  // namespace
}  // namespace qv::testing
