// Files of other programs as they come: a phone's vCard 2.1 export (quoted
// printable, character sets), a desktop address book's 3.0 cards, a web
// service's 4.0 cards, Google's and Outlook's CSV files.  Each is imported
// into an empty data directory, read back from the records and written out
// again: what the source said must come back, and what cannot is reported
// by card and field.
#include <gtest/gtest.h>

#include "records/application_files.h"
#include "records/memo_chains.h"
#include "exchange/contact_csv.h"
#include "exchange/contact_import.h"
#include "exchange/contact_store.h"
#include "exchange/contact_vcard.h"
#include "exchange/csv.h"
#include "exchange/data_directory.h"
#include "exchange/import_plan.h"
#include "fixture_files.h"
#include "run_tool.h"

namespace qv {
namespace {

using testing::ReadFixture;

class OtherSources : public ::testing::Test {
 protected:
  // Plans the files (fixture names, or inline text under a made-up name)
  // and adds their contacts; the messages of both halves are kept.
  void Import(const std::vector<std::pair<std::string, std::string>>& files, bool csv = false) {
    ImportPlan plan;
    for (const auto& [name, text] : files) {
      std::string reason;
      const bool planned = csv ? PlanCsvFile(name, text, "UTF-8", plan, reason)
                               : PlanVcardFile(name, text, "UTF-8", plan, reason);
      ASSERT_TRUE(planned) << reason;
    }
    messages_.insert(messages_.end(), plan.messages.begin(), plan.messages.end());
    std::string reason;
    ASSERT_TRUE(OpenDataDirectory(scratch_.Path(), DataAccess::Write, reason)) << reason;
    ImportResult result;
    AddImportedContacts(plan.contacts, result);
    CloseDataDirectory();
    messages_.insert(messages_.end(), result.messages.begin(), result.messages.end());
    ASSERT_TRUE(OpenDataDirectory(scratch_.Path(), DataAccess::Read, reason)) << reason;
    contacts_.clear();  // every contact of the directory, those of earlier imports first
    ForEachStoredContact(false,
                         [&](const StoredContact& stored) { contacts_.push_back(stored.contact); });
    CloseDataDirectory();
  }
  void ImportFixture(const std::string& name, bool csv = false) {
    Import({{name, ReadFixture(name)}}, csv);
  }

  std::string Card(std::size_t i, VcardVersion version = VcardVersion::V4) const {
    return i < contacts_.size() ? ContactToVcard(contacts_[i], version) : "";
  }

  bool Reported(const std::string& words) const {
    for (const std::string& message : messages_)
      if (message.find(words) != std::string::npos) return true;
    return false;
  }
  // The one message that holds all the words.
  ::testing::AssertionResult ReportedOnce(std::initializer_list<std::string> words) const {
    int found = 0;
    for (const std::string& message : messages_) {
      bool all = true;
      for (const std::string& word : words) all = all && message.find(word) != std::string::npos;
      found += all;
    }
    if (found == 1) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << found << " messages hold " << *words.begin() << "...\n"
                                         << AllMessages();
  }
  std::string AllMessages() const {
    std::string all;
    for (const std::string& message : messages_) all += message + "\n";
    return all;
  }

