// Browsing a full address book as a new user would: 10,000 generated
// contacts, stepping, the list screens, a search by last name narrowed in
// the list of records, and a second start on the same first contact.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "tests/terminal/program_fixture.h"

namespace qv::testing {
namespace {

struct Entry {
  int record;
  std::string key;
};

// The entries of an index in key order, as the database tool lists them.
std::vector<Entry> ListIndex(const std::string& path, int keyLength, bool duplicates) {
  const CommandResult listed =
      RunShell(kDatabaseTool + " list-index " + Quoted(path) + " " + std::to_string(keyLength) +
               (duplicates ? " dup" : " nodup"));
  std::vector<Entry> entries;
  std::istringstream lines(listed.output);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    entries.push_back({std::stoi(line.substr(0, tab)), line.substr(tab + 1)});
  }
  return entries;
}

std::string Trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

class BrowsingWalk : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    if (IsSkipped()) return;
    const CommandResult made = RunShell(kBuild + "/qvgen " + Quoted(data_) + " 10000 7");
    ASSERT_EQ(made.status, 0) << made.output;
    // The walk is about browsing: the generated items are not reminded
    // (reminding begins long after the test clock).
    std::ofstream(data_ + "/QVREMIND.ACK") << "QVREMIND 1\nsince 99999999999\n";
    byCompany_ = ListIndex(data_ + "/LS1.K1", 40, true);
    byName_ = ListIndex(data_ + "/LS1.K3", 26, true);
    // The files are the program's while it runs: read the indexes now.
    for (const Entry& e : ListIndex(data_ + "/LS1.K2", 10, false))
      recordOfContact_[std::stoi(e.key)] = e.record;
    ASSERT_EQ(byCompany_.size(), 10000u);
  }
  // The line "Company: ..." of screen 1 for the contact of a key 1 entry.
  static std::string CompanyLine(const Entry& e) {
    return "Company: " + Trimmed(e.key.substr(0, 30));
  }
  std::vector<Entry> byCompany_, byName_;
  std::map<int, int> recordOfContact_;
};

