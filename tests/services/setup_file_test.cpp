/*
 * Feeds setup files to the reader and checks the field attributes, the snow check and the error
 * reports it puts on the screen. A report waits for a key, so the fixture installs a hook that
 * runs when input is wanted and none is there; it records the screen lines and presses Enter. Read
 * writes the contents to a file and has it read at once, and an empty report list afterwards means
 * that each line was accepted. Attributes and snow check are global, so SetUp puts them back
 * before each test.
 */
#include "services/setup_file.h"

#include "platform/fs.h"
#include "screen/choose_box.h"
#include "console/keyboard.h"
#include "services/help.h"
#include "services/screen_saver.h"
#include "services/services_init.h"

#include <unistd.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/display.h"
#include "platform/input.h"
#include "screen/colour_set.h"
#include "console/video.h"

namespace qv {
namespace {

std::vector<std::string> reports;  // screen lines 1-3 of each report, "|"-joined

std::string TrimmedRow(int row) {
  std::string text = platform::RenderRow(row);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Each report waits for a key: take a picture of it, then answer.
void RecordReportAndAnswer() {
  reports.push_back(TrimmedRow(1) + "|" + TrimmedRow(2) + "|" + TrimmedRow(3));
  platform::PushInput(platform::InputEvent::Key(13, 0x1C));
}

class SetupFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::UseVirtualClock(1995, 6, 15, 9, 0, 0);
    platform::SetStarvedInputHook(RecordReportAndAnswer);
    VideoInit();
    FieldAttributes() = FieldAttributeSet{};
    SetSnowCheck(false);
    reports.clear();
    path = ::testing::TempDir() + std::to_string(getpid()) + "_setup_test.set";
  }
  void TearDown() override { platform::SetStarvedInputHook(nullptr); }

  void Read(const std::string& contents) {
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // it is read.
    std::ofstream(path, std::ios::binary) << contents;
    ReadSetupFile(path.c_str());
  }
  std::string Header() const { return "****** ERROR in Parameter Setup File " + path + " ******"; }

  std::string path;
};

TEST_F(SetupFileTest, AcceptedLines) {
  // Lower case, CR LF, empty lines and blanks around a line are all accepted.
  Read("av=31\r\n\r\n   IV=30   \nEv=287\nSNOW=y\n");
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(FieldAttributes().active, 0x1F);
  EXPECT_EQ(FieldAttributes().inactive, 30);
  // 287 - 256 = 31.
  EXPECT_EQ(FieldAttributes().edit, 31);  // low 8 bits of 287
  EXPECT_TRUE(Video().snowCheck);

  Read("AV=112\nIV=7\nEV=15\nSNOW=N\n");
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(FieldAttributes().active, 112);
  EXPECT_EQ(FieldAttributes().inactive, 7);
  EXPECT_EQ(FieldAttributes().edit, 15);
  EXPECT_FALSE(Video().snowCheck);
}

TEST_F(SetupFileTest, ReportedLinesAndReadingGoesOn) {
  struct Case {
    const char* line;
    const char* report;  // screen line 2 | screen line 3
  };
  // Blanks around the equals sign are not accepted, unlike those at the ends of a line. The
  // reports show the line in capitals and cut the parameter to ten characters, so the eleven
  // digits of the last case lose their final 1.
  const Case cases[] = {
      {"AV = 31", "Unknown Command In Line :|AV = 31"},
      {"color=5", "Unknown Command In Line :|COLOR=5"},
      {"AV", "Unknown Command In Line :|AV"},
      {"SNOWY=Y", "Unknown Command In Line :|SNOWY=Y"},
      {"AV=256", "Invalid Parameter : 256, In Line :|AV=256"},
      {"EV=abc", "Invalid Parameter : ABC, In Line :|EV=ABC"},
      {"SNOW=1", "Invalid Parameter : 1, In Line :|SNOW=1"},
      {"IV=25600000001", "Invalid Parameter : 2560000000, In Line :|IV=25600000001"},
  };
  std::string file;
  // The good line after each bad one shows that reading goes on after a report.
  for (const Case& c : cases) file += std::string(c.line) + "\nIV=9\n";
  Read(file);
  ASSERT_EQ(reports.size(), std::size(cases));
  for (std::size_t i = 0; i < reports.size(); ++i)
    EXPECT_EQ(reports[i], Header() + "|" + cases[i].report);
  EXPECT_EQ(FieldAttributes().active, 0);  // AV=256 is reported and stays stored
  // The default is 15, so the 0 comes from EV=abc, which is stored as well as reported.
  EXPECT_EQ(FieldAttributes().edit, 0);
  EXPECT_EQ(FieldAttributes().inactive, 9);
  EXPECT_FALSE(Video().snowCheck);
  // The report blanks screen lines 1 to 8 in bright white on black.
  EXPECT_EQ(TrimmedRow(8), "");
  EXPECT_EQ(platform::VideoMemory()[7 * 160 + 1], 0x0F);
}

TEST_F(SetupFileTest, OverlongAndBinaryLinesAreReportedOneByOne) {
  const std::string overlong = "AV=31" + std::string(100, 'X');
  // The length is given because of the zero byte. The literal is split because the E of EV would
  // otherwise be read as part of the hex number before it.
  std::string binary(
      "\x01\x00\xFF\x02\x4F"
      "EV=5",
      9);
  Read(overlong + "\n" + "AV=31" + std::string(200, ' ') + "\n" + binary + "\n" +
       std::string(5000, '\x7F') + "\nIV=30");
  // Five lines, of which the padded AV=31 and the final IV=30 are good.
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports[0], Header() + "|Unknown Command In Line :|" + overlong.substr(0, 79));
  EXPECT_EQ(reports[1], Header() + "|Unknown Command In Line :|☺ \u00A0☻OEV=5");
  std::string deleteGlyphs;
  // The sign takes three bytes in UTF-8, so 79 screen columns cannot be cut out by a byte count.
  for (int i = 0; i < 79; ++i) deleteGlyphs += "⌂";
  EXPECT_EQ(reports[2], Header() + "|Unknown Command In Line :|" + deleteGlyphs);
  EXPECT_EQ(FieldAttributes().active, 0x1F);  // the line padded with blanks is fine
  EXPECT_EQ(FieldAttributes().edit, 15);
  EXPECT_EQ(FieldAttributes().inactive, 30);  // last line without a line break
}

