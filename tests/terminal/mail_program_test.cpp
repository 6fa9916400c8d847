// A real neomutt in tmux, set up as the README says, asks the address book
// while the program has it open in another terminal: its query menu lists
// the addresses `qvio query` finds, and the alias file from `qvio export
// aliases` completes an address in the To: field.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/terminal/program_fixture.h"
#include "tests/terminal/tmux_harness.h"

namespace qv::testing {
namespace {

class MailProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not available";
    if (RunShell("command -v neomutt").status != 0) GTEST_SKIP() << "neomutt is not installed";
    char name[] = "/tmp/qvmail.XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    root_ = name;
    data_ = root_ + "/data";
    const CommandResult made =
        RunShell(Quoted(kBuild + "/qvgen") + " --emails " + Quoted(data_) + " 300");
    ASSERT_EQ(made.status, 0) << made.output;
    qvio_ = Quoted(kBuild + "/qvio") + " --data " + Quoted(data_);
    // The program holds the data while the mail program asks it.
    SessionOptions options;
    options.environment = {"XDG_CONFIG_HOME=" + root_ + "/config"};
    ASSERT_TRUE(program_.Start({kProgram, data_}, options));
    ASSERT_TRUE(program_.WaitForText(kBarText)) << program_.Screen();
  }
  void TearDown() override {
    std::error_code ignored;
    if (!root_.empty()) std::filesystem::remove_all(root_, ignored);
  }

  // neomutt on an empty mailbox with nothing configured but `lines`; never
  // sends (sendmail is true(1)).
  bool StartNeomutt(const std::string& lines) {
    std::ofstream(root_ + "/mbox").flush();
    std::ofstream rc(root_ + "/muttrc");
    rc << "set folder=" << root_ << "\nset spoolfile=" << root_ << "/mbox\n"
       << "set sendmail=/bin/true\nset editor=/bin/true\n"
       << lines;
    rc.close();
    SessionOptions options;
    options.environment = {"HOME=" + root_};
    return mail_.Start({"neomutt", "-n", "-F", root_ + "/muttrc"}, options) &&
           mail_.WaitForText("NeoMutt: =mbox");
  }

  void QuitNeomutt() {
    mail_.SendKey("q");  // $quit is yes: no question
    EXPECT_TRUE(mail_.WaitForExit().has_value()) << mail_.Screen();
  }

  std::string root_, data_, qvio_;
  TmuxSession program_, mail_;
};

TEST_F(MailProgram, TheQueryMenuListsTheAddressesQvioFinds) {
  // What the query answers on its own: the addresses to look for.
  const CommandResult answer = RunShell(qvio_ + " query anna 2>/dev/null");
  ASSERT_EQ(answer.status, 0) << answer.output;
  std::vector<std::string> addresses;
  std::istringstream lines(answer.output);
  std::string line;
  std::getline(lines, line);  // the first line is for the mail program to show
  while (std::getline(lines, line)) addresses.push_back(line.substr(0, line.find('\t')));
  ASSERT_GE(addresses.size(), 2u);
  ASSERT_TRUE(StartNeomutt("set query_command=\"" + kBuild + "/qvio --data " + data_ +
                           " query '%s'\"\n" + "set query_format=\"%4c %t %-45.45a %n\"\n"));
  ASSERT_TRUE(mail_.SendKey("Q"));  // <query> in the index
  ASSERT_TRUE(mail_.WaitForText("Query:")) << mail_.Screen();
  ASSERT_TRUE(mail_.SendText("anna"));
  ASSERT_TRUE(mail_.SendKey("Enter"));
  ASSERT_TRUE(mail_.WaitForText("New Query")) << mail_.Screen();
  const std::string screen = mail_.Screen();
  // As many as the menu's rows show, in the menu's own order.
  for (std::size_t i = 0; i < std::min<std::size_t>(addresses.size(), 15); ++i)
    EXPECT_NE(screen.find("<" + addresses[i] + ">"), std::string::npos) << addresses[i] << "\n"
                                                                        << screen;
  // A text that finds nothing: the query's one line, and no menu.
  ASSERT_TRUE(mail_.SendKey("Q"));
  ASSERT_TRUE(mail_.WaitForText("Query:")) << mail_.Screen();
  ASSERT_TRUE(mail_.SendKey("C-u"));
  ASSERT_TRUE(mail_.SendText("zzzz"));
  ASSERT_TRUE(mail_.SendKey("Enter"));
  ASSERT_TRUE(mail_.WaitForText("no e-mail address of the 300 contacts matches")) << mail_.Screen();
  ASSERT_TRUE(mail_.SendKey("q"));
  QuitNeomutt();
}

TEST_F(MailProgram, TheAliasFileCompletesAnAddressInTheToField) {
  const std::string aliases = root_ + "/aliases";
  const CommandResult exported = RunShell(qvio_ + " export aliases -o " + Quoted(aliases));
  ASSERT_EQ(exported.status, 0) << exported.output;
  // A contact's second address: its alias is made unique with "-2".
  std::ifstream in(aliases);
  std::string line, name;
  while (std::getline(in, line)) {
    if (line.rfind("alias ", 0) != 0) continue;
    name = line.substr(6, line.find(' ', 6) - 6);
    if (name.size() > 2 && name.compare(name.size() - 2, 2, "-2") == 0) break;
  }
  ASSERT_EQ(name.substr(name.size() - 2), "-2") << "no contact with two addresses";
  const std::string address = line.substr(line.find('<'), line.find('>') - line.find('<') + 1);
  ASSERT_TRUE(StartNeomutt("source " + aliases + "\n"));
  ASSERT_TRUE(mail_.SendKey("m"));
  ASSERT_TRUE(mail_.WaitForText("To:")) << mail_.Screen();
  ASSERT_TRUE(mail_.SendText(name));
  ASSERT_TRUE(mail_.SendKey("Tab"));  // the alias menu, the alias in it
  ASSERT_TRUE(mail_.WaitForText(name + " ")) << mail_.Screen();
  ASSERT_TRUE(mail_.SendKey("Enter"));
  ASSERT_TRUE(mail_.WaitForText(address)) << mail_.Screen();
  EXPECT_NE(mail_.Screen().find("To: "), std::string::npos) << mail_.Screen();
  ASSERT_TRUE(mail_.SendKey("C-g"));  // no message after all
  ASSERT_TRUE(mail_.WaitForText("NeoMutt: =mbox")) << mail_.Screen();
  QuitNeomutt();
}

}  // namespace
}  // namespace qv::testing
