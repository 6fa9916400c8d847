// The contact screen typed by a person in a real terminal (80 x 25),
// through the demonstration program: field by field, F1 and F2 inside a
// field, a wrong birthday refused with its message, F10 accepting the
// screen and Esc abandoning it.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/terminal/tmux_harness.h"

namespace qv::testing {
namespace {

const std::string kDemo = QV_BUILD_DIR "/entrydemo";
constexpr int kWaitMs = 15000;  // room for a loaded machine

class EntrydemoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    if (!std::ifstream(kDemo)) GTEST_SKIP() << kDemo << " is not built";
    ASSERT_TRUE(tmux_.Start({kDemo}));
    ASSERT_TRUE(Wait("Esc - Abort, F10 - Accept, F1 - Help")) << tmux_.Screen();
  }
  bool Wait(const std::string& text) { return tmux_.WaitForText(text, kWaitMs); }
  bool WaitGone(const std::string& text) {
    return TmuxSession::WaitFor([&] { return tmux_.Screen().find(text) == std::string::npos; },
                                kWaitMs);
  }
  // The text of row (0-based) from column (0-based).
  std::string At(int row, int column, int count) {
    std::string text;
    const auto cells = tmux_.Cells();
    for (int c = column; c < column + count; ++c) text += cells[row][c].glyph;
    return text;
  }
  bool WaitAt(int row, int column, const std::string& text) {
    return TmuxSession::WaitFor(
        [&] { return At(row, column, static_cast<int>(text.size())) == text; }, kWaitMs);
  }
  void Down(int times) {
    for (int i = 0; i < times; ++i) tmux_.SendKey("Down");
  }

  TmuxSession tmux_;
};

TEST_F(EntrydemoTest, AContactTypedFieldByFieldAndAccepted) {
  tmux_.SendText("Acme Tools");
  tmux_.SendKey("Enter");
  tmux_.SendText("John");
  tmux_.SendKey("Tab");
  tmux_.SendText("q");
  tmux_.SendKey("Tab");
  tmux_.SendText("Smith");
  ASSERT_TRUE(WaitAt(3, 25, "Smith")) << tmux_.Screen();
  EXPECT_EQ(At(2, 11, 10), "Acme Tools");
  EXPECT_EQ(At(3, 11, 4), "John");
  EXPECT_EQ(At(3, 22, 2), "Q.");

  // F1: the field's help over the screen, then back in the same field.
  tmux_.SendKey("F1");
  ASSERT_TRUE(Wait("Last name")) << tmux_.Screen();
  EXPECT_TRUE(Wait("Edit Menu"));
  tmux_.SendKey("Escape");
  ASSERT_TRUE(WaitGone("Edit Menu")) << tmux_.Screen();
  tmux_.SendKey("End");
  tmux_.SendText(" Jr");
  ASSERT_TRUE(WaitAt(3, 25, "Smith Jr")) << tmux_.Screen();

  // To the birthday (field 21): February 30 is refused with the message.
  Down(15);
  tmux_.SendText("0230");
  tmux_.SendKey("Enter");
  ASSERT_TRUE(Wait("Month/Day INVALID - blank YEAR ok! (F1)")) << tmux_.Screen();
  tmux_.SendKey("F5");
  tmux_.SendText("0229");
  tmux_.SendKey("Enter");
  ASSERT_TRUE(WaitGone("Month/Day INVALID")) << tmux_.Screen();
  EXPECT_EQ(At(10, 17, 5), "02/29");

  // F2 in the anniversary (two fields on): the calendar, left with Esc.
  tmux_.SendKey("Enter");
  tmux_.SendKey("F2");
  ASSERT_TRUE(Wait("F1 = ShortCut Key List.")) << tmux_.Screen();
  tmux_.SendKey("Escape");
  ASSERT_TRUE(WaitGone("F1 = ShortCut Key List.")) << tmux_.Screen();

  tmux_.SendKey("F10");
  ASSERT_TRUE(Wait("Kept in memory: John Q. Smith Jr")) << tmux_.Screen();
  EXPECT_TRUE(WaitGone("Esc - Abort, F10 - Accept, F1 - Help"));
  tmux_.SendKey("M-x");
  EXPECT_TRUE(tmux_.WaitForExit(kWaitMs).has_value());
}

TEST_F(EntrydemoTest, EscAbandonsTheScreen) {
  // The new contact's defaults stand at the start of their fields.
  EXPECT_TRUE(WaitAt(9, 47, "USA")) << tmux_.Screen();
  tmux_.SendText("Widgets Inc");
  ASSERT_TRUE(WaitAt(2, 11, "Widgets Inc")) << tmux_.Screen();
  tmux_.SendKey("Escape");
  ASSERT_TRUE(Wait("The screen is as it was")) << tmux_.Screen();
  EXPECT_EQ(At(2, 11, 11), "           ");
  tmux_.SendKey("M-x");
  EXPECT_TRUE(tmux_.WaitForExit(kWaitMs).has_value());
}

}  // namespace
}  // namespace qv::testing