TEST_F(BrowsingWalk, TenThousandContactsFromTheFirstToASearchAndBack) {
  ProgramSession tmux;
  StartOnData(tmux);
  // Opens on the first contact of the company order.
  ASSERT_TRUE(tmux.WaitForText(CompanyLine(byCompany_[0]))) << tmux.Screen();
  ASSERT_TRUE(tmux.SendKey("Down"));
  ASSERT_TRUE(tmux.WaitForText(CompanyLine(byCompany_[1]))) << tmux.Screen();
  ASSERT_TRUE(tmux.SendKey("Down"));
  ASSERT_TRUE(tmux.WaitForText(CompanyLine(byCompany_[2]))) << tmux.Screen();
  ASSERT_TRUE(tmux.SendKey("Up"));
  ASSERT_TRUE(tmux.WaitForText(CompanyLine(byCompany_[1]))) << tmux.Screen();

  // Contact 7 has 20 scheduled items (qvgen gives every 50th from number 7
  // twenty); below its name in the list it stands `downs` rows after the
  // first of that name.  (Record numbers are not contact numbers: memo
  // chains share the file.)
  std::string lastName;
  int downs = 0;
  for (std::size_t i = 0; i < byName_.size(); ++i) {
    if (byName_[i].record != recordOfContact_[7]) continue;
    lastName = Trimmed(byName_[i].key);
    while (i > 0 && Trimmed(byName_[i - 1].key) == lastName) --i, ++downs;
    break;
  }
  ASSERT_FALSE(lastName.empty());

  // Find, search this screen, by last name: two letters open the list,
  // typing the whole name there narrows it to the first of that name.
  ASSERT_TRUE(tmux.SendText("f"));
  ASSERT_TRUE(tmux.WaitForText("Search this screen")) << tmux.Screen();
  ASSERT_TRUE(tmux.SendKey("Enter"));
  ASSERT_TRUE(tmux.WaitForText("Name of Spouse")) << tmux.Screen();
  ASSERT_TRUE(tmux.SendKeys({"Down", "Enter"}));
  ASSERT_TRUE(tmux.WaitForText("Search key for Last Name:")) << tmux.Screen();
  ASSERT_TRUE(tmux.SendText(lastName.substr(0, 2)));
  ASSERT_TRUE(tmux.SendKey("Enter"));
  ASSERT_TRUE(tmux.WaitForText("List of Records")) << tmux.Screen();
  ASSERT_TRUE(tmux.WaitForText("Last, First Name")) << tmux.Screen();
  // The list discards what is typed in its first moments (keys typed
  // ahead of it): type again until the text stands on the bottom frame.
  bool typed = false;
  for (int attempt = 0; attempt < 5 && !typed; ++attempt) {
    ASSERT_TRUE(tmux.SendText(lastName));
    typed = tmux.WaitForText("└" + lastName + "─", 2000);
    if (!typed) {
      for (std::size_t i = 0; i < lastName.size() + 2; ++i) ASSERT_TRUE(tmux.SendKey("BSpace"));
    }
  }
  ASSERT_TRUE(typed) << tmux.Screen();
  ASSERT_TRUE(tmux.WaitFor(
      [&] {
        const std::vector<std::string> lines = tmux.Lines();
        return lines.size() > 12 && lines[12].find("│ " + lastName + ",") == 0;
      },
      TmuxSession::kDefaultTimeoutMs))
      << tmux.Screen();
  for (int i = 0; i < downs; ++i) ASSERT_TRUE(tmux.SendKey("Down"));
  ASSERT_TRUE(tmux.SendKey("Enter"));
  ASSERT_TRUE(
      tmux.WaitFor([&] { return tmux.Screen().find("List of Records") == std::string::npos; },
                   TmuxSession::kDefaultTimeoutMs));
  ASSERT_TRUE(tmux.WaitForText(kScreenOneTitle)) << tmux.Screen();
  ASSERT_TRUE(tmux.WaitForText(lastName)) << tmux.Screen();

  // Screen 3 shows the contact's items; Down past row 14 scrolls the rows.
  // The Find pull-down is still open: Esc closes it (and the next key
  // waits for that, or Esc and the letter would read as an Alt key).
  ASSERT_TRUE(tmux.SendKey("Escape"));
  ASSERT_TRUE(
      tmux.WaitFor([&] { return tmux.Screen().find("Search this screen") == std::string::npos; },
                   TmuxSession::kDefaultTimeoutMs));
  ASSERT_TRUE(tmux.SendText("s"));
  ASSERT_TRUE(tmux.WaitForText("3 Schedule")) << tmux.Screen();
  ASSERT_TRUE(tmux.SendText("3"));
  ASSERT_TRUE(tmux.WaitForText("─ 3 Scheduled calls")) << tmux.Screen();
  ASSERT_TRUE(tmux.WaitForText(lastName.substr(0, 6))) << "the header names the contact\n"
                                                       << tmux.Screen();
  // Back on the bar, where the arrows move through the rows.
  ASSERT_TRUE(tmux.SendKey("Escape"));
  ASSERT_TRUE(tmux.WaitFor([&] { return tmux.Screen().find("7 History") == std::string::npos; },
                           TmuxSession::kDefaultTimeoutMs));
  const std::string firstRow = tmux.Lines()[6];
  const std::string lastRow = tmux.Lines()[19];
  EXPECT_NE(firstRow.find("/20"), std::string::npos) << firstRow;
  EXPECT_NE(lastRow.find("/20"), std::string::npos) << "fourteen rows filled\n" << tmux.Screen();
  for (int i = 0; i < 16; ++i) ASSERT_TRUE(tmux.SendKey("Down"));
  ASSERT_TRUE(
      tmux.WaitFor([&] { return tmux.Lines()[6] != firstRow; }, TmuxSession::kDefaultTimeoutMs))
      << "the rows moved\n"
      << tmux.Screen();
  ASSERT_TRUE(tmux.SendText("s"));
  ASSERT_TRUE(tmux.WaitForText("1 Contact        ")) << tmux.Screen();
  ASSERT_TRUE(tmux.SendText("1"));
  ASSERT_TRUE(tmux.WaitForText(kScreenOneTitle)) << tmux.Screen();
  ASSERT_TRUE(tmux.SendKey("Escape"));
  QuitWithAltX(tmux);

  // Everything is as it was: the files are sound and the next start opens
  // on the same first contact.
  for (const StoredFile& file : DataDirectoryFiles()) {
    const std::string command = kDatabaseTool + (file.index ? " check-index " : " check ") +
                                Quoted(data_ + "/" + file.name) + " " +
                                std::to_string(file.length) +
                                (file.index ? (file.duplicates ? " dup" : " nodup") : "");
    const CommandResult checked = RunShell(command);
    EXPECT_EQ(checked.status, 0) << file.name << ": " << checked.output;
  }
  ProgramSession again;
  StartOnData(again);
  ASSERT_TRUE(again.WaitForText(CompanyLine(byCompany_[0]))) << again.Screen();
  QuitWithAltX(again);
}

}  // namespace
}  // namespace qv::testing