TEST_F(SetupFileTest, EscAtAReportSkipsTheOtherReportsButTheRestIsStillRead) {
  std::string file;
  for (int i = 0; i < 500; ++i) file += "BAD" + std::to_string(i) + "\n";
  platform::SetStarvedInputHook([] {
    reports.push_back(TrimmedRow(3) + "|" + TrimmedRow(5));
    // The second report is answered with Esc (27), the others with Enter (13).
    platform::PushInput(platform::InputEvent::Key(reports.size() == 2 ? 27 : 13, 0));
  });
  // SNOW=Q would be a further report, while AV=31 must still take effect.
  Read(file + "AV=31\nSNOW=Q\n");
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[1].substr(0, 5), "BAD1|");
  EXPECT_NE(reports[1].find("Esc"), std::string::npos) << "the report says how";
  EXPECT_EQ(FieldAttributes().active, 0x1F);
}

TEST_F(SetupFileTest, MissingFileKeepsDefaults) {
  ReadSetupFile((::testing::TempDir() + "no_such_setup.set").c_str());
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(FieldAttributes().active, 112);
  EXPECT_EQ(FieldAttributes().inactive, 7);
  EXPECT_EQ(FieldAttributes().edit, 15);
}

TEST_F(SetupFileTest, ServicesStartUpReadsTheSetupFileOfTheCurrentDirectory) {
  const std::string directory = ::testing::TempDir() + std::to_string(getpid()) + "_services_start";
  ASSERT_TRUE(platform::MakeDirectories(directory));
  std::ofstream(directory + "/ZVATTR.SET") << "AV=31\nIV=30\nEV=29\nSNOW=N\n";
  ASSERT_TRUE(platform::ChangeDirectory(directory));
  ServicesInit();
  EXPECT_EQ(FieldAttributes().active, 31);
  EXPECT_EQ(FieldAttributes().inactive, 30);
  EXPECT_EQ(FieldAttributes().edit, 29);
  // The setter returns the hook it replaces, so setting the same one again shows what was there
  // and changes nothing.
  EXPECT_EQ(SetChooseHelpHook(ChooseHelp), &ChooseHelp);  // what the start-up installed
  EXPECT_EQ(SetIdleHook(SaverIdle), &SaverIdle);
  EXPECT_EQ(SaverDelay(), kSaverDefaultDelay);
  // Compared with what the system reports, since its spelling of the path may differ from the one
  // put together above.
  EXPECT_EQ(ServicesStartDirectory(), platform::CurrentDirectory());
  EXPECT_TRUE(reports.empty());
}

}  // namespace
}  // namespace qv
