// Cards as phones, desktop address books and web services write them, in
// several scripts, imported into the records and exported again: every
// property comes back, value and parameters, in the forms the README names
// (no PRODID, REV or VERSION of the source; no transfer encodings; TYPE
// values in lower case; the preference as each version writes it; a 2.1
// card as 3.0).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "exchange/contact_import.h"
#include "exchange/contact_store.h"
#include "exchange/contact_vcard.h"
#include "exchange/data_directory.h"
#include "exchange/import_plan.h"
#include "exchange/text_encoding.h"
#include "exchange/vcard_reader.h"
#include "fixture_files.h"
#include "run_tool.h"
#include "tests/records/test_files.h"

namespace qv {
namespace {

using testing::ReadFixture;

// A property in the form both sides are compared in: "group.NAME;P=v,v:value"
// with the parameters sorted and TYPE values in lower case, one parameter.
std::string Normalized(const VcardProperty& property) {
  std::map<std::string, std::set<std::string>> parameters;
  for (const VcardParameter& parameter : property.parameters) {
    if (parameter.name == "CHARSET") continue;
    for (const std::string& value : parameter.values) {
      if (parameter.name == "ENCODING" && EqualsIgnoringCase(value, "quoted-printable")) continue;
      if (parameter.name == "ENCODING") {
        parameters["ENCODING"].insert("b");
      } else if (parameter.name == "TYPE") {
        // A quoted list ("voice,cell") is the list.
        std::size_t start = 0;
        while (start <= value.size()) {
          std::size_t end = value.find(',', start);
          if (end == std::string::npos) end = value.size();
          const std::string type = LowerAscii(value.substr(start, end - start));
          if (type == "pref")
            parameters["PREF"].insert("1");
          else
            parameters["TYPE"].insert(type);
          start = end + 1;
        }
      } else if (!(parameter.name == "VALUE" && property.name == "TEL" && value == "text")) {
        parameters[parameter.name].insert(value);
      }
    }
  }
  std::string text = property.group.empty() ? "" : property.group + ".";
  text += property.name;
  for (const auto& [name, values] : parameters) {
    text += ";" + name + "=";
    bool first = true;
    for (const std::string& value : values) text += (first ? "" : ",") + value, first = false;
  }
  std::string value;
  for (std::size_t i = 0; i < property.value.size(); ++i) {
    const char c = property.value[i];
    if (c == '\r') continue;
    value += c == '\n' ? std::string("\\n") : std::string(1, c);
  }
  if (value.size() > 1 && value.substr(value.size() - 2) == "\\N") value.back() = 'n';
  return text + ":" + value;
}

std::multiset<std::string> PropertiesOf(const VcardCard& card) {
  std::multiset<std::string> all;
  for (const VcardProperty& property : card.properties)
    if (property.name != "VERSION" && property.name != "PRODID" && property.name != "REV")
      all.insert(Normalized(property));
  return all;
}

std::vector<VcardCard> Cards(const std::string& text) {
  VcardFile file;
  VcardProblem refusal;
  EXPECT_TRUE(ReadVcardFile(text, "UTF-8", file, refusal)) << refusal.message;
  return file.cards;
}

class CardShapes : public ::testing::Test {
 protected:
  // The fixture imported into a data directory of its own: each contact as
  // stored.
  std::vector<Contact> Imported(const std::string& name, const std::string& text) {
    const std::string data = scratch_ / name;
    std::filesystem::create_directory(data);
    ImportPlan plan;
    std::string reason;
    EXPECT_TRUE(PlanVcardFile(name, text, "UTF-8", plan, reason)) << reason;
    messages_ = plan.messages;
    EXPECT_TRUE(OpenDataDirectory(data, DataAccess::Write, reason)) << reason;
    ImportResult result;
    AddImportedContacts(plan.contacts, result);
    CloseDataDirectory();
    messages_.insert(messages_.end(), result.messages.begin(), result.messages.end());
    std::vector<Contact> contacts;
    EXPECT_TRUE(OpenDataDirectory(data, DataAccess::Read, reason)) << reason;
    ForEachStoredContact(false,
                         [&](const StoredContact& stored) { contacts.push_back(stored.contact); });
    CloseDataDirectory();
    return contacts;
  }

