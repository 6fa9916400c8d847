// Loading menu files: the shipped "CCUA.MEN" round trip, and the results on
// small crafted files.
#include <unistd.h>
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "menu/menu_runner.h"
#include "menu/menu_set.h"
#include "formats/menu_source.h"
#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/display.h"
#include "console/keyboard.h"
#include "screen/window.h"

namespace qv {
namespace {

// Binary mode keeps line ends and control bytes as they are. A file that cannot be opened reads as
// an empty string.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The name is made from the process id and the running test, so it works just inside a test, and a
// second call in the same test overwrites the first file. The stream is a temporary that closes at
// the end of its statement, so the bytes are written out before the path is returned.
std::string WriteTemp(const std::string& bytes) {
  std::string path = ::testing::TempDir() + std::to_string(getpid()) + "_qv_menu_" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".men";
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path;
}

// A parse error marks the test as failed but does not stop it; the caller goes on with whatever
// was parsed.
MenuFileSource Parse(const std::string& text) {
  MenuFileSource source;
  std::string error;
  EXPECT_TRUE(ParseMenuFileSource(text, source, error)) << error;
  return source;
}

// A bar, a pull-down with help and a menu without items, each used by some test. Tests find and
// replace "version 2" and "lines=25" in this text, so both must stay in it: a failed find would
// make replace throw.
const char* const kSmallMenu = R"(
version 2
screen lines=25 fill=20 attr=07
status location=2,1,0 date=70,1,0 time=0,0,0 keylock=0,0,0
topbar at=1,1 size=60,1 attr=17
end
bottombar at=1,24 size=80,1 attr=30
end
menu 1 bar at=1,25 size=80,1 attr=70 item=70 inactive=78 hotkey=74 highlight=0F
item M 2 "~File"
item Q - "~Quit" key="ALX"
endmenu
menu 2 at=auto framed attr=70 shadow=08
item P 1 "~Next"
help at=centre attr=2F frame=2E framed
╒ Next ══╕
│ Help   │
╘════════╛
end
endmenu
menu 3 at=10,5 attr=70
endmenu
)";

class MenuFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::StartHeadlessDisplay(25, true);
    platform::UseVirtualClock(1997, 3, 14, 10, 0, 0);
    WindowsInit();
  }
  // This also runs after tests that loaded nothing or have freed the set themselves, so
  // FreeMenuSet must accept an empty set.
  void TearDown() override {
    FreeMenuSet(set_);
    CloseAllWindows();
  }
  MenuSet set_;
};

TEST_F(MenuFileTest, LoadsASmallFile) {
  MenuFileSource source = Parse(kSmallMenu);
  std::string path = WriteTemp(BuildMenuFile(source));
  ASSERT_EQ(LoadMenuFile(set_, path, 0, 0, false), MenuLoadResult::Loaded);
  EXPECT_EQ(set_.version, 2);
  EXPECT_FALSE(set_.fileOpen);
  EXPECT_EQ(set_.currentMenu, 1);
  // Items count from 0 while menus count from 1, so this is the File item.
  EXPECT_EQ(set_.currentItem, 0);
  ASSERT_NE(set_.topBar, nullptr);
  EXPECT_TRUE(set_.topBar->visible);
  EXPECT_EQ(set_.topBar->canvasWidth, 60);
  // The date item at column 70 lies beyond the 60-column top bar: off.
  EXPECT_EQ(set_.status[kStatusDate].column, 0);
  EXPECT_EQ(set_.status[kStatusDataLocation].column, 2);
  // The pull-down stands over its bar item, its frame just above the bar.
  const Menu& pullDown = *set_.menus[2];
  EXPECT_EQ(pullDown.header.window.x, 2);
  // The bar is on row 25, so the pull-down's contents end on row 23 and its lower frame takes row
  // 24.
  EXPECT_EQ(pullDown.header.window.y + pullDown.header.window.height, 24);
  ASSERT_EQ(pullDown.items.size(), 1u);
  EXPECT_NE(pullDown.items[0].help, nullptr);  // loaded with the menu
  // The empty menu is there with an empty ring and cannot be entered.
  ASSERT_TRUE(set_.menus[3]);
  EXPECT_TRUE(set_.menus[3]->items.empty());
  EnterSubmenu(set_, 3);
  EXPECT_EQ(set_.currentMenu, 1);
  // Only the Quit item carries a key text.
  ASSERT_EQ(set_.hotKeys.size(), 1u);
  EXPECT_EQ(set_.hotKeys[0].menu, 1);
  EXPECT_EQ(set_.hotKeys[0].item, 1);
  // The key set is asked for the A that begins the item's key text, ALX.
  EXPECT_TRUE(set_.keySet.test('A'));
}