  testing::ScratchDirectory scratch_;
  std::vector<Contact> contacts_;
  std::vector<std::string> messages_;
};

bool Has(const std::string& card, const std::string& line) {
  return card.find(line + "\r\n") != std::string::npos;
}

// A phone's export: one value with a byte its character set cannot decode
// refuses nothing; the byte becomes "?" and the card and property are named.
TEST_F(OtherSources, AByteThatIsNotUtf8InOneValueImportsEveryCard) {
  ImportFixture("phone_21.vcf");
  ASSERT_EQ(contacts_.size(), 3u) << AllMessages();
  EXPECT_EQ(contacts_[0].company, "Compañía Sur?");
  EXPECT_EQ(contacts_[0].lastName, "Ibáñez");
  EXPECT_TRUE(ReportedOnce({"phone_21.vcf: line 5 (Nuria Ibáñez)", "ORG", "UTF-8"}));
  EXPECT_EQ(contacts_[1].fullName, "Begoña Núñez");
}

// Telephones go to the field of their type and come back with it; a number
// kept where its type does not come back is reported.
TEST_F(OtherSources, TelephonesKeepTheirTypes) {
  ImportFixture("phone_21.vcf");
  ASSERT_EQ(contacts_.size(), 3u);
  EXPECT_EQ(contacts_[0].phone1, "");
  EXPECT_EQ(contacts_[0].phone2, "+34 91 555 0101");
  EXPECT_EQ(contacts_[0].fax2, "+34 91 555 0109");
  EXPECT_EQ(contacts_[0].mobile, "+34 600 555 010");
  EXPECT_EQ(contacts_[1].phone1, "+34 93 555 0200");
  EXPECT_EQ(contacts_[1].phone2, "+34 93 555 0201");
  EXPECT_EQ(contacts_[1].fax1, "+34 93 555 0209");
  for (VcardVersion version : {VcardVersion::V4, VcardVersion::V3}) {
    const std::string text = version == VcardVersion::V4 ? "TEL;VALUE=text;TYPE=" : "TEL;TYPE=";
    EXPECT_TRUE(Has(Card(0, version), text + "home,voice:+34 91 555 0101")) << Card(0, version);
    EXPECT_TRUE(Has(Card(0, version), text + "home,fax:+34 91 555 0109"));
    EXPECT_TRUE(Has(Card(1, version), text + "work,voice:+34 93 555 0200"));
    EXPECT_TRUE(Has(Card(1, version), text + "home,voice:+34 93 555 0201"));
    EXPECT_TRUE(Has(Card(1, version), text + "work,fax:+34 93 555 0209"));
  }
  EXPECT_FALSE(Reported("written back as")) << AllMessages();
}

// Two home numbers: the second has to take the work field, a number
// without a type the next free one; each comes back with the card's own
// types until its field is edited, which then gives the type.
TEST_F(OtherSources, TelephonesComeBackAsTheCardGaveThemUntilEdited) {
  Import({{"two.vcf",
           "BEGIN:VCARD\nVERSION:3.0\nN:Two;Homes\nTEL;TYPE=HOME:1\nTEL;TYPE=HOME:2\nEND:VCARD\n"
           "BEGIN:VCARD\nVERSION:3.0\nN:No;Type\nTEL:3\nTEL;TYPE=WORK:4\nEND:VCARD\n"}});
  ASSERT_EQ(contacts_.size(), 2u);
  EXPECT_EQ(contacts_[0].phone2, "1");
  EXPECT_EQ(contacts_[0].phone1, "2");
  EXPECT_EQ(contacts_[1].phone1, "4");  // the typed number first
  EXPECT_EQ(contacts_[1].phone2, "3");
  EXPECT_EQ(messages_, std::vector<std::string>{});
  EXPECT_TRUE(Has(Card(0), "TEL;VALUE=text;TYPE=home:2")) << Card(0);
  EXPECT_TRUE(Has(Card(1, VcardVersion::V3), "TEL:3")) << Card(1, VcardVersion::V3);
  contacts_[0].phone1 = "22";
  EXPECT_TRUE(Has(Card(0), "TEL;VALUE=text;TYPE=work,voice:22")) << Card(0);
  EXPECT_FALSE(Has(Card(0), "TEL;VALUE=text;TYPE=home:2"));
  EXPECT_TRUE(Has(Card(0), "TEL;VALUE=text;TYPE=home:1"));
}

// A row's names and places in another script: the fields hold their
// nearest form, the card of the contact has them as the row gave them
// until a field is edited.
TEST_F(OtherSources, TextOfAnotherScriptInACsvRowComesBackAsGiven) {
  Import({{"names.csv",
           "First Name,Last Name,Company,City,Notes\n"
           "Дмитрий,Иванов,Café Noir,Αθήνα,Звонить после 18:00\n"}},
         true);
  ASSERT_EQ(contacts_.size(), 1u) << AllMessages();
  EXPECT_EQ(contacts_[0].firstName, "Dmitriy");
  EXPECT_EQ(contacts_[0].lastName, "Ivanov");
  EXPECT_EQ(contacts_[0].company, "Café Noir");  // the code page has é
  for (const char* line :
       {"N:Иванов;Дмитрий;;;", "FN:Дмитрий Иванов", "ORG:Café Noir", "NOTE:Звонить после 18:00"})
    EXPECT_TRUE(Has(Card(0), line)) << line << "\n" << Card(0);
  EXPECT_NE(Card(0).find(";Αθήνα;"), std::string::npos) << Card(0);
  EXPECT_EQ(messages_, std::vector<std::string>{});
  contacts_[0].firstName = "Dima";
  EXPECT_TRUE(Has(Card(0), "N:Ivanov;Dima;;;")) << Card(0);
}

// Google calls its home fax "Home Fax", Outlook has a column of that name:
// both are the second fax, written back as home.
TEST_F(OtherSources, AHomeFaxFromEitherCsvDialectIsTheHomeFax) {
  ImportFixture("google_labels.csv", true);
  ImportFixture("outlook_home.csv", true);
  ASSERT_EQ(contacts_.size(), 3u) << AllMessages();
  EXPECT_EQ(contacts_[0].fullName, "Tomás Herrera");
  EXPECT_EQ(contacts_[0].fax1, "");
  EXPECT_EQ(contacts_[0].fax2, "+52 55 5555 0109");
  EXPECT_EQ(contacts_[0].phone2, "+52 55 5555 0101");
  EXPECT_EQ(contacts_[2].fullName, "Greta Berg");
  EXPECT_EQ(contacts_[2].fax2, "+43 1 555 0109");
  EXPECT_EQ(contacts_[2].phone1, "+43 1 555 0102");
  EXPECT_EQ(contacts_[2].phone2, "+43 1 555 0101");
  EXPECT_TRUE(Has(Card(2), "TEL;VALUE=text;TYPE=home,fax:+43 1 555 0109")) << Card(2);
}

// A contact's only address, a home address, is written back as home; an
// address that was work stays work beside it.  A card's addresses come
// back as the card gave them, a second address's country too.
TEST_F(OtherSources, AddressesKeepTheirTypes) {
  ImportFixture("phone_21.vcf");
  ImportFixture("google_types.csv", true);
  ImportFixture("outlook_home.csv", true);
  ImportFixture("desktop_30.vcf");
  ASSERT_EQ(contacts_.size(), 8u) << AllMessages();
  struct Case {
    std::size_t contact;
    const char* line;
  };
  const Case cases[] = {
      {0, "ADR;TYPE=home:;;Calle Mayor 1;Madrid;;28013;España"},
      {2, "ADR;TYPE=work:;;Avenida del Puerto 7;Sevilla;;41001;Spain"},
      {3, "ADR;TYPE=home;PREF=1:;;7 Castle Lane;Cardiff;;CF10 1AA;United Kingdom"},
      {4, "ADR;TYPE=home;PREF=1:;;Ringstrasse 4;Wien;;1010;Austria"},
      {7, "ADR;TYPE=work:;;8 rue de Rivoli;Paris;;75001;France"},
      {7, "ADR;TYPE=home:;;3 chemin des Vignes;Annecy;;74000;France"},
  };
  for (const Case& c : cases) EXPECT_TRUE(Has(Card(c.contact), c.line)) << Card(c.contact);
  EXPECT_FALSE(Reported("written back as")) << AllMessages();
  // Edited, the second address is written from the fields: it has no
  // country, and the main one's is not repeated.
  contacts_[7].city2 = "Annecy-le-Vieux";
  EXPECT_TRUE(
      Has(Card(7), "ADR;TYPE=home;X-QV-KIND=H:;;3 chemin des Vignes;Annecy-le-Vieux;;74000;"))
      << Card(7);
  contacts_[7].city2 = "Annecy";
  // Read again, each card gives the same card, without a word.
  for (std::size_t i = 0; i < contacts_.size(); ++i) {
    for (VcardVersion version : {VcardVersion::V4, VcardVersion::V3}) {
      VcardFile file;
      VcardProblem refusal;
      ASSERT_TRUE(ReadVcardFile(Card(i, version), "UTF-8", file, refusal));
      CardNotes notes;
      Contact again = CardToContact(file.cards[0], notes);
      again.number = contacts_[i].number;
      EXPECT_EQ(ContactToVcard(again, version), Card(i, version));
      EXPECT_TRUE(notes.messages.empty()) << notes.messages[0];
    }
  }
}

TEST(OtherSourcesWriting, NoEmptyPropertyIsWritten) {
  Contact contact;
  contact.lastName = "Mobile";
  contact.mobile = "555";
  contact.secondKind = "2";  // the program's default for a new second screen
  for (VcardVersion version : {VcardVersion::V4, VcardVersion::V3}) {
    const std::string card = ContactToVcard(contact, version);
    EXPECT_EQ(card.find("ADR"), std::string::npos) << card;
    EXPECT_EQ(card.find(":;;;;"), std::string::npos) << card;
  }
}

// The forms address books use for the anniversary and the spouse.
TEST_F(OtherSources, AnniversariesAndSpousesInTheFormsAddressBooksWrite) {
  ImportFixture("desktop_30.vcf");
  ImportFixture("web_40.vcf");
  ImportFixture("outlook_home.csv", true);
  ImportFixture("google_labels.csv", true);
  ASSERT_EQ(contacts_.size(), 8u) << AllMessages();
  const struct {
    std::size_t contact;
    const char* anniversary;
    const char* spouse;
  } cases[] = {
      {0, "06092001", "Erik Lindqvist"},  // X-EVOLUTION-...
      {1, "09182010", "Ada Okafor"},      // X-ABDATE / X-ABRELATEDNAMES with their labels
      {2, "05231998", "Marc Fournier"},   // X-MS-...
      {3, "07072012", "Arun Raman"},      // ANNIVERSARY, RELATED;TYPE=spouse
      {5, "09011999", "Hans Berg"},       // Outlook's columns
      {6, "02142003", "Lucía Herrera"},   // Google's event and relation
  };
  for (const auto& c : cases) {
    EXPECT_EQ(contacts_[c.contact].anniversary, c.anniversary) << contacts_[c.contact].fullName;
    EXPECT_EQ(contacts_[c.contact].spouse, c.spouse) << contacts_[c.contact].fullName;
  }
  for (const char* property :
       {"X-ABDATE", "X-ABRELATEDNAMES", "X-ABLABEL", "X-MS-", "X-EVOLUTION-"})
    EXPECT_FALSE(Reported(property)) << AllMessages();
}

// E-mail addresses have no field of the screens: they are kept with the
// contact from every source, and written to its card.
TEST_F(OtherSources, EmailAddressesOfEverySourceAreKept) {
  ImportFixture("desktop_30.vcf");
  ImportFixture("google_labels.csv", true);
  ImportFixture("outlook_home.csv", true);
  ASSERT_EQ(contacts_.size(), 6u) << AllMessages();
  EXPECT_TRUE(Has(Card(0, VcardVersion::V3), "EMAIL;TYPE=internet:karin@example.se"));
  EXPECT_TRUE(Has(Card(3), "EMAIL;TYPE=work:tomas@example.com")) << Card(3);
  EXPECT_TRUE(Has(Card(4), "EMAIL;TYPE=home:ines@example.jp")) << Card(4);
  EXPECT_TRUE(Has(Card(5), "EMAIL:greta@example.at")) << Card(5);
  EXPECT_FALSE(Reported("mail")) << AllMessages();
}

// A change the records force on a value is reported by card and field;
// the rest is avoided.
TEST_F(OtherSources, NothingChangesWithoutAReport) {
  ImportFixture("web_40.vcf");
  ImportFixture("desktop_30.vcf");
  Import({{"zip.vcf",
           "BEGIN:VCARD\nVERSION:3.0\nN:Code;Zip\nADR;TYPE=work:;;1 Lane;Leeds;;ls1 "
           "4ap;\nTEL;TYPE=work:555 0142 ext 12\nEND:VCARD\n"}});
  ASSERT_EQ(contacts_.size(), 6u) << AllMessages();
  // A name from FN alone: the words stay as they were.
  const Contact& post = contacts_[1];
  EXPECT_EQ(post.fullName, "With post address");
  EXPECT_FALSE(Reported("With P. address")) << AllMessages();
  // A second ORG: the first fills the field, the second is kept.
  EXPECT_EQ(post.company, "First Org");
  EXPECT_TRUE(Has(Card(1), "ORG:Second Org")) << Card(1);
  // A second address's country has no field: it stays as a line, and the
  // card's address comes back whole.
  EXPECT_EQ(post.address22, "France");
  EXPECT_TRUE(Has(Card(1), "ADR;TYPE=home:;;4 Rue Verte;Lyon;;69001;France"));
  EXPECT_FALSE(Reported("With post address")) << AllMessages();
  // A note longer than a line comes back as one line.
  const std::string note =
      "Met her at the spring fair in Gothenburg; she buys for the three northern stores and "
      "wants the catalogue every autumn.";
  EXPECT_EQ(contacts_[2].notes, note);
  EXPECT_NE(Card(2, VcardVersion::V3).find("NOTE:Met her"), std::string::npos);
  // A telephone given as a tel: address is written back as one, a number
  // in 3.0; no escape enters a number.
  EXPECT_TRUE(Has(Card(0), "TEL;VALUE=uri;TYPE=work:tel:+1-555-555-0100;ext=102")) << Card(0);
  EXPECT_TRUE(Has(Card(0, VcardVersion::V3), "TEL;TYPE=work:+1-555-555-0100;ext=102"));
  contacts_[0].phone1 += "3";  // edited, the field's capitals
  EXPECT_TRUE(Has(Card(0), "TEL;VALUE=uri;TYPE=work,voice:tel:+1-555-555-0100;ext=1023"));
  EXPECT_TRUE(Has(Card(0, VcardVersion::V3), "TEL;TYPE=work,voice:+1-555-555-0100;EXT=1023"));
  // Letters in numbers and zip codes are capitals in the records: said so.
  EXPECT_EQ(contacts_[5].zip, "LS1 4AP");
  EXPECT_TRUE(ReportedOnce({"zip.vcf: line 1 (Zip Code)", "ZIPCODE", "capitals"}));
  EXPECT_TRUE(ReportedOnce({"zip.vcf: line 1 (Zip Code)", "PHONE1", "capitals"}));
  EXPECT_FALSE(ReportedOnce({"web_40.vcf", "PHONE1", "capitals"}));
}

// An address without a type is the main one, and comes back without one.
TEST_F(OtherSources, AnUntypedAddressComesBackUntyped) {
  Import(
      {{"plain.vcf", "BEGIN:VCARD\nVERSION:3.0\nN:Plain;Pat\nADR:;;1 Road;Town;;;\nEND:VCARD\n"}});
  ASSERT_EQ(contacts_.size(), 1u);
  EXPECT_EQ(contacts_[0].address1, "1 Road");
  EXPECT_TRUE(Has(Card(0, VcardVersion::V3), "ADR:;;1 Road;Town;;;")) << Card(0);
  EXPECT_EQ(messages_, std::vector<std::string>{});
}

// A CSV file must have a column that names someone; rows with nothing in
// them make no contact.
TEST(OtherSourcesCsv, FilesWithoutANameColumnAreRefusedAndEmptyRowsMakeNoContact) {
  struct Case {
    std::string text;
    const char* words;
  };
  const Case refused[] = {
      {"foo,bar,baz\n1,2,3\n", "x.csv:1: no column for a name, a company or an e-mail address"},
      {ReadFixture("line_ends_crlf.vcf"), "x.csv:1: a vCard file, not CSV"},
  };
  for (const Case& c : refused) {
    ImportPlan plan;
    std::string reason;
    EXPECT_FALSE(PlanCsvFile("x.csv", c.text, "UTF-8", plan, reason));
    EXPECT_NE(reason.find(c.words), std::string::npos) << reason;
    EXPECT_TRUE(plan.contacts.empty());
  }
  ImportPlan plan;
  std::string reason;
  ASSERT_TRUE(PlanCsvFile("g.csv", ReadFixture("google_labels.csv"), "UTF-8", plan, reason));
  EXPECT_EQ(plan.contacts.size(), 2u);
  EXPECT_EQ(plan.emptyRows, 1);
  EXPECT_EQ(plan.skippedEntries, 0);
  // An e-mail column is enough to read the file, and a row with only an
  // e-mail address makes a contact that keeps it; a row of blanks none.
  ASSERT_TRUE(
      PlanCsvFile("m.csv", "E-mail Address,Notes\na@example.com,\n , \n", "UTF-8", plan, reason));
  ASSERT_EQ(plan.contacts.size(), 3u);
  EXPECT_EQ(KeptAddressesOf(plan.contacts[2], "EMAIL").size(), 1u);
  EXPECT_EQ(plan.emptyRows, 2);
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// The code page's glyphs below its blank (♥ • ☺ § ¶ ...) are stored as
// those bytes, in fields and in memos alike; the checker takes them for
// text, and they come back out as the same characters.
TEST_F(OtherSources, GlyphsOfTheLowCodesAreTextInFieldsAndMemos) {
  const std::string glyphs = "Love ♥, a point • and a smile ☺; § 5 ¶ 2";
  Import({{"glyphs.vcf", "BEGIN:VCARD\nVERSION:3.0\nN:Glyph;Gil\nTITLE:♥ fan\nNOTE:" + glyphs +
                             "\nEND:VCARD\n"}});
  ASSERT_EQ(contacts_.size(), 1u);
  EXPECT_EQ(contacts_[0].notes, glyphs);
  EXPECT_EQ(contacts_[0].title, "♥ fan");
  EXPECT_FALSE(Reported("became")) << AllMessages();
  for (FileId file : {FileId::Contacts, FileId::Notes5, FileId::Notes6}) {
    const std::string path = scratch_ / ApplicationFileOf(file).dataFileName;
    std::vector<int> memos;
    for (std::size_t i = 0; i < LayoutOf(file).size(); ++i)
      if (LayoutOf(file)[i].type == 'M')
        memos.push_back(FieldOffsetOf(FieldRef(file, static_cast<uint8_t>(i))));
    EXPECT_EQ(CheckMemoChains(path.c_str(), RecordLengthOf(file), memos),
              std::vector<std::string>{})
        << path;
  }
}

}  // namespace
}  // namespace qv