  testing::ScratchDirectory scratch_;
  std::vector<std::string> messages_;
};

// What an export adds to a card that had none of it: the contact's marital
// status field (its "?" of unknown) as this program's own property.
bool AddedByTheExport(const std::string& property) {
  return property.rfind("X-QV-MARRIED:", 0) == 0;
}

TEST_F(CardShapes, EveryPropertyComesBackFromEachVersion) {
  struct Case {
    const char* fixture;
    VcardVersion written;
  };
  for (const Case& c : {Case{"shapes_phone_21.vcf", VcardVersion::V3},
                        Case{"shapes_desktop_30.vcf", VcardVersion::V3},
                        Case{"shapes_web_40.vcf", VcardVersion::V4}}) {
    SCOPED_TRACE(c.fixture);
    const std::string text = ReadFixture(c.fixture);
    const std::vector<VcardCard> given = Cards(text);
    const std::vector<Contact> contacts = Imported(c.fixture, text);
    // What the screens' fields could not take as given is said, but
    // nothing is left out.
    for (const std::string& message : messages_)
      EXPECT_EQ(message.find("left out"), std::string::npos) << message;
    ASSERT_EQ(contacts.size(), given.size());
    for (std::size_t i = 0; i < given.size(); ++i) {
      const std::string card = ContactToVcard(contacts[i], c.written);
      const std::vector<VcardCard> again = Cards(card);
      ASSERT_EQ(again.size(), 1u);
      std::multiset<std::string> before = PropertiesOf(given[i]);
      std::multiset<std::string> after = PropertiesOf(again[0]);
      // A card without a UID gets the contact's.
      if (std::none_of(before.begin(), before.end(),
                       [](const std::string& p) { return p.rfind("UID:", 0) == 0; }))
        std::erase_if(after, [](const std::string& p) { return p.rfind("UID:", 0) == 0; });
      std::erase_if(after, AddedByTheExport);
      std::vector<std::string> lost, added;
      std::set_difference(before.begin(), before.end(), after.begin(), after.end(),
                          std::back_inserter(lost));
      std::set_difference(after.begin(), after.end(), before.begin(), before.end(),
                          std::back_inserter(added));
      EXPECT_EQ(lost, std::vector<std::string>{}) << card;
      EXPECT_EQ(added, std::vector<std::string>{}) << card;
    }
  }
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// A photo past the limit is left out, and said; what else the card has is
// kept, a photo at the limit too.
TEST_F(CardShapes, APhotoPastTheLimitIsLeftOutAndSaid) {
  const auto card = [](const std::string& name, std::size_t photo) {
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nN:" + name + ";Pat;;;\r\nEMAIL:pat@example.org\r\n" +
           "PHOTO;ENCODING=b;TYPE=JPEG:" + std::string(photo, 'A') + "\r\nEND:VCARD\r\n";
  };
  const std::vector<Contact> contacts =
      Imported("big.vcf", card("Large", kKeptValueLimit + 4) + card("Fits", kKeptValueLimit));
  ASSERT_EQ(contacts.size(), 2u);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(
      messages_[0].find(
          "line 5 (Pat Large): PHOTO of 129 KiB is larger than the 128 KiB a contact keeps; left "
          "out"),
      std::string::npos)
      << messages_[0];
  const std::string large = ContactToVcard(contacts[0], VcardVersion::V4);
  EXPECT_EQ(large.find("PHOTO"), std::string::npos);
  EXPECT_NE(large.find("EMAIL:pat@example.org"), std::string::npos);
  EXPECT_NE(ContactToVcard(contacts[1], VcardVersion::V4).find("PHOTO:data:image/jpeg;base64,AAAA"),
            std::string::npos);
}

}  // namespace
}  // namespace qv
