// The terminal backend as a person meets it: the key and glyph viewer in a
// real terminal (tmux), real key sequences in, the screen read back.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "tests/terminal/tmux_harness.h"

namespace qv::testing {
namespace {

const std::string kViewer = QV_BUILD_DIR "/keyview";
constexpr char kReadyText[] = "Press Esc twice to quit";

// Where the viewer draws its grids (0-based rows and columns of the pane).
constexpr int kGridTopRow = 2;
// Both grids give each entry two columns, 16 entries to a row: the glyphs stand in columns 4 to
// 34, the attributes fill 44 to 75, so the two never overlap and both fit in 80 columns.
constexpr int kGlyphGridColumn = 4;
constexpr int kAttributeGridColumn = 44;

class KeyviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    if (!std::ifstream(kViewer)) GTEST_SKIP() << kViewer << " is not built";
  }

  // The ready text is awaited only when the pane is at least 80 x 25. In a smaller one the viewer
  // shows its size message instead, and the test has to wait for that itself.
  void StartViewer(int columns = 80, int rows = 25, bool paneClosedLater = false) {
    SessionOptions options;
    options.columns = columns;
    options.rows = rows;
    options.paneClosedLater = paneClosedLater;
    ASSERT_TRUE(tmux_.Start({kViewer}, options));
    if (rows >= 25 && columns >= 80) {
      ASSERT_TRUE(tmux_.WaitForText(kReadyText)) << tmux_.Screen();
    }
  }

  // The log line of key number n ("code 187 (BBh) extended 1 mouse 0"), or
  // "" when it does not appear.
  std::string KeyLogLine(int n) {
    // The colon right after the number keeps key 1 from matching the line of key 11.
    const std::string label = " Key " + std::to_string(n) + ": ";
    std::string found;
    tmux_.WaitFor(
        [&] {
          for (const std::string& line : tmux_.Lines()) {
            const std::size_t at = line.find(label);
            if (at != std::string::npos) {
              found = line.substr(at + label.size());
              return true;
            }
          }
          return false;
        },
        TmuxSession::kDefaultTimeoutMs);
    return found;
  }

  TmuxSession tmux_;
};

// Builds the text KeyLogLine returns for a key, in decimal and in hex: 'q' gives "code 113 (71h)
// extended 0 mouse 0".
std::string Expected(int code, bool extended) {
  char text[64];
  std::snprintf(text, sizeof text, "code %d (%02Xh) extended %d mouse 0", code, code,
                extended ? 1 : 0);
  return text;
}

struct KeyCase {
  std::string tmuxKey;  // a tmux key name, or text when literal
  bool literal;
  int code;  // -1: the key must be ignored
  bool extended;
};

// Every key of the program's key tables that tmux can send, and the code
// ReadKey must return for it.
std::vector<KeyCase> KeyCases() {
  std::vector<KeyCase> cases;
  const auto key = [&](const std::string& name, int code, bool extended) {
    cases.push_back({name, false, code, extended});
  };
  // The four runs follow one another without overlap: F1 to F10 are 187 to 196, with Shift 212 to
  // 221, with Ctrl 222 to 231, with Alt 232 to 241. F11 and F12 do not continue them and are
  // listed one by one below.
  for (int f = 1; f <= 10; ++f) {
    key("F" + std::to_string(f), 186 + f, true);
    key("S-F" + std::to_string(f), 211 + f, true);
    key("C-F" + std::to_string(f), 221 + f, true);
    key("M-F" + std::to_string(f), 231 + f, true);
  }
  key("F11", 133, true);
  key("F12", 134, true);
  key("S-F11", 135, true);
  key("S-F12", 136, true);
  key("C-F11", 137, true);
  key("C-F12", 138, true);
  key("M-F11", 139, true);
  key("M-F12", 140, true);
  key("Home", 199, true);
  key("Up", 200, true);
  key("PPage", 201, true);
  key("Left", 203, true);
  key("Right", 205, true);
  key("End", 207, true);
  key("Down", 208, true);
  key("NPage", 209, true);
  key("IC", 210, true);
  key("DC", 211, true);
  key("C-Left", 243, true);
  key("C-Right", 244, true);
  key("C-End", 245, true);
  key("C-NPage", 246, true);
  key("C-Home", 247, true);
  key("C-PPage", 132, true);
  key("BTab", 143, true);
  // Ctrl-J and Enter must stay apart: line feed arrives as 10, carriage return as 13.
  key("C-j", 10, false);
  key("Enter", 13, false);
  key("Tab", 9, false);
  key("BSpace", 8, false);
  key("Escape", 27, false);
  key("C-a", 1, false);
  key("C-c", 3, false);
  key("Space", 32, false);
  // Alt-letters: the PC scan code of the letter + 128.
  const char* letters = "qwertyuiopasdfghjklzxcvbnm";
  // In the order of the letters above, one run for each keyboard row: 10h to 19h, 1Eh to 26h, 2Ch
  // to 32h. A change to one list needs the same change in the other. Alt-Q is 10h | 80h = 90h, or
  // 144.
  const int scans[] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18,
                       0x19, 0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25,
                       0x26, 0x2C, 0x2D, 0x2E, 0x2F, 0x30, 0x31, 0x32};
  for (int i = 0; i < 26; ++i) key(std::string("M-") + letters[i], scans[i] | 0x80, true);
  // Alt-digits: scan codes 78h (Alt-1) .. 81h (Alt-0).
  for (int d = 1; d <= 9; ++d) key("M-" + std::to_string(d), (0x77 + d) | 0x80, true);
  // Bit 80h is already set in 81h. Alt-9 is the same case, 77h + 9 = 80h, which is why the loop
  // above uses | and does not add 128: Alt-1 gives F8h, Alt-9 stays 80h.
  key("M-0", 0x81, true);
  cases.push_back({"a", true, 'a', false});
  cases.push_back({"\xc3\xa9", true, 0x82, false});      // é
  cases.push_back({"\xe2\x94\x82", true, 0xB3, false});  // │
  cases.push_back({"\xe2\x82\xac", true, 255, true});    // €: not in CP437, refused
  cases.push_back({"Z", true, 'Z', false});
  return cases;
}

