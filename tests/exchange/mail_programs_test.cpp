// qvio for mail programs: `qvio query` as mutt's and neomutt's
// query_command runs it, and `qvio export aliases` as a real neomutt reads
// the file, on a small address book with the cases that matter: letter
// case and accents, names kept in their original script, nicknames,
// companies, several addresses with a preferred one, addresses no mail
// program can take, contacts without any, and names full of the characters
// an alias file would otherwise act on.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "exchange/contact.h"
#include "exchange/contact_import.h"
#include "exchange/data_directory.h"
#include "records/kept_properties.h"
#include "run_tool.h"

namespace qv {
namespace {

using testing::BuiltProgram;
using testing::Quoted;

struct Person {
  const char* first;
  const char* middle;
  const char* last;
  const char* company;
  const char* aka;
  std::vector<Contact::Kept> kept;  // e-mail addresses and a card's originals
};

Contact::Kept Email(const std::string& address, const std::string& type = "work",
                    bool pref = false) {
  KeptProperty property{"", "EMAIL", {{"TYPE", {type}}}, address};
  if (pref) property.parameters.push_back({"PREF", {"1"}});
  return {property, {}, ""};
}

// A card's property that filled these fields, kept beside them.
Contact::Kept Original(const char* name, const std::string& value,
                       std::vector<std::string> fields) {
  return {{"", name, {}, value}, std::move(fields), ""};
}

// Contact numbers 1, 2, ... in this order.
const std::vector<Person>& People() {
  static const std::vector<Person> people = {
      {"John",
       "Q",
       "Smith",
       "Acme Widgets",
       "Bud",
       {Email("john.smith@acme.example"), Email("jsmith@home.example", "home", true)}},
      {"Jane", "", "Smith", "Smith & Sons", "", {Email("jane@smithsons.example")}},
      {"Zo\u00eb", "", "\u00d6lund", "Caf\u00e9 Noir", "", {Email("zoe@cafe.example")}},
      {"Soren",
       "",
       "Kierkegaard",
       "",
       "",
       {Email("soren@philosophy.example"),
        Original("N", "Kierkegaard;S\u00f8ren;;;",
                 {"LAST_NAME", "FIRST_NAME", "MIDDLE_INITIAL", "SALUTATION"}),
        Original("FN", "S\u00f8ren Kierkegaard", {"NAME"})}},
      {"Mary", "", "Nomail", "Quiet Ltd", "", {}},
      {"Eve",
       "",
       "Comma",
       "",
       "",
       {Email("eve@x.example, mallory@y.example"), Email("eve@good.example")}},
      {"", "", "", "Globex", "", {Email("info@globex.example")}},
      // Every character an alias file's reader acts on, in a name.
      {"Pat", "", "O'Br\"`touch ran`$HOME;#\\", "", "", {Email("pat@odd.example")}},
  };
  return people;
}

class MailPrograms : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    directory_ = new testing::ScratchDirectory();
    std::string reason;
    ASSERT_TRUE(OpenDataDirectory(directory_->Path(), DataAccess::Write, reason)) << reason;
    std::vector<Contact> contacts;
    for (const Person& person : People()) {
      Contact contact;
      contact.firstName = person.first;
      contact.middleInitial = person.middle;
      contact.lastName = person.last;
      contact.company = person.company;
      contact.aka = person.aka;
      contact.kept = person.kept;  // the import keeps them as it keeps a card's
      contacts.push_back(contact);
    }
    ImportResult result;
    AddImportedContacts(contacts, result);
    CloseDataDirectory();
  }
  static void TearDownTestSuite() { delete directory_; }

  // qvio's standard output alone, and its exit code.
  static std::string Qvio(const std::string& arguments, int& exitCode) {
    const std::string command = BuiltProgram("qvio") + " --data " + Quoted(directory_->Path()) +
                                " " + arguments + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    std::string output;
    char buffer[4096];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
    const int status = pclose(pipe);
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return output;
  }

  static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  static testing::ScratchDirectory* directory_;
};

testing::ScratchDirectory* MailPrograms::directory_ = nullptr;

TEST_F(MailPrograms, QueryFindsByNameCompanyNicknameAndAddressWhateverTheCaseAndAccents) {
  struct Case {
    const char* text;
    std::vector<std::string> addresses;  // in the order printed
  };
  const std::vector<Case> cases = {
      {"smith", {"jane@smithsons.example", "jsmith@home.example", "john.smith@acme.example"}},
      {"SMITH", {"jane@smithsons.example", "jsmith@home.example", "john.smith@acme.example"}},
      {"sons", {"jane@smithsons.example"}},                                  // the company
      {"bud", {"jsmith@home.example", "john.smith@acme.example"}},           // the nickname
      {"john smith", {"jsmith@home.example", "john.smith@acme.example"}},    // first and last
      {"home.example", {"jsmith@home.example", "john.smith@acme.example"}},  // an address
      {"\u00f6lund", {"zoe@cafe.example"}},
      {"OLUND", {"zoe@cafe.example"}},
      {"zo\u00eb \u00f6", {"zoe@cafe.example"}},
      {"caf\u00c9", {"zoe@cafe.example"}},
      {"s\u00f8ren", {"soren@philosophy.example"}},
      {"globex", {"info@globex.example"}},  // a company alone
      {"comma", {"eve@good.example"}},      // the other one left out
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.text);
    int exitCode = -1;
    const std::vector<std::string> lines = Lines(Qvio("query " + Quoted(each.text), exitCode));
    EXPECT_EQ(exitCode, 0);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].rfind("qvio: ", 0), 0u) << lines[0];
    std::vector<std::string> addresses;
    for (std::size_t i = 1; i < lines.size(); ++i)
      addresses.push_back(lines[i].substr(0, lines[i].find('\t')));
    EXPECT_EQ(addresses, each.addresses);
  }
}