TEST_F(MenuFileTest, FirstMenuAndCountSelectTheMenusLoaded) {
  std::string path = WriteTemp(BuildMenuFile(Parse(kSmallMenu)));
  // Starts at menu 2 and takes one menu. The zeros in the other tests ask for all of them.
  ASSERT_EQ(LoadMenuFile(set_, path, 2, 1, false), MenuLoadResult::Loaded);
  EXPECT_FALSE(set_.menus[1]);
  EXPECT_TRUE(set_.menus[2]);
  EXPECT_FALSE(set_.menus[3]);
  EXPECT_EQ(set_.currentMenu, 2);
}

TEST_F(MenuFileTest, VersionOneFileHasNoHeaderAndNoSecondLevel) {
  std::string text = kSmallMenu;
  text.replace(text.find("version 2"), 9, "version 1");
  MenuFileSource source = Parse(text);
  // The vector counts from 0, so this is the Next item of menu 2. A value other than zero shows
  // that the field is really dropped, since it reads back as 0.
  source.menus[1].items[0].secondLevel = 200;  // not written in version 1
  std::string bytes = BuildMenuFile(source);
  // In a file with a header these three characters follow its length byte, so their absence shows
  // that the file starts straight with its contents.
  EXPECT_NE(bytes.substr(1, 3), "VER");
  ASSERT_EQ(LoadMenuFile(set_, WriteTemp(bytes), 0, 0, false), MenuLoadResult::Loaded);
  EXPECT_EQ(set_.version, 1);
  ASSERT_TRUE(set_.menus[2]);
  EXPECT_EQ(set_.menus[2]->items[0].fields.secondLevel, 0);
  EXPECT_EQ(set_.menus[2]->items[0].fields.text, "Next");
  EXPECT_TRUE(ItemUsable(set_.menus[2]->items[0]));

  // A header that names version 1 has the same items without a second level.
  FreeMenuSet(set_);
  // The header is a length byte of 5 and the text VER01, put in front of the same bytes.
  ASSERT_EQ(LoadMenuFile(set_, WriteTemp("\x05VER01" + bytes), 0, 0, false),
            MenuLoadResult::Loaded);
  EXPECT_EQ(set_.version, 1);
  ASSERT_TRUE(set_.menus[2]);
  ASSERT_EQ(set_.menus[2]->items.size(), 1u);
  EXPECT_EQ(set_.menus[2]->items[0].fields.text, "Next");
  EXPECT_EQ(set_.menus[2]->items[0].fields.secondLevel, 0);
}

TEST_F(MenuFileTest, NotFoundLoadsNothing) {
  EXPECT_EQ(LoadMenuFile(set_, ::testing::TempDir() + "no-such.men", 0, 0, true),
            MenuLoadResult::NotFound);
  EXPECT_EQ(set_.currentMenu, 0);
  EXPECT_EQ(TopWindow(), nullptr);
}

TEST_F(MenuFileTest, ShortFileGivesTheDefaultBars) {
  // Three bytes break off inside the header, so no version can be read and the built-in bars are
  // used.
  ASSERT_EQ(LoadMenuFile(set_, WriteTemp("\x05VE"), 0, 0, true), MenuLoadResult::DefaultBars);
  EXPECT_EQ(set_.currentMenu, 0);
  for (Window* bar : {set_.topBar, set_.bottomBar}) {
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->visible);
    EXPECT_EQ(bar->canvasX, 2);
    // Together with the frame the bars fill the 80 columns: 2 to 79 inside, 1 and 80 for the
    // frame.
    EXPECT_EQ(bar->canvasWidth, 78);
    EXPECT_EQ(bar->canvasHeight, 3);
    EXPECT_EQ(bar->attribute, 0x1F);
    EXPECT_EQ(bar->frame[0], 0xCD);  // ═
  }
  EXPECT_EQ(set_.topBar->canvasY, 2);
  // Three rows from 22 reach row 24, which leaves row 25 of the screen for the lower frame.
  EXPECT_EQ(set_.bottomBar->canvasY, 22);
  EXPECT_FALSE(set_.fileOpen);
}

TEST_F(MenuFileTest, TooFewLinesLoadsNothing) {
  std::string text = kSmallMenu;
  // The display was started with 25 lines, so a file that asks for 43 must be refused.
  text.replace(text.find("lines=25"), 8, "lines=43");
  ASSERT_EQ(LoadMenuFile(set_, WriteTemp(BuildMenuFile(Parse(text))), 0, 0, true),
            MenuLoadResult::TooFewLines);
  EXPECT_NE(platform::RenderText().find("Needs :43"), std::string::npos);
  EXPECT_EQ(set_.currentMenu, 0);
  EXPECT_EQ(TopWindow(), nullptr);
  EXPECT_FALSE(set_.fileOpen);
}

