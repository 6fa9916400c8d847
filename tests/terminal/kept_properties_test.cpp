// E-mail addresses as a new user keeps them: the real program in tmux at
// 80 x 25, two addresses typed into a contact's box (F4), the contact found
// again by one of them, the program quit and started again, the addresses
// there, and exported into khard.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/terminal/program_fixture.h"
#include "tests/terminal/tmux_harness.h"

namespace qv::testing {
namespace {

using KeptPropertiesInTerminal = ProgramTest;

constexpr char kBoxTitle[] = "E-mail, web and more";
constexpr char kFormTitle[] = "An entry: F10 keeps it";

void AddContact(TmuxSession& tmux, const std::string& company, const std::string& first,
                const std::string& last) {
  ASSERT_TRUE(tmux.SendKey("IC"));
  WAIT_FOR(kEditing);
  ASSERT_TRUE(tmux.SendText(company));
  ASSERT_TRUE(tmux.SendKey("Enter"));
  ASSERT_TRUE(tmux.SendText(first));
  ASSERT_TRUE(tmux.SendKeys({"Enter", "Enter"}));
  ASSERT_TRUE(tmux.SendText(last));
  ASSERT_TRUE(tmux.SendKey("F10"));
  ASSERT_TRUE(TmuxSession::WaitFor(
      [&] { return tmux.Screen().find(kEditing) == std::string::npos; }, kWaitMs));
  WAIT_FOR_AREA("Company: " + company);
}

// In the open box: Ins, the form's kind (E-mail, as it offers) and name
// passed over, the type, preferred or not, the address, Enter.
void TypeAddress(TmuxSession& tmux, const std::string& type, bool preferred,
                 const std::string& address) {
  ASSERT_TRUE(tmux.SendKey("IC"));
  WAIT_FOR(kFormTitle);
  ASSERT_TRUE(tmux.SendKeys({"Enter", "Enter"}));
  ASSERT_TRUE(tmux.SendText(type));
  ASSERT_TRUE(tmux.SendKey("Enter"));
  ASSERT_TRUE(tmux.SendText(preferred ? "Y" : "N"));
  ASSERT_TRUE(tmux.SendText(address));
  ASSERT_TRUE(tmux.SendKey("Enter"));
  ASSERT_TRUE(TmuxSession::WaitFor(
      [&] { return tmux.Screen().find(kFormTitle) == std::string::npos; }, kWaitMs));
  WAIT_FOR(address);
}

TEST_F(KeptPropertiesInTerminal, TwoAddressesTypedFoundByOneAndThereAfterARestart) {
  {
    ProgramSession tmux;
    ASSERT_NO_FATAL_FAILURE(StartOnData(tmux));
    ASSERT_NO_FATAL_FAILURE(AddContact(tmux, "Acme Tools", "John", "Smith"));
    WAIT_FOR("F4 E-mail");  // the hint line names the box's key
    ASSERT_TRUE(tmux.SendKey("F4"));
    WAIT_FOR(kBoxTitle);
    WAIT_FOR("UID urn:uuid:");
    ASSERT_NO_FATAL_FAILURE(TypeAddress(tmux, "work", true, "john@acme.example"));
    ASSERT_NO_FATAL_FAILURE(TypeAddress(tmux, "home", false, "JSmith@Home.example"));
    WAIT_FOR("work, preferred");
    ASSERT_TRUE(tmux.SendKey("Escape"));
    WAIT_FOR_AREA("E-mail:  john@acme.example");

    // Another contact is current; the search by an address in other
    // letters finds John Smith.
    ASSERT_NO_FATAL_FAILURE(AddContact(tmux, "Beta Mills", "Ann", "Brown"));
    ASSERT_TRUE(tmux.SendText("f"));
    WAIT_FOR("Search contacts");
    ASSERT_TRUE(tmux.SendText("c"));
    WAIT_FOR("Name of Spouse");
    // Down to the last key offered, then Enter.
    for (int down = 0; down < 13; ++down) ASSERT_TRUE(tmux.SendKey("Down"));
    WAIT_FOR("E-mail   ");
    ASSERT_TRUE(tmux.SendKey("Enter"));
    WAIT_FOR("Search key for E-mail:");
    ASSERT_TRUE(tmux.SendText("jsmith@home"));
    ASSERT_TRUE(tmux.SendKey("Enter"));
    WAIT_FOR_AREA("Company: Acme Tools");
    ASSERT_NO_FATAL_FAILURE(QuitWithAltX(tmux));
  }
  ProgramSession tmux;
  ASSERT_NO_FATAL_FAILURE(StartOnData(tmux));
  WAIT_FOR_AREA("Company: Acme Tools");
  WAIT_FOR_AREA("E-mail:  john@acme.example");
  ASSERT_TRUE(tmux.SendKey("F4"));
  WAIT_FOR(kBoxTitle);
  WAIT_FOR("john@acme.example");
  WAIT_FOR("JSmith@Home.example");
  ASSERT_TRUE(tmux.SendKey("Escape"));
  ASSERT_NO_FATAL_FAILURE(QuitWithAltX(tmux));

  // Exported, the addresses are khard's to show, each with its type.
  const std::string book = root_ + "/book";
  std::filesystem::create_directories(book);
  const CommandResult exported = RunShell(kBuild + "/qvio --data " + Quoted(data_) +
                                          " export vcard -o " + Quoted(root_ + "/all.vcf"));
  ASSERT_EQ(exported.status, 0) << exported.output;
  std::ifstream all(root_ + "/all.vcf", std::ios::binary);
  int cards = 0;
  std::ofstream card;
  for (std::string line; std::getline(all, line);) {  // khard keeps a card a file
    if (line.rfind("BEGIN:VCARD", 0) == 0)
      card = std::ofstream(book + "/" + std::to_string(++cards) + ".vcf", std::ios::binary);
    card << line << "\n";
  }
  card.close();
  ASSERT_EQ(cards, 2);
  if (RunShell("command -v khard").status != 0) GTEST_SKIP() << "khard is not installed";
  std::ofstream(root_ + "/khard.conf") << "[addressbooks]\n[[book]]\npath = " << book
                                       << "\n[general]\neditor = true\nmerge_editor = true\n";
  const CommandResult emails =
      RunShell("khard -c " + Quoted(root_ + "/khard.conf") + " email --parsable");
  ASSERT_EQ(emails.status, 0) << emails.output;
  EXPECT_NE(emails.output.find("john@acme.example\tJohn Smith\twork, pref"), std::string::npos)
      << emails.output;
  EXPECT_NE(emails.output.find("JSmith@Home.example\tJohn Smith\thome"), std::string::npos)
      << emails.output;
}

}  // namespace
}  // namespace qv::testing