TEST_F(KeyviewTest, EveryKeyArrivesAsItsPcCode) {
  StartViewer();
  // Counts the keys the viewer has logged, not the cases tried. A key that never arrives leaves it
  // unchanged, so the next case is looked up under the number the viewer will really give it.
  int number = 0;
  for (const KeyCase& k : KeyCases()) {
    ASSERT_TRUE(k.literal ? tmux_.SendText(k.tmuxKey) : tmux_.SendKey(k.tmuxKey));
    if (k.code < 0) continue;  // the next key proves that this one gave nothing
    // Waiting for each line before the next key is sent also keeps Escape apart from the Ctrl-A
    // after it; an ESC byte with another right behind it is how terminals send Alt keys.
    const std::string line = KeyLogLine(number + 1);
    if (line.empty()) {
      ADD_FAILURE() << k.tmuxKey << ": no key arrived";
      continue;
    }
    ++number;
    EXPECT_EQ(line, Expected(k.code, k.extended)) << "key " << k.tmuxKey;
  }
}

TEST_F(KeyviewTest, EveryGlyphShowsAsItsUnicodeCharacter) {
  StartViewer();
  const auto cells = tmux_.Cells();
  ASSERT_GE(cells.size(), static_cast<std::size_t>(kGridTopRow + 16));
  for (int c = 0; c < 256; ++c) {
    // Sixteen glyphs a row, two columns each: glyph 179 (B3h) stands in row 2 + 11 = 13, column 4
    // + 3 * 2 = 10.
    const auto& row = cells[kGridTopRow + c / 16];
    const std::size_t column = kGlyphGridColumn + (c % 16) * 2;
    ASSERT_LT(column, row.size());
    std::string expected;
    AppendUtf8(expected, kCp437ToUnicode[c]);
    EXPECT_EQ(row[column].glyph, expected) << "glyph " << c;
  }
}

TEST_F(KeyviewTest, EveryAttributeShowsItsColoursAndBlink) {
  StartViewer();
  // PC colour numbers in the terminal's (ANSI) order.
  static constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  const auto cells = tmux_.Cells();
  ASSERT_GE(cells.size(), static_cast<std::size_t>(kGridTopRow + 16));
  for (int attribute = 0; attribute < 256; ++attribute) {
    const auto& row = cells[kGridTopRow + attribute / 16];
    const std::size_t column = kAttributeGridColumn + (attribute % 16) * 2;
    ASSERT_LT(column + 1, row.size());
    // Low four bits foreground, next three background, top bit blink. Attribute 9Eh has foreground
    // 14, expected as kAnsi[6] + 8 = 11, background 1, expected as 4, and blinks.
    const int fg = attribute & 15, bg = (attribute >> 4) & 7;
    for (const PaneCell& cell : {row[column], row[column + 1]}) {
      EXPECT_EQ(cell.foreground, kAnsi[fg & 7] + (fg & 8)) << "attribute " << attribute;
      EXPECT_EQ(cell.background, kAnsi[bg]) << "attribute " << attribute;
      EXPECT_EQ(cell.blink, (attribute & 0x80) != 0) << "attribute " << attribute;
      EXPECT_FALSE(cell.reverse) << "attribute " << attribute;
    }
  }
}