TEST_F(MenuFileTest, LinesByteOneMeansTwentyFive) {
  std::string text = kSmallMenu;
  text.replace(text.find("lines=25"), 8, "lines=1");
  EXPECT_EQ(LoadMenuFile(set_, WriteTemp(BuildMenuFile(Parse(text))), 0, 0, true),
            MenuLoadResult::Loaded);
}

// Every cut of the file loads as far as it is whole and never leaves a
// window behind once freed.
TEST_F(MenuFileTest, TruncatedFilesLoadTheWholeMenusBeforeTheCut) {
  const std::string bytes = BuildMenuFile(Parse(kSmallMenu));
  int wholeFiles = 0;  // cut just after one of the first three menus
  // Starts at 4 because three bytes give the default bars, and stops short of the full length.
  // Even lengths keep the file open and odd ones load the help with the menus, so both ways meet
  // cuts.
  for (std::size_t length = 4; length < bytes.size(); ++length) {
    MenuLoadResult result =
        LoadMenuFile(set_, WriteTemp(bytes.substr(0, length)), 0, 0, length % 2 == 0);
    wholeFiles += result == MenuLoadResult::Loaded;
    for (int n = 1; n <= 255; ++n)
      if (set_.menus[n]) {
        // An item cut off in the middle must not be left in its menu, where it would show up with
        // an empty text.
        for (const MenuItem& item : set_.menus[n]->items)
          EXPECT_FALSE(item.fields.text.empty()) << length;
      }
    FreeMenuSet(set_);
    EXPECT_EQ(TopWindow(), nullptr) << length;
  }
  // The full file is not tried, so the three come from cuts right behind menus 1, 2 and 3; any
  // other cut must give a result other than Loaded.
  EXPECT_EQ(wholeFiles, 3);
}

// The shipped menus.
class ShippedMenuTest : public MenuFileTest {
 protected:
  // The display and windows must be ready before the menus load. If the load fails, the fatal
  // failure here keeps the test body from running, so the tests may use the set without checking
  // it again.
  void SetUp() override {
    MenuFileTest::SetUp();
    source_ = Parse(ReadAll(std::string(QV_SOURCE_DIR) + "/resources/CCUA.men.txt"));
    bytes_ = BuildMenuFile(source_);
    ASSERT_EQ(LoadMenuFile(set_, WriteTemp(bytes_), 0, 0, true), MenuLoadResult::Loaded);
  }
  MenuFileSource source_;
  std::string bytes_;
};

TEST_F(ShippedMenuTest, LoadsBackAsWritten) {
  EXPECT_TRUE(set_.fileOpen);
  for (const MenuRecord& written : source_.menus) {
    // Menus are looked up by their own number, not by their place in the source.
    const int n = written.window.number;
    ASSERT_TRUE(set_.menus[n]) << n;
    const Menu& loaded = *set_.menus[n];
    const WindowRecord& a = loaded.header.window;
    const WindowRecord& b = written.window;
    EXPECT_EQ(std::tie(a.x, a.y, a.width, a.height, a.attribute, a.frameAttribute,
                       a.shadowAttribute, a.frame, a.titlePosition, a.title),
              std::tie(b.x, b.y, b.width, b.height, b.attribute, b.frameAttribute,
                       b.shadowAttribute, b.frame, b.titlePosition, b.title))
        << n;
    EXPECT_EQ(loaded.header.itemAttribute, written.itemAttribute);
    EXPECT_EQ(loaded.header.hotKeyAttribute, written.hotKeyAttribute);
    EXPECT_EQ(loaded.header.highlightAttribute, written.highlightAttribute);
    EXPECT_EQ(loaded.Horizontal(), written.horizontal);
    // The counts must agree before the loop below indexes both lists together.
    ASSERT_EQ(loaded.items.size(), written.items.size());
    for (std::size_t i = 0; i < written.items.size(); ++i) {
      const MenuItemRecord& x = loaded.items[i].fields;
      const MenuItemRecord& y = written.items[i];
      EXPECT_EQ(
          std::tie(x.column, x.row, x.accessLevel, x.hotKeyPosition, x.kind, x.parameter, x.text),
          std::tie(y.column, y.row, y.accessLevel, y.hotKeyPosition, y.kind, y.parameter, y.text));
      // Kept open, the file is where the help windows are read from.
      EXPECT_GE(loaded.items[i].helpPosition, 0);
      EXPECT_EQ(loaded.items[i].help, nullptr);
    }
    // Every window of the menu stays on the 80 x 25 screen, frame included.
    const int inset = b.frame[0] != 0 ? 1 : 0;
    // A frame takes one cell outside the window's own area. A framed window at column 2 may
    // therefore be 78 wide, covering columns 1 to 80 with its frame.
    EXPECT_GE(b.x - inset, 1);
    EXPECT_LE(b.x + b.width - 1 + inset, 80);
    EXPECT_LE(b.y + b.height - 1 + inset, 25);
  }
}

