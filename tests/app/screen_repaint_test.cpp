// Moving through the contacts draws only what changed.  After every key
// the screen must be what painting it afresh shows: the screen's fields
// painted again from the records, the composite rebuilt and copied out,
// the top window drawn over it, cell for cell and colour for colour.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/list_rows.h"
#include "app/main_loop.h"
#include "app/record_state.h"
#include "app/screen_commands.h"
#include "app/screen_state.h"
#include "app/startup_files.h"
#include "app/trace_back.h"
#include "console/keyboard.h"
#include "platform/display.h"
#include "screen/window.h"
#include "tests/app/browsing_fixture.h"

namespace qv {
namespace {

using namespace qv::testing;

std::vector<uint8_t> ScreenCells() {
  const uint8_t* cells = platform::VideoMemory();
  return {cells, cells + platform::VideoMemoryBytes()};
}

std::string FirstDifference(const std::vector<uint8_t>& shown, const std::vector<uint8_t>& fresh) {
  for (std::size_t i = 0; i < shown.size(); ++i)
    if (shown[i] != fresh[i]) {
      char where[96];
      std::snprintf(where, sizeof where, "column %zu row %zu: %s %d where a fresh paint has %d",
                    i / 2 % 80 + 1, i / 160 + 1, i % 2 ? "attribute" : "character", shown[i],
                    fresh[i]);
      return where;
    }
  return "";
}

// fields: the screen's fields are painted again too (not while a box of
// its own, such as the list of records, has the keys).
Step AsAFreshPaintShows(const std::string& after, bool fields = true) {
  return Check([after, fields] {
    const std::vector<uint8_t> shown = ScreenCells();
    const std::string text = platform::RenderText();
    if (fields) {
      WholeScreenRefresh = true;
      PaintScreen(CurrentScreen, TopScreenWindow);
      WholeScreenRefresh = false;
    }
    RefreshScreen();
    const std::string difference = FirstDifference(shown, ScreenCells());
    EXPECT_EQ(difference, "") << "after " << after << " on screen " << CurrentScreen << ":\n"
                              << text << "a fresh paint:\n"
                              << platform::RenderText();
  });
}

Step OnScreen(int screen) {
  return Check([screen] {
    RunScreenCommand(
        static_cast<ScreenCommand>(CommandNumber(ScreenCommand::ShowScreen1) + screen - 1));
  });
}

class ScreenRepaintTest : public BrowsingTest {
 protected:
  void SetUp() override {
    const fs::path source = GeneratedData(Contacts(), Seed());
    directory_ = fs::temp_directory_path() / ("qv-repaint-" + std::to_string(::getpid()));
    fs::remove_all(directory_);
    fs::copy(source, directory_);
    fs::remove_all(source);
    StartProgramOn(directory_, 2026, 12, 22, 9, 30);
    ASSERT_TRUE(CheckDataPathWithNotice());
    ASSERT_TRUE(OpenAllFilesWithNotice());
    platform::SetStarvedInputHook(FeedScript);
  }
  virtual int Contacts() const { return 30; }
  virtual int Seed() const { return 11; }
  // Each key, then the comparison.
  static Script Keys(const std::vector<std::pair<uint8_t, const char*>>& keys, bool fields = true) {
    Script steps;
    for (const auto& [code, name] : keys) steps += {Key(code), AsAFreshPaintShows(name, fields)};
    return steps;
  }
};

TEST_F(ScreenRepaintTest, EveryMoveLeavesTheScreenAsAFreshPaintShowsIt) {
  const std::vector<std::pair<uint8_t, const char*>> contacts = {
      {key::Down, "Down"}, {key::Down, "Down"}, {key::Up, "Up"},     {key::Down, "Down"},
      {key::PgDn, "PgDn"}, {key::PgUp, "PgUp"}, {key::Up, "Up"},     {key::Up, "Up"},
      {key::Up, "Up"},     {key::Up, "Up"},     {key::Down, "Down"},
  };
  Script steps = {AsAFreshPaintShows("the start")};
  for (int screen : {1, 2, 3, 5, 7, 4, 1}) steps += Script{OnScreen(screen)} + Keys(contacts);
  // The list of records over screen 1: Find, Search this screen, Company,
  // an empty key.
  steps += Typed("f") + Key(key::Enter) + Key(key::Enter) + Key(key::Enter) + ListOpens();
  steps += Keys({{key::PgDn, "PgDn in the list"},
                 {key::Down, "Down in the list"},
                 {key::PgUp, "PgUp in the list"},
                 {key::Up, "Up in the list"}},
                false);
  steps += Script{Key(key::Esc), AsAFreshPaintShows("leaving the list")};
  steps += Keys({{key::Down, "Down after the list"}});
  steps += Script{Key(key::AltX), Key('Y'), Key(key::Enter)};
  Feed(steps);
  MainLoop();
  EXPECT_EQ(nextStep, script.size()) << "the loop ended before its script";
}

// Contact 57 of these has 20 scheduled items: Down and Up move the
// highlight within the 14 rows and then move the rows themselves.
class LongListRepaintTest : public ScreenRepaintTest {
 protected:
  int Contacts() const override { return 120; }
  int Seed() const override { return 7; }
  void SetUp() override {
    ScreenRepaintTest::SetUp();
    InstallListRowsPainter(PaintListRows);
  }
  void TearDown() override {
    InstallListRowsPainter(nullptr);
    ScreenRepaintTest::TearDown();
  }
};

TEST_F(LongListRepaintTest, MovingAlongTwentyRowsLeavesTheScreenAsAFreshPaintShowsIt) {
  std::vector<std::pair<uint8_t, const char*>> moves(16, {key::Down, "Down"});
  moves.insert(moves.end(), 18, {key::Up, "Up"});
  moves.insert(moves.end(), 3, {key::Down, "Down"});
  Script steps = {Check([this] {
    CurrentScreen = 1;
    GoToRecord(ContactRecord(57));
  })};
  for (int screen : {3, 4, 7}) steps += Script{OnScreen(screen)} + Keys(moves);
  steps += Script{Key(key::AltX), Key('Y'), Key(key::Enter)};
  Feed(steps);
  MainLoop();
  EXPECT_EQ(nextStep, script.size()) << "the loop ended before its script";
}

}  // namespace
}  // namespace qv