TEST_F(MailPrograms, QueryLinesCarryTheNameInItsOwnScriptAndTheCompany) {
  int exitCode = -1;
  std::vector<std::string> lines = Lines(Qvio("query kierkegaard", exitCode));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], "soren@philosophy.example\tS\u00f8ren Kierkegaard\t");
  lines = Lines(Qvio("query noir", exitCode));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], "zoe@cafe.example\tZo\u00eb \u00d6lund\tCaf\u00e9 Noir");
  // neomutt quotes what it puts in for %s: `qvio query '%s'` then meets a
  // text with blanks as several words.
  lines = Lines(Qvio("query john smith", exitCode));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], "jsmith@home.example\tJohn Q. Smith\tAcme Widgets");
}

TEST_F(MailPrograms, QueryWithoutAnAddressFoundIsOneLineAndExitOne) {
  for (const char* text : {"nomail", "zzz"}) {  // a contact without address; nobody
    int exitCode = -1;
    const std::vector<std::string> lines = Lines(Qvio(std::string("query ") + text, exitCode));
    EXPECT_EQ(exitCode, 1) << text;
    ASSERT_EQ(lines.size(), 1u) << text;
    EXPECT_NE(lines[0].find("no e-mail address"), std::string::npos) << lines[0];
  }
  // Nothing to read: the reason as that one line.
  const testing::RunResult missing =
      testing::RunCommand(BuiltProgram("qvio") + " --data /nonexistent query x");
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_EQ(Lines(missing.output).size(), 1u) << missing.output;
}

TEST_F(MailPrograms, AliasFileHasOneValidUniqueAliasPerAddressAsNeomuttReadsIt) {
  int exitCode = -1;
  const std::string file = (*directory_) / "aliases";
  Qvio("export aliases -o " + Quoted(file), exitCode);
  EXPECT_EQ(exitCode, 3) << "the unusable address is named";
  std::map<std::string, std::string> aliases;  // name -> the rest of the line
  for (const std::string& line : Lines(testing::ReadWholeFile(file))) {
    if (line.rfind("#", 0) == 0) continue;
    ASSERT_EQ(line.rfind("alias ", 0), 0u) << line;
    const std::string name = line.substr(6, line.find(' ', 6) - 6);
    EXPECT_EQ(name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-"), std::string::npos)
        << name;
    EXPECT_TRUE(aliases.emplace(name, line).second) << name << " twice";
  }
  const std::set<std::string> expected = {"bud",
                                          "bud-2",
                                          "jane-smith",
                                          "zoe-olund",
                                          "soren-kierkegaard",
                                          "eve-comma",
                                          "globex",
                                          "pat-o-br-touch-ran-home"};
  std::set<std::string> names;
  for (const auto& [name, line] : aliases) names.insert(name);
  EXPECT_EQ(names, expected);
  if (!testing::ProgramInstalled("neomutt")) GTEST_SKIP() << "neomutt is not installed";
  // What neomutt makes of each alias, with nothing else configured; run in
  // the scratch directory, where a command run from a name would leave "ran".
  const std::map<std::string, std::string> shown = {
      {"bud", "\"John Q. Smith\" <jsmith@home.example>"},
      {"bud-2", "\"John Q. Smith\" <john.smith@acme.example>"},
      {"zoe-olund", "Zo\u00eb \u00d6lund <zoe@cafe.example>"},
      {"soren-kierkegaard", "S\u00f8ren Kierkegaard <soren@philosophy.example>"},
      {"pat-o-br-touch-ran-home", "\"Pat O'Br\\\"`touch ran`$HOME;#\\\\\" <pat@odd.example>"},
  };
  for (const auto& [name, address] : shown) {
    const testing::RunResult run = testing::RunCommand(
        "cd " + Quoted(directory_->Path()) + " && HOME=" + Quoted(directory_->Path()) +
        " neomutt -n -F /dev/null -e " + Quoted("source " + file) + " -A " + name);
    EXPECT_EQ(run.exitCode, 0) << name << ": " << run.output;
    EXPECT_EQ(run.output, address + "\n") << name;
  }
  EXPECT_FALSE(std::filesystem::exists((*directory_) / "ran")) << "a name ran a command";
}

}  // namespace
}  // namespace qv