TEST_F(ShippedMenuTest, HelpWindowsReadOnDemandShowAsDrawn) {
  for (const DrawnHelp& drawn : source_.helps) {
    Menu& menu = *set_.menus[drawn.menu];
    set_.currentMenu = drawn.menu;
    set_.currentItem = drawn.item;
    // The file was kept open by SetUp, and the position stored with the item leads to its help
    // window. LoadWindow reads from wherever the file stands, so the seek has to come first.
    ASSERT_TRUE(set_.file.Seek(menu.items[drawn.item].helpPosition));
    Window* help = nullptr;
    ASSERT_EQ(LoadWindow(set_.file, help), WindowFileResult::Loaded);
    ShowWindow(Visibility::Shown, help);
    for (std::size_t r = 0; r < drawn.window.cells.size(); ++r) {
      std::string row = platform::RenderRow(drawn.window.screenY + static_cast<int>(r));
      // A rendered row is UTF-8, where a frame character takes several bytes. In code page 437
      // each column is one byte, so the cut can count columns.
      std::string shown =
          Utf8ToCp437(row).substr(drawn.window.screenX - 1, drawn.window.cells[r].size());
      // Both sides are turned back into UTF-8 so that a failure prints readable text.
      EXPECT_EQ(Cp437ToUtf8(shown), Cp437ToUtf8(drawn.window.cells[r]));
    }
    // Closed before the next one is shown, so that at most one help window is open when the screen
    // is compared.
    CloseWindow(help);
  }
  // One drawn help for each item; together with the loop above this shows that no item goes
  // without.
  EXPECT_EQ(source_.helps.size(), [&] {
    std::size_t items = 0;
    for (const MenuRecord& menu : source_.menus) items += menu.items.size();
    return items;
  }());
}

TEST_F(ShippedMenuTest, EveryScreenCommandIsReachableWithHotKeysAndHelp) {
  std::set<int> commands;
  bool quit = false;
  for (int n = 1; n <= 255; ++n) {
    if (!set_.menus[n]) continue;
    // The set is new for each menu, because a letter may be used again in another menu.
    std::set<uint8_t> letters;
    for (const MenuItem& item : set_.menus[n]->items) {
      const MenuItemRecord& fields = item.fields;
      // Positions count from 1. A position of 0 would index before the text below, so it ends the
      // test here.
      ASSERT_GE(fields.hotKeyPosition, 1) << fields.text;
      EXPECT_TRUE(
          letters.insert(UpperChar(static_cast<uint8_t>(fields.text[fields.hotKeyPosition - 1])))
              .second)
          << "hot key used twice in menu " << n << ": " << fields.text;
      EXPECT_TRUE(fields.hasHelp) << fields.text;
      EXPECT_EQ(fields.accessLevel, 0) << fields.text;
      // Collected in a set, so a command offered by two menus counts once.
      if (fields.kind == 'P') commands.insert(ItemParameter(item));
      if (fields.kind == 'Q') quit = true;
      if (fields.kind == 'M') {
        // A submenu item must lead to a menu that was loaded.
        EXPECT_TRUE(set_.menus[ItemParameter(item)]) << fields.text;
      }
    }
  }
  EXPECT_TRUE(quit);
  // The comparison works both ways: a command missing from the menus fails, and so does a new menu
  // command that is not added to this list.
  const std::set<int> wanted = {1,  2,  3,  4,  5,  6,  7,  8,   9,   12,  13,  20,  21,  22, 23,
                                24, 25, 26, 27, 28, 29, 30, 101, 102, 103, 104, 105, 106, 107};
  EXPECT_EQ(commands, wanted);
  EXPECT_TRUE(set_.menus[1]->Horizontal());
  EXPECT_EQ(set_.menus[1]->header.window.y, 25);
}

TEST_F(ShippedMenuTest, BuiltFileIsTheCompiledSource) {
  std::string built = std::string(QV_BUILD_DIR) + "/CCUA.MEN";
  // Without the built file the test is skipped, not failed. A built file that differs from the
  // source by a single byte fails.
  if (!std::ifstream(built)) GTEST_SKIP() << built << " not built yet";
  EXPECT_EQ(ReadAll(built), bytes_);
}

}  // namespace
}  // namespace qv