// True when stty -a output shows the mode switched on ("echo", not "-echo").
bool ModeOn(const std::string& stty, const std::string& mode) {
  std::istringstream words(stty);
  std::string word;
  while (words >> word) {
    // stty ends some of its settings with a semicolon, which would spoil the comparison of whole
    // words below. Whole words matter, since a plain search for "echo" would also hit "-echo" and
    // "echoe".
    if (!word.empty() && word.back() == ';') word.pop_back();
    if (word == mode) return true;
  }
  return false;
}

struct Ending {
  const char* name;
  int signalNumber;  // 0: quit with Esc twice
};

class KeyviewEnding : public KeyviewTest, public ::testing::WithParamInterface<Ending> {};

TEST_P(KeyviewEnding, RestoresTheTerminalAndExitsZero) {
  StartViewer();
  // The modes are read while the viewer runs, to show that it did change them; otherwise finding
  // them restored at the end would prove nothing.
  const std::string running = tmux_.TerminalModes();
  EXPECT_FALSE(ModeOn(running, "icanon")) << running;
  EXPECT_FALSE(ModeOn(running, "echo")) << running;
  EXPECT_EQ(tmux_.Format("#{alternate_on}"), "1");
  EXPECT_EQ(tmux_.Format("#{mouse_any_flag}"), "1");

  if (GetParam().signalNumber != 0) {
    ASSERT_TRUE(tmux_.Signal(GetParam().signalNumber));
  } else {
    ASSERT_TRUE(tmux_.SendKey("Escape"));
    // The second Esc waits for the viewer's answer to the first, so the two cannot be read
    // together as one key sequence.
    ASSERT_TRUE(tmux_.WaitForText("Esc again to quit"));
    ASSERT_TRUE(tmux_.SendKey("Escape"));
  }
  // An empty result, when no exit was seen, does not equal 0 and fails too. After a signal, 0
  // means the viewer caught it and ended by itself.
  EXPECT_EQ(tmux_.WaitForExit(), 0);
  EXPECT_EQ(tmux_.Format("#{alternate_on}"), "0");
  EXPECT_EQ(tmux_.Format("#{mouse_any_flag}"), "0");
  EXPECT_EQ(tmux_.Format("#{cursor_flag}"), "1");
  const std::string after = tmux_.TerminalModesAfterExit();
  EXPECT_TRUE(ModeOn(after, "icanon")) << after;
  EXPECT_TRUE(ModeOn(after, "echo")) << after;
  EXPECT_TRUE(ModeOn(after, "isig")) << after;
}

INSTANTIATE_TEST_SUITE_P(Endings, KeyviewEnding,
                         ::testing::Values(Ending{"Sigterm", SIGTERM}, Ending{"Sighup", SIGHUP},
                                           Ending{"EscTwice", 0}),
                         [](const ::testing::TestParamInfo<Ending>& info) {
                           // This becomes part of the test's name, so each Ending needs a
                           // different name made of letters, digits and underscores only.
                           return info.param.name;
                         });

TEST_F(KeyviewTest, TooSmallTerminalSaysWhatItNeedsAndRecovers) {
  StartViewer(80, 24);
  ASSERT_TRUE(
      tmux_.WaitForText("Quorvantel needs a terminal of at least 80 x 25; this one is 80 x 24"))
      << tmux_.Screen();
  // A key typed while the screen cannot be shown is not acted on unseen.
  ASSERT_TRUE(tmux_.SendText("z"));
  ASSERT_TRUE(tmux_.Resize(40, 10));
  // Only the end of the sentence is looked for, because the whole of it is longer than a 40-column
  // line.
  ASSERT_TRUE(tmux_.WaitForText("this one is 40 x 10")) << tmux_.Screen();
  ASSERT_TRUE(tmux_.Resize(80, 25));
  ASSERT_TRUE(tmux_.WaitForText(kReadyText)) << tmux_.Screen();
  EXPECT_EQ(tmux_.Screen().find("needs a terminal"), std::string::npos) << tmux_.Screen();
  // The whole screen is back, the glyph grid's last row included.
  EXPECT_NE(tmux_.Screen().find("F_  \xe2\x89\xa1 \xc2\xb1"), std::string::npos) << tmux_.Screen();
  ASSERT_TRUE(tmux_.SendText("q"));
  // The log's first key being q proves that the z typed under the size message was dropped and not
  // kept for later; otherwise z would be key 1.
  EXPECT_EQ(KeyLogLine(1), Expected('q', false));
}

TEST_F(KeyviewTest, ClosedTerminalEndsTheProgram) {
  StartViewer(80, 25, true);
  // Taken while the pane still exists, because after ClosePane the process can be followed only by
  // its number.
  const pid_t pid = tmux_.ProgramPid();
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(tmux_.ClosePane());
  EXPECT_TRUE(TmuxSession::WaitFor([&] { return TmuxSession::ProcessGone(pid); },
                                   TmuxSession::kDefaultTimeoutMs));
}

}  // namespace
}  // namespace qv::testing
