// Other programs read what qvio writes: khard (the vCards), calcurse (the
// calendar) and the Python vobject and icalendar parsers (both).  A test is
// skipped only when its client is not installed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "exchange/contact_store.h"
#include "exchange/contact_vcard.h"
#include "exchange/data_directory.h"
#include "fixture_files.h"
#include "run_tool.h"
#include "tests/records/test_files.h"

namespace qv {
namespace {

using testing::BuiltProgram;
using testing::ProgramInstalled;
using testing::Quoted;
using testing::ReadWholeFile;
using testing::RunCommand;
using testing::ScratchDirectory;

// Both the probe in PythonHas and the scripts run this one interpreter by its full path, so a
// module the probe finds is also there when the script imports it.
constexpr const char* kPython = "/usr/bin/python3";
// The number is handed to qvgen and then expected back from each client: 40 lines from khard for
// one database, 80 for two, 40 cards in each file the Python script reads.
constexpr int kContacts = 40;

// An import that fails ends Python with an exit code other than 0, which counts as not installed.
// The name is pasted into the shell's single quotes and into Python as it is, so it must be a
// plain module name.
bool PythonHas(const std::string& module) {
  return RunCommand(std::string(kPython) + " -c 'import " + module + "'").exitCode == 0;
}

// GoogleTest builds a new fixture object for each test, so every test gets its own scratch
// directory and its own generated database; nothing one test writes reaches the next.
class PeerClients : public ::testing::Test {
 protected:
  // A fatal failure here keeps GoogleTest from running the test's body, so no client is tried on a
  // database that was not made. The database is generated before a test looks for its client, also
  // when the test is then skipped.
  void SetUp() override {
    const testing::RunResult made = RunCommand(BuiltProgram("qvgen") + " " + Quoted(data_) + " " +
                                               std::to_string(kContacts) + " 11");
    ASSERT_EQ(made.exitCode, 0) << made.output;
  }
  // The first argument goes into the command unquoted so that it can carry options, as in "vcard
  // --version 3.0"; the second is a file name inside the scratch directory. The check is an EXPECT
  // because ASSERT needs a function returning void, so after a failed export the caller still gets
  // the path and goes on.
  std::string Export(const std::string& what, const std::string& file) {
    const testing::RunResult run = RunCommand(BuiltProgram("qvio") + " --data " + Quoted(data_) +
                                              " export " + what + " -o " + Quoted(scratch_ / file));
    EXPECT_EQ(run.exitCode, 0) << run.output;
    return scratch_ / file;
  }
  // Must stay declared before data_, whose initializer uses it: members are initialized in the
  // order of their declaration.
  ScratchDirectory scratch_;
  std::string data_ = scratch_ / "data";
};

// khard keeps one card per file in a folder.
void SplitIntoFolder(const std::string& cards, const std::string& folder) {
  // An existing folder is accepted and its files stay, so callers give each set of cards a folder
  // of its own; a leftover card would add to the client's count.
  std::filesystem::create_directories(folder);
  int n = 0;
  std::size_t start = 0;
  // Cards are cut after their END line. The marker is 11 characters long, 9 for "END:VCARD" and 2
  // for the line end, hence the 11 added below. Text after the last marker is dropped, and cards
  // with bare LF line ends would give no file at all.
  for (std::size_t end = cards.find("END:VCARD\r\n"); end != std::string::npos;
       end = cards.find("END:VCARD\r\n", start)) {
    std::ofstream(folder + "/" + std::to_string(++n) + ".vcf", std::ios::binary)
        << cards.substr(start, end + 11 - start);
    start = end + 11;
  }
}

// The values of one property in the cards, unfolded ("TEL" -> the numbers).
std::vector<std::string> Values(const std::string& cards, const std::string& property) {
  // A long vCard line is folded as a line end followed by one blank. Joining the pieces first lets
  // a value be compared whole with what a client prints.
  const std::string unfolded = std::regex_replace(cards, std::regex("\r\n "), "");
  std::vector<std::string> values;
  const std::regex line("(^|\n)" + property + "[;:][^\r]*?:([^\r]*)\r");
  // The iterator refers to the text and to the regex without copying them, so both have to be
  // named variables that outlive the loop. Group 1 is only the start of the line; the value is
  // group 2.
  for (auto it = std::sregex_iterator(unfolded.begin(), unfolded.end(), line);
       it != std::sregex_iterator(); ++it)
    values.push_back((*it)[2]);
  return values;
}

// Each vCard version gets its own book folder, while khard.conf is rewritten for each round to
// point at it. With a shared folder the second round would find the first round's cards too and
// the count of 40 would be off.
TEST_F(PeerClients, KhardListsEveryContactWithItsPhonesAndAddresses) {
  if (!ProgramInstalled("khard")) GTEST_SKIP() << "khard is not installed";
  for (const char* version : {"4.0", "3.0"}) {
    const std::string cards =
        ReadWholeFile(Export(std::string("vcard --version ") + version, "all.vcf"));
    const std::string book = scratch_ / (std::string("book-") + version);
    SplitIntoFolder(cards, book);
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before khard starts. Both editors are the command "true", which ends at once, so khard
    // cannot stop and wait for someone to type.
    std::ofstream(scratch_ / "khard.conf") << "[addressbooks]\n[[book]]\npath = " << book
                                           << "\n[general]\neditor = true\nmerge_editor = true\n";
    const std::string khard = "khard -c " + Quoted(scratch_ / "khard.conf") + " ";
    const testing::RunResult list = RunCommand(khard + "list --parsable");
    ASSERT_EQ(list.exitCode, 0) << list.output;
    // The parsable list has one line for each contact, so counting line ends counts contacts; a
    // card khard refused would be missing here.
    EXPECT_EQ(std::count(list.output.begin(), list.output.end(), '\n'), kContacts) << list.output;
    for (const std::string& name : Values(cards, "FN"))
      EXPECT_NE(list.output.find(name), std::string::npos) << name;

    const testing::RunResult phones = RunCommand(khard + "phone --parsable");
    ASSERT_EQ(phones.exitCode, 0) << phones.output;
    const std::vector<std::string> numbers = Values(cards, "TEL");
    // Without this check an empty list would let the loop below pass having compared nothing.
    ASSERT_FALSE(numbers.empty());
    for (const std::string& number : numbers)
      EXPECT_NE(phones.output.find(number), std::string::npos) << number;

    const testing::RunResult addresses = RunCommand(khard + "postaddress --parsable");
    ASSERT_EQ(addresses.exitCode, 0) << addresses.output;
    for (const std::string& address : Values(cards, "ADR")) {
      // For ";;7 Castle Lane;Cardiff;;CF10 1AA;United Kingdom" the next semicolon from position 2
      // is at 15, so 13 characters are taken: "7 Castle Lane".
      const std::string street = address.substr(2, address.find(';', 2) - 2);  // after ";;"
      // A backslash starts an escape in the card, such as the one before a comma, which khard
      // prints decoded. Only the part before the first backslash is looked for; without one, find
      // gives npos and the whole street is compared.
      EXPECT_NE(addresses.output.find(street.substr(0, street.find('\\'))), std::string::npos)
          << street;
    }
  }
}

// Two databases side by side: the UIDs of one are not the other's, and
// khard lists every contact of both.
TEST_F(PeerClients, KhardListsTwoDatabasesSideBySide) {
  if (!ProgramInstalled("khard")) GTEST_SKIP() << "khard is not installed";
  const std::string other = scratch_ / "other";
  // The last argument differs from the 11 in SetUp, which gives this database contents of its own.
  ASSERT_EQ(RunCommand(BuiltProgram("qvgen") + " " + Quoted(other) + " " +
                       std::to_string(kContacts) + " 12")
                .exitCode,
            0);
  SplitIntoFolder(ReadWholeFile(Export("vcard", "first.vcf")), scratch_ / "first");
  // Export always reads the fixture's own database, so the second one needs its command spelled
  // out.
  const testing::RunResult second =
      RunCommand(BuiltProgram("qvio") + " --data " + Quoted(other) + " export vcard -o " +
                 Quoted(scratch_ / "second.vcf"));
  ASSERT_EQ(second.exitCode, 0) << second.output;
  SplitIntoFolder(ReadWholeFile(scratch_ / "second.vcf"), scratch_ / "second");
  std::ofstream(scratch_ / "khard.conf")
      << "[addressbooks]\n[[first]]\npath = " << scratch_ / "first"
      << "\n[[second]]\npath = " << scratch_ / "second"
      << "\n[general]\neditor = true\nmerge_editor = true\n";
  const testing::RunResult list =
      RunCommand("khard -c " + Quoted(scratch_ / "khard.conf") + " list --parsable");
  ASSERT_EQ(list.exitCode, 0) << list.output;
  // Both books together must give 80 lines; a contact dropped or merged with one of the other book
  // would lower the count.
  EXPECT_EQ(std::count(list.output.begin(), list.output.end(), '\n'), 2 * kContacts) << list.output;
}

// The cards of phones, desktop address books and web services, and Google's
// and Outlook's rows, imported and exported again: khard lists every number
// with the type it came with, vobject reads every card.
TEST(PeerExports, KhardAndVobjectReadTheExportsOfOtherProgramsCards) {
  // This is a plain TEST and not one of PeerClients because the database has to start empty: the
  // totals checked below count nothing but the imported fixtures.
  if (!ProgramInstalled("khard") || !PythonHas("vobject"))
    GTEST_SKIP() << "khard or python3-vobject is not installed";
  ScratchDirectory scratch;
  const std::string data = scratch / "data";
  std::filesystem::create_directory(data);
  const std::string qvio = BuiltProgram("qvio") + " --data " + Quoted(data);
  // Each path is quoted and preceded by a blank, so the result can be appended directly to the
  // command.
  const auto fixtures = [](std::initializer_list<const char*> names) {
    std::string list;
    for (const char* name : names) list += " " + Quoted(testing::FixturePath(name));
    return list;
  };
  ASSERT_EQ(RunCommand(qvio + " import vcard" +
                       fixtures({"phone_21.vcf", "desktop_30.vcf", "web_40.vcf"}))
                .exitCode,
            0);
  ASSERT_EQ(RunCommand(qvio + " import csv" +
                       fixtures({"google_labels.csv", "outlook_home.csv", "google_types.csv"}))
                .exitCode,
            0);
  for (const char* version : {"4.0", "3.0"}) {
    const std::string file = scratch / (std::string("all") + version + ".vcf");
    ASSERT_EQ(
        RunCommand(qvio + " export vcard --version " + version + " -o " + Quoted(file)).exitCode,
        0);
    const std::string cards = ReadWholeFile(file);
    const std::string book = scratch / (std::string("book") + version);
    SplitIntoFolder(cards, book);
    std::ofstream(scratch / "khard.conf") << "[addressbooks]\n[[book]]\npath = " << book
                                          << "\n[general]\neditor = true\nmerge_editor = true\n";
    const testing::RunResult phones =
        RunCommand("khard -c " + Quoted(scratch / "khard.conf") + " phone --parsable");
    ASSERT_EQ(phones.exitCode, 0) << phones.output;
    // The parsable lines hold number, name and types separated by tabs. Looking for the three
    // together shows that a number kept its type and its owner, not merely that it is printed
    // somewhere.
    for (const char* line :
         {"+34 91 555 0101\tNuria Ibáñez\thome, voice", "+34 91 555 0109\tNuria Ibáñez\thome, fax",
          "+52 55 5555 0109\tTomás Herrera\thome, fax", "+43 1 555 0102\tGreta Berg\twork, voice"})
      EXPECT_NE(phones.output.find(line), std::string::npos) << line << "\n" << phones.output;
    // The 4.0 card has this number as a tel: address and the 3.0 card as a bare number. The text
    // looked for is the stretch the two forms share, up to the semicolon before the extension.
    EXPECT_NE(phones.output.find("+1-555-555-0100;"), std::string::npos) << phones.output;
    const std::size_t numbers = Values(cards, "TEL").size();
    EXPECT_EQ(
        static_cast<std::size_t>(std::count(phones.output.begin(), phones.output.end(), '\n')),
        numbers);
    // The script stands in single quotes for the shell, so its own strings use double quotes only.
    // With -c the first argument after the script is sys.argv[1]. A card without a telephone
    // counts as 0 through the default empty list.
    const testing::RunResult parsed = RunCommand(
        std::string(kPython) +
        " -c 'import sys, vobject\n"
        "cards = list(vobject.readComponents(open(sys.argv[1], encoding=\"utf-8\").read()))\n"
        "print(len(cards), sum(len(c.contents.get(\"tel\", [])) for c in cards))' " +
        Quoted(file));
    ASSERT_EQ(parsed.exitCode, 0) << parsed.output;
    // The 12 cards are the contacts of the six fixtures: 3 from phone_21.vcf, 3 from
    // desktop_30.vcf, 2 from web_40.vcf, 2 from google_labels.csv and 1 each from outlook_home.csv
    // and google_types.csv. A contact added to one of these files changes this number.
    EXPECT_EQ(parsed.output, "12 " + std::to_string(numbers) + "\n");
  }
}

TEST_F(PeerClients, CalcurseImportsTheCalendarWithoutSkippingAnything) {
  if (!ProgramInstalled("calcurse")) GTEST_SKIP() << "calcurse is not installed";
  const std::string file = Export("ical", "all.ics");
  const std::string calendar = ReadWholeFile(file);
  // With -D calcurse keeps its data in this folder, so the test neither reads nor changes the
  // calendar of whoever runs it.
  std::filesystem::create_directories(scratch_ / "calcurse");
  const testing::RunResult run =
      RunCommand("calcurse -D " + Quoted(scratch_ / "calcurse") + " -i " + Quoted(file));
  ASSERT_EQ(run.exitCode, 0) << run.output;
  // The blank before the 0 matters: without it "10 skipped" would match as well.
  EXPECT_NE(run.output.find(" 0 skipped"), std::string::npos) << run.output;
  std::smatch counts;
  ASSERT_TRUE(std::regex_search(run.output, counts,
                                std::regex("(\\d+) apps / (\\d+) events / (\\d+) todos")))
      << run.output;
  // Counts how often a text occurs in the exported calendar, resuming one character after each
  // hit.
  const auto count = [&](const char* what) {
    std::size_t n = 0;
    for (std::size_t at = calendar.find(what); at != std::string::npos;
         at = calendar.find(what, at + 1))
      ++n;
    return n;
  };
  // calcurse sorts calendar events into appointments, which have a time, and events, which take
  // whole days. Only the sum of the two can be compared with the VEVENT blocks of the file.
  EXPECT_EQ(std::stoul(counts[1]) + std::stoul(counts[2]), count("BEGIN:VEVENT"));
  EXPECT_EQ(std::stoul(counts[3]), count("BEGIN:VTODO"));
}

TEST_F(PeerClients, PythonParsersReadTheCardsAndTheCalendar) {
  if (!PythonHas("vobject") || !PythonHas("icalendar"))
    GTEST_SKIP() << "python3-vobject or python3-icalendar missing";
  const std::string v4 = Export("vcard", "v4.vcf");
  const std::string v3 = Export("vcard --version 3.0", "v3.vcf");
  const std::string ics = Export("ical", "all.ics");
  // The arguments are the two card files, the calendar and the expected number of cards. A failed
  // assert, or a card lacking FN, N or UID, which raises on the bare attribute access, ends Python
  // with an exit code other than 0. The output is just two numbers: the entries found by icalendar
  // and by vobject.
  const std::string script =
      "import sys, vobject, icalendar\n"
      "for name in sys.argv[1:3]:\n"
      "    cards = list(vobject.readComponents(open(name, encoding='utf-8').read()))\n"
      "    assert len(cards) == int(sys.argv[4]), (name, len(cards))\n"
      "    for card in cards:\n"
      "        card.fn.value; card.n.value; card.uid.value\n"
      "text = open(sys.argv[3], encoding='utf-8').read()\n"
      "calendar = icalendar.Calendar.from_ical(text)\n"
      "items = calendar.walk('VEVENT') + calendar.walk('VTODO')\n"
      "assert all(item.get('UID') and item.get('SUMMARY') and item.get('CONTACT') for item in "
      "items)\n"
      "parsed = vobject.readOne(text)\n"
      "print(len(items), len(parsed.contents.get('vevent', [])) + len(parsed.contents.get('vtodo', "
      "[])))\n";
  std::ofstream(scratch_ / "check.py") << script;
  const testing::RunResult run =
      RunCommand(std::string(kPython) + " " + Quoted(scratch_ / "check.py") + " " + Quoted(v4) +
                 " " + Quoted(v3) + " " + Quoted(ics) + " " + std::to_string(kContacts));
  ASSERT_EQ(run.exitCode, 0) << run.output;
  std::istringstream counts(run.output);
  // Output that does not start with a number leaves the first count at 0, and the check for more
  // than 0 then fails. Comparing the two counts alone would accept 0 and 0.
  std::size_t byIcalendar = 0, byVobject = 0;
  counts >> byIcalendar >> byVobject;
  EXPECT_GT(byIcalendar, 0u);
  EXPECT_EQ(byIcalendar, byVobject);
}

// The cards argument goes to the shell as it is, so a caller can pass a pattern but has to quote
// paths itself. Only the last folder of the data path is created; its parent must exist. The
// import runs as a separate program, while the records are read back in this process through the
// library.
std::vector<Contact> ImportedContacts(const std::string& data, const std::string& cards) {
  std::filesystem::create_directory(data);
  const testing::RunResult run =
      RunCommand(BuiltProgram("qvio") + " --data " + Quoted(data) + " import vcard " + cards);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  std::vector<Contact> contacts;
  std::string reason;
  // The function returns a value and so cannot use ASSERT. It records the failure and returns an
  // empty list, at which the callers' own check of the size stops the test.
  if (!OpenDataDirectory(data, DataAccess::Read, reason)) {
    ADD_FAILURE() << reason;
    return contacts;
  }
  // The contacts are copied out while the directory is open. It is closed again before returning,
  // since a caller may open another one in its next round.
  ForEachStoredContact(false,
                       [&](const StoredContact& stored) { contacts.push_back(stored.contact); });
  CloseDataDirectory();
  return contacts;
}

// The reverse direction: khard makes the card and qvio imports it, once for each vCard version.
// Book and data directory are separate for each version, so exactly one contact is expected every
// time.
TEST(PeerCards, CardsKhardMakesImport) {
  if (!ProgramInstalled("khard")) GTEST_SKIP() << "khard is not installed";
  ScratchDirectory scratch;
  for (const char* version : {"3.0", "4.0"}) {
    const std::string book = scratch / (std::string("book") + version);
    std::filesystem::create_directories(book);
    std::ofstream(scratch / "khard.conf") << "[addressbooks]\n[[book]]\npath = " << book
                                          << "\n[general]\neditor = true\nmerge_editor = true\n"
                                          << "[vcard]\npreferred_version = " << version << "\n";
    std::ofstream(scratch / "new.yaml")
        << "First name: Greta\nLast name: Garbo\nOrganisation: Studio Nord\n"
           "Title: Actress\nNickname: GG\nBirthday: '1905-09-18'\n"
           "Phone:\n  work: \"+46 8 123 456\"\n  cell: \"+46 70 111 222\"\n"
           "Address:\n  home:\n    Street: Storgatan 1\n    City: Stockholm\n"
           "    Code: \"111 22\"\n    Country: Sweden\n"
           "Categories:\n  - Film\n  - Sweden\nNote: Called in March, twice\n"
           "Email:\n  work: greta@studio.example\n  home: gg@home.example\n";
    // With -i khard takes the new contact from the YAML file instead of opening an editor.
    const testing::RunResult made = RunCommand("khard -c " + Quoted(scratch / "khard.conf") +
                                               " new -i " + Quoted(scratch / "new.yaml"));
    ASSERT_EQ(made.exitCode, 0) << made.output;
    // khard chooses the name of the card's file, so the import is given a pattern. The pattern
    // stands outside the quotes, otherwise the shell would not expand it.
    const std::vector<Contact> contacts =
        ImportedContacts(scratch / (std::string("data") + version), Quoted(book) + "/*.vcf");
    ASSERT_EQ(contacts.size(), 1u) << version;
    const Contact& c = contacts[0];
    EXPECT_EQ(c.fullName, "Greta Garbo");
    EXPECT_EQ(c.company, "Studio Nord");
    EXPECT_EQ(c.title, "Actress");
    EXPECT_EQ(c.aka, "GG");
    // Dates are stored as month, day, year: 1905-09-18 becomes 09181905.
    EXPECT_EQ(c.birthday, "09181905");
    EXPECT_EQ(c.phone1, "+46 8 123 456");
    EXPECT_EQ(c.mobile, "+46 70 111 222");
    // The home address is the contact's only one, so it fills the main address fields and not
    // those of a second address.
    EXPECT_EQ(c.address1, "Storgatan 1");
    EXPECT_EQ(c.city, "Stockholm");
    EXPECT_EQ(c.zip, "111 22");
    EXPECT_EQ(c.country, "Sweden");
    EXPECT_EQ(c.categories, (std::vector<std::string>{"Film", "Sweden"}));
    EXPECT_EQ(c.notes, "Called in March, twice");
    // The card's own UID is the contact's, its e-mail addresses are kept.
    std::string card;
    for (const auto& entry : std::filesystem::directory_iterator(book))
      card = ReadWholeFile(entry.path().string());
    std::smatch uid;
    // The value stops before CR or LF, so no line end gets into the comparison. It is an ASSERT
    // because the group is used right after.
    ASSERT_TRUE(std::regex_search(card, uid, std::regex("\nUID:([^\r\n]+)"))) << card;
    EXPECT_EQ(c.uid, uid[1].str());
    EXPECT_NE(ContactToVcard(c, VcardVersion::V4).find("\r\nUID:" + uid[1].str() + "\r\n"),
              std::string::npos);
    std::vector<KeptAddress> emails = KeptAddressesOf(c, "EMAIL");
    // Sorting by value makes the comparison independent of the order in which khard wrote the
    // addresses; "gg@" comes before "greta@".
    std::sort(emails.begin(), emails.end(),
              [](const KeptAddress& a, const KeptAddress& b) { return a.value < b.value; });
    EXPECT_EQ(emails, (std::vector<KeptAddress>{{"gg@home.example", {"home"}, false},
                                                {"greta@studio.example", {"work"}, false}}));
  }
}

TEST(PeerCards, CardsVobjectWritesImport) {
  if (!PythonHas("vobject")) GTEST_SKIP() << "python3-vobject is not installed";
  ScratchDirectory scratch;
  // The first card covers what needs conversion: a letter outside the code page, an organisation
  // of two parts, a street of two lines, and a note with a semicolon, a comma and a line break.
  // The second has a home number as its only telephone.
  const std::string script =
      "import sys, vobject, datetime\n"
      "out = open(sys.argv[1], 'w', encoding='utf-8', newline='')\n"
      "card = vobject.vCard()\n"
      "card.add('n').value = vobject.vcard.Name(family='Ørsted', given='Hans', "
      "additional='Christian', prefix='Dr.')\n"
      "card.add('fn').value = 'Dr. Hans C. Ørsted'\n"
      "card.add('org').value = ['Universitet', 'Fysik']\n"
      "tel = card.add('tel'); tel.value = '+45 1111'; tel.type_param = 'WORK'\n"
      "fax = card.add('tel'); fax.value = '+45 2222'; fax.type_paramlist = ['WORK', 'FAX']\n"
      "home = card.add('tel'); home.value = '+45 3333'; home.type_paramlist = ['HOME', 'VOICE']\n"
      "adr = card.add('adr'); adr.value = vobject.vcard.Address(street='Nörregade "
      "10\\nBagbygning', city='Köbenhavn', code='1165', country='Danmark'); adr.type_param = "
      "'WORK'\n"
      "card.add('bday').value = '1777-08-14'\n"
      "card.add('note').value = 'Electromagnetism; compass needle,\\nsecond line'\n"
      "card.add('categories').value = ['Science', 'Denmark']\n"
      "card.add('email').value = 'hc@example.dk'\n"
      "out.write(card.serialize())\n"
      "other = vobject.vCard()\n"
      "other.add('fn').value = 'Solo Name'\n"
      "other.add('n').value = vobject.vcard.Name(family='Name', given='Solo')\n"
      "solo = other.add('tel'); solo.value = '+45 4444'; solo.type_paramlist = ['HOME', 'VOICE']\n"
      "out.write(other.serialize())\n";
  std::ofstream(scratch / "make.py") << script;
  const testing::RunResult made =
      RunCommand(std::string(kPython) + " " + Quoted(scratch / "make.py") + " " +
                 Quoted(scratch / "cards.vcf"));
  ASSERT_EQ(made.exitCode, 0) << made.output;
  const std::vector<Contact> contacts =
      ImportedContacts(scratch / "data", Quoted(scratch / "cards.vcf"));
  ASSERT_EQ(contacts.size(), 2u);
  const Contact& c = contacts[0];
  // The code page has no Ø: the fields hold its nearest form, the card's
  // own name comes back.
  EXPECT_EQ(c.fullName, "Dr. Hans C. Orsted");
  EXPECT_EQ(c.lastName, "Orsted");
  const std::string again = ContactToVcard(c, VcardVersion::V4);
  for (const char* line : {"FN:Dr. Hans C. Ørsted\r\n", "N:Ørsted;Hans;Christian;Dr.;\r\n",
                           "ORG:Universitet;Fysik\r\n", "EMAIL:hc@example.dk\r\n"})
    EXPECT_NE(again.find(line), std::string::npos) << line << again;
  // The field takes the first part of the organisation only; "Fysik" comes back through the card's
  // ORG line checked above.
  EXPECT_EQ(c.company, "Universitet");
  // The type decides the field, not the order in the card: WORK goes to phone1, WORK with FAX to
  // fax1, and HOME with VOICE to phone2.
  EXPECT_EQ(c.phone1, "+45 1111");
  EXPECT_EQ(c.fax1, "+45 2222");
  EXPECT_EQ(c.phone2, "+45 3333");
  // The line break inside the street splits it over the two address fields.
  EXPECT_EQ(c.address1, "Nörregade 10");
  EXPECT_EQ(c.address2, "Bagbygning");
  EXPECT_EQ(c.city, "Köbenhavn");
  EXPECT_EQ(c.country, "Danmark");
  EXPECT_EQ(c.birthday, "08141777");
  EXPECT_EQ(c.notes, "Electromagnetism; compass needle,\nsecond line");
  EXPECT_EQ(c.categories,
            (std::vector<std::string>{"Denmark", "Science"}));  // in the order of the file's key
  EXPECT_EQ(contacts[1].fullName, "Solo Name");
  // Home numbers are home numbers, written back as such.
  EXPECT_EQ(contacts[1].phone1, "");
  // The number stays in the home field even though phone1 is free; moved there, it would count as
  // a work number.
  EXPECT_EQ(contacts[1].phone2, "+45 4444");
  EXPECT_NE(ContactToVcard(contacts[1], VcardVersion::V3).find("TEL;TYPE=home,voice:+45 4444"),
            std::string::npos);
}

}  // namespace
}  // namespace qv
