// The notes in a real terminal, as a new user meets them: F3 on screens 1,
// 5 and 6 opens the contact's notes, a long paragraph wraps at the line's
// end, Esc throws a change away, F10 keeps it, and the notes are there
// after the program is started again.
#include <set>

#include "tests/terminal/program_fixture.h"

namespace qv::testing {
namespace {

const std::string kGenerator = kBuild + "/qvgen";
constexpr char kBar[] = "░";
constexpr char kThumb[] = "█";
constexpr char kParagraph[] =
    "Met Anna at the trade fair in Leipzig; she wants a quote for forty units before the end of "
    "May.";

// Column c (1-based) of a captured line, one glyph.
std::string Glyph(const std::string& line, int column) {
  int at = 1;
  for (std::size_t i = 0; i < line.size();) {
    const unsigned char lead = static_cast<unsigned char>(line[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (at == column) return line.substr(i, length);
    i += length;
    ++at;
  }
  return " ";
}

// Columns 3..78 of a line (the notes' width), trailing blanks dropped.
std::string NotesText(const std::string& line) {
  std::string text;
  for (int column = 3; column <= 78; ++column) text += Glyph(line, column);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

class NotesInTheProgram : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    if (IsSkipped()) return;
    if (!std::filesystem::exists(kGenerator)) GTEST_SKIP() << kGenerator << " is not built";
    const CommandResult made = RunShell(kGenerator + " " + Quoted(data_) + " 60 7");
    ASSERT_EQ(made.status, 0) << made.output;
  }

  // REF and KEY of every entry of an index, in key order.
  std::vector<std::pair<long, std::string>> Entries(const std::string& index, int keyLength,
                                                    bool duplicates) {
    const CommandResult listed =
        RunShell(kDatabaseTool + " list-index " + Quoted(data_ + "/" + index) + " " +
                 std::to_string(keyLength) + (duplicates ? " dup" : " nodup"));
    EXPECT_EQ(listed.status, 0) << listed.output;
    std::vector<std::pair<long, std::string>> entries;
    std::istringstream lines(listed.output);
    for (std::string line; std::getline(lines, line);) {
      const std::size_t tab = line.find('\t');
      if (tab != std::string::npos)
        entries.emplace_back(std::stol(line.substr(0, tab)), line.substr(tab + 1));
    }
    return entries;
  }

  // How many steps down from the first contact (in company order) the
  // first contact with a record on screen `file` (5 or 6) stands.
  int StepsToContactWithNotes(int file) {
    std::map<long, std::string> numberOf;
    for (const auto& [reference, key] : Entries("LS1.K2", 10, false)) numberOf[reference] = key;
    std::set<std::string> withNotes;
    for (const auto& [reference, key] : Entries("LS" + std::to_string(file) + ".K1", 10, false))
      withNotes.insert(key);
    const auto contacts = Entries("LS1.K1", 40, true);
    for (std::size_t i = 0; i < contacts.size(); ++i)
      if (withNotes.count(numberOf[contacts[i].first])) return static_cast<int>(i);
    ADD_FAILURE() << "no contact has a record on screen " << file;
    return 0;
  }

  static void Step(TmuxSession& tmux, const std::string& key, int times) {
    for (int i = 0; i < times; ++i) ASSERT_TRUE(tmux.SendKey(key));
  }

  // The Screens pull-down, screen k by its hot key, and the pull-down
  // closed again so that the bar is the current menu.
  static void GoToScreen(TmuxSession& tmux, int k, const std::string& title) {
    ASSERT_TRUE(tmux.SendText("s"));
    ASSERT_TRUE(tmux.WaitForText("│ 7 History        │")) << tmux.Screen();
    ASSERT_TRUE(tmux.SendText(std::to_string(k)));
    ASSERT_TRUE(tmux.WaitForText(title)) << tmux.Screen();
    ASSERT_TRUE(tmux.SendKey("Escape"));
    ASSERT_TRUE(TmuxSession::WaitFor(
        [&] { return tmux.Screen().find("│ 7 History        │") == std::string::npos; }, kWaitMs))
        << tmux.Screen();
  }

  // The scroll bar right of the notes, from row `top`, is on screen (or
  // gone).
  static bool BarShown(TmuxSession& tmux, int top) {
    const std::vector<std::string> lines = tmux.Lines();
    if (lines.size() < 25) return false;
    const std::string cell = Glyph(lines[static_cast<std::size_t>(top - 1)], 79);
    return cell == kBar || cell == kThumb;
  }
  static void WaitForBar(TmuxSession& tmux, int top, bool shown) {
    ASSERT_TRUE(TmuxSession::WaitFor([&] { return BarShown(tmux, top) == shown; }, kWaitMs))
        << (shown ? "no notes editor:\n" : "notes editor still open:\n") << tmux.Screen();
  }
  static std::string NotesRow(TmuxSession& tmux, int row) {
    return NotesText(tmux.Lines()[static_cast<std::size_t>(row - 1)]);
  }

  // Whatever the generated contact holds there, the first two lines are
  // blanked (F5 on each) and the cursor is back at the start.
  static void BlankFirstLines(TmuxSession& tmux, int top) {
    ASSERT_TRUE(tmux.SendKeys({"F5", "Down", "F5", "Up"}));
    ASSERT_TRUE(TmuxSession::WaitFor(
        [&] { return NotesRow(tmux, top).empty() && NotesRow(tmux, top + 1).empty(); }, kWaitMs))
        << tmux.Screen();
  }

  // F3, the first lines blanked, the text typed, then the ending key; the
  // editor is gone afterwards.
  static void EditNotes(TmuxSession& tmux, int top, const std::string& text,
                        const std::string& ending) {
    ASSERT_TRUE(tmux.SendKey("F3"));
    ASSERT_NO_FATAL_FAILURE(WaitForBar(tmux, top, true));
    ASSERT_NO_FATAL_FAILURE(BlankFirstLines(tmux, top));
    ASSERT_TRUE(tmux.SendText(text));
    const std::string start = text.substr(0, 10);
    ASSERT_TRUE(
        TmuxSession::WaitFor([&] { return NotesRow(tmux, top).rfind(start, 0) == 0; }, kWaitMs))
        << tmux.Screen();
    ASSERT_TRUE(tmux.SendKey(ending));
    ASSERT_NO_FATAL_FAILURE(WaitForBar(tmux, top, false));
  }

  // F3 shows what is stored; Esc leaves it.
  static std::string StoredNotes(TmuxSession& tmux, int top) {
    EXPECT_TRUE(tmux.SendKey("F3"));
    WaitForBar(tmux, top, true);
    const std::string first = NotesRow(tmux, top);
    EXPECT_TRUE(tmux.SendKey("Escape"));
    WaitForBar(tmux, top, false);
    return first;
  }

  void ExpectNotesFileSound(const std::string& name, int length) {
    const CommandResult checked = RunShell(kDatabaseTool + " check " + Quoted(data_ + "/" + name) +
                                           " " + std::to_string(length));
    EXPECT_EQ(checked.status, 0) << checked.output;
    EXPECT_NE(checked.output.find("memo chains sound"), std::string::npos) << checked.output;
  }
};

TEST_F(NotesInTheProgram, ScreenOneWrapsThrowsAwayKeepsAndRemembers) {
  ProgramSession tmux;
  ASSERT_NO_FATAL_FAILURE(StartOnData(tmux));
  const std::string before13 = NotesRow(tmux, 13), before14 = NotesRow(tmux, 14);
  // A paragraph longer than a line wraps between words.
  ASSERT_TRUE(tmux.SendKey("F3"));
  ASSERT_NO_FATAL_FAILURE(WaitForBar(tmux, 13, true));
  EXPECT_EQ(Glyph(tmux.Lines()[12], 79), kThumb);
  ASSERT_NO_FATAL_FAILURE(BlankFirstLines(tmux, 13));
  ASSERT_TRUE(tmux.SendText(kParagraph));
  ASSERT_TRUE(TmuxSession::WaitFor(
      [&] { return NotesRow(tmux, 14).find("May.") != std::string::npos; }, kWaitMs))
      << tmux.Screen();
  const std::string first = NotesRow(tmux, 13), second = NotesRow(tmux, 14);
  EXPECT_EQ(first + " " + second, kParagraph);
  EXPECT_NE(first.back(), ' ');
  // Esc throws it away: the notes are as they were.
  ASSERT_TRUE(tmux.SendKey("Escape"));
  ASSERT_NO_FATAL_FAILURE(WaitForBar(tmux, 13, false));
  EXPECT_EQ(NotesRow(tmux, 13), before13);
  EXPECT_EQ(NotesRow(tmux, 14), before14);
  // F3 again and F10 keeps it.
  ASSERT_NO_FATAL_FAILURE(EditNotes(tmux, 13, "Call back on Monday", "F10"));
  EXPECT_EQ(NotesRow(tmux, 13), "Call back on Monday");
  ASSERT_NO_FATAL_FAILURE(QuitWithAltX(tmux));
  ExpectNotesFileSound("LS1.DAT", RecordLengthOf(FileId::Contacts));

  // Started again, the contact shows its notes; the next contact shows its
  // own (none), and coming back shows them again.
  ProgramSession again;
  ASSERT_NO_FATAL_FAILURE(StartOnData(again));
  ASSERT_TRUE(
      TmuxSession::WaitFor([&] { return NotesRow(again, 13) == "Call back on Monday"; }, kWaitMs))
      << again.Screen();
  auto contactRows = [&] {
    const std::vector<std::string> lines = again.Lines();
    return lines.size() < 4 ? std::string() : lines[2] + lines[3];
  };
  const std::string startContact = contactRows();
  ASSERT_TRUE(again.SendKey("Down"));
  ASSERT_TRUE(TmuxSession::WaitFor([&] { return contactRows() != startContact; }, kWaitMs))
      << again.Screen();
  EXPECT_TRUE(
      TmuxSession::WaitFor([&] { return NotesRow(again, 13) != "Call back on Monday"; }, kWaitMs))
      << again.Screen();
  ASSERT_TRUE(again.SendKey("Up"));
  ASSERT_TRUE(
      TmuxSession::WaitFor([&] { return NotesRow(again, 13) == "Call back on Monday"; }, kWaitMs))
      << again.Screen();
  EXPECT_EQ(StoredNotes(again, 13), "Call back on Monday");
  ASSERT_NO_FATAL_FAILURE(QuitWithAltX(again));
}

TEST_F(NotesInTheProgram, ScreensFiveAndSixKeepTheirOwnNotes) {
  const int toFive = StepsToContactWithNotes(5);
  const int toSix = StepsToContactWithNotes(6);
  ProgramSession tmux;
  ASSERT_NO_FATAL_FAILURE(StartOnData(tmux));
  ASSERT_NO_FATAL_FAILURE(Step(tmux, "Down", toFive));
  ASSERT_NO_FATAL_FAILURE(GoToScreen(tmux, 5, "├─ 5 Notes I "));
  const std::string before = NotesRow(tmux, 7);
  ASSERT_NO_FATAL_FAILURE(EditNotes(tmux, 7, "Thrown away", "Escape"));
  EXPECT_EQ(NotesRow(tmux, 7), before);
  ASSERT_NO_FATAL_FAILURE(EditNotes(tmux, 7, kParagraph, "F10"));
  const std::string fiveFirst = NotesRow(tmux, 7);
  EXPECT_EQ(fiveFirst + " " + NotesRow(tmux, 8), kParagraph);
  ASSERT_NO_FATAL_FAILURE(Step(tmux, toSix > toFive ? "Down" : "Up", std::abs(toSix - toFive)));
  ASSERT_NO_FATAL_FAILURE(GoToScreen(tmux, 6, "├─ 6 Notes II "));
  ASSERT_NO_FATAL_FAILURE(EditNotes(tmux, 7, "Second page of notes", "F10"));
  ASSERT_NO_FATAL_FAILURE(QuitWithAltX(tmux));
  ExpectNotesFileSound("LS5.DAT", RecordLengthOf(FileId::Notes5));
  ExpectNotesFileSound("LS6.DAT", RecordLengthOf(FileId::Notes6));

  ProgramSession again;
  ASSERT_NO_FATAL_FAILURE(StartOnData(again));
  ASSERT_NO_FATAL_FAILURE(Step(again, "Down", toFive));
  ASSERT_NO_FATAL_FAILURE(GoToScreen(again, 5, "├─ 5 Notes I "));
  EXPECT_TRUE(TmuxSession::WaitFor([&] { return NotesRow(again, 7) == fiveFirst; }, kWaitMs))
      << again.Screen();
  EXPECT_EQ(StoredNotes(again, 7), fiveFirst);
  ASSERT_NO_FATAL_FAILURE(Step(again, toSix > toFive ? "Down" : "Up", std::abs(toSix - toFive)));
  ASSERT_NO_FATAL_FAILURE(GoToScreen(again, 6, "├─ 6 Notes II "));
  EXPECT_TRUE(
      TmuxSession::WaitFor([&] { return NotesRow(again, 7) == "Second page of notes"; }, kWaitMs))
      << again.Screen();
  EXPECT_EQ(StoredNotes(again, 7), "Second page of notes");
  ASSERT_NO_FATAL_FAILURE(QuitWithAltX(again));
}

}  // namespace
}  // namespace qv::testing
