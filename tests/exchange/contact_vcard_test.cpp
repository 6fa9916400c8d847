/*
 * Sends contacts out as vCard 3.0 and 4.0 text and reads cards back into contacts, checking both
 * directions against each other and against fixture cards. Text passes through ReadVcardFile to
 * become cards and through CardToContact to become contacts; in the round trips ContactToVcard
 * supplies that text. A CardNotes object travels along and gathers messages and unknown
 * properties, so expecting it empty means nothing had to be reported. Properties without a field
 * are looked for in the contact's kept list, where IsOriginal separates them from the source
 * properties of fields that were filled.
 */
#include "exchange/contact_vcard.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "contact_samples.h"
#include "exchange/content_lines.h"
#include "fixture_files.h"
#include "tests/records/test_files.h"

namespace qv {
namespace {

using testing::FullContact;
using testing::ReadFixture;

// A refusal is recorded with EXPECT_TRUE because the ASSERT macros need a function returning void;
// the cards read so far are still converted. The one notes object is handed to the conversion of
// each card in turn, so what it holds at the end cannot be tied to a single card.
std::vector<Contact> ReadContacts(const std::string& text, CardNotes& notes) {
  VcardFile file;
  VcardProblem refusal;
  EXPECT_TRUE(ReadVcardFile(text, "UTF-8", file, refusal)) << refusal.message;
  std::vector<Contact> contacts;
  for (const VcardCard& card : file.cards) contacts.push_back(CardToContact(card, notes));
  return contacts;
}

// Walks the tables of fields and memos rather than naming members, so an entry added to either
// table is compared without a change here. Categories are a list and get a comparison of their
// own. The kept properties are not compared.
void ExpectSameFields(const Contact& read, const Contact& written) {
  for (const ContactField& field : ContactFields())
    EXPECT_EQ(field.Of(read), field.Of(written)) << field.recordField;
  for (const ContactMemo& memo : ContactMemos())
    EXPECT_EQ(read.*memo.member, written.*memo.member) << memo.recordField;
  EXPECT_EQ(read.categories, written.categories);
}

// Six round trips: two versions, each with three kinds of second address written over the same
// contact.
TEST(ContactVcard, EveryFieldComesBackFromVersion4And3) {
  for (VcardVersion version : {VcardVersion::V4, VcardVersion::V3}) {
    Contact written = FullContact();
    for (const char* kind : {"H", "W", "2"}) {
      written.secondKind = kind;
      CardNotes notes;
      const std::vector<Contact> read = ReadContacts(ContactToVcard(written, version), notes);
      ASSERT_EQ(read.size(), 1u);
      ExpectSameFields(read[0], written);
      // The index into the messages is evaluated only when the expectation fails, that is, when
      // there is at least one message.
      EXPECT_TRUE(notes.messages.empty()) << notes.messages[0];
      EXPECT_TRUE(notes.unknownProperties.empty()) << notes.unknownProperties.begin()->first;
    }
  }
}

// The samples end in CR LF, so a match also proves that nothing follows the value on its line. The
// comma inside the category "Golf, Tennis" must come out as "\,", since a bare comma separates
// categories.
TEST(ContactVcard, WritesTheStandardPropertiesEachVersionDefines) {
  const Contact contact = FullContact();
  const std::string v4 = ContactToVcard(contact, VcardVersion::V4);
  for (const char* line :
       {"VERSION:4.0\r\n", "N:Ångström;Jürgen;Q;Dr.;\r\n", "FN:Dr. Jürgen Q. Ångström\r\n",
        "ORG:Müller\\, Söhne\\; Partner\r\n", "TEL;VALUE=text;TYPE=work,voice:+49 30 1234\r\n",
        "TEL;VALUE=text;TYPE=home,fax:+49 30 5679\r\n", "TEL;VALUE=text;TYPE=cell:+49 170 5555\r\n",
        "BDAY:--0229\r\n", "ANNIVERSARY:19950618\r\n", "RELATED;TYPE=spouse;VALUE=text:Maria\r\n",
        "CATEGORIES:Customers,Golf\\, Tennis,VIP\r\n",
        "ADR;TYPE=home;X-QV-KIND=H:;;Seeweg 1;Potsdam;Brandenburg;14467;\r\n"})
    EXPECT_NE(v4.find(line), std::string::npos) << line;
  const std::string v3 = ContactToVcard(contact, VcardVersion::V3);
  // Version 3.0 defines neither ANNIVERSARY nor RELATED, so the same data goes out under X- names,
  // and its dates carry hyphens: --0229 in 4.0 is --02-29 here.
  for (const char* line :
       {"VERSION:3.0\r\n", "TEL;TYPE=work,voice:+49 30 1234\r\n", "BDAY:--02-29\r\n",
        "X-ANNIVERSARY:1995-06-18\r\n", "X-SPOUSE:Maria\r\n", "assoc1.X-QV-ASSOCIATE:Anna Alt\r\n"})
    EXPECT_NE(v3.find(line), std::string::npos) << line;
  EXPECT_EQ(v3.find("RELATED"), std::string::npos);
  // The UID depends on the contact's number alone: asking twice for 42 gives the same one, 43
  // gives another. A card exported again thus names the same contact.
  EXPECT_EQ(ContactUid(42), ContactUid(42));
  EXPECT_NE(ContactUid(42), ContactUid(43));
  EXPECT_NE(v4.find("UID:" + ContactUid(42) + "\r\n"), std::string::npos);
}

TEST(ContactVcard, CardsOfOtherProgramsFillTheFieldsByTheirTypes) {
  CardNotes notes;
  const std::vector<Contact> qp = ReadContacts(ReadFixture("quoted_printable_21.vcf"), notes);
  ASSERT_EQ(qp.size(), 1u);
  EXPECT_EQ(qp[0].lastName, "Müller");
  EXPECT_EQ(qp[0].firstName, "Jürgen");
  EXPECT_EQ(qp[0].company, "Brückenbau");
  EXPECT_EQ(qp[0].phone1, "+49 30 1234");
  EXPECT_EQ(qp[0].mobile, "+49 170 5555");
  EXPECT_EQ(qp[0].fax1, "+49 30 9999");
  EXPECT_EQ(qp[0].address1, "Hauptstraße 5");
  EXPECT_EQ(qp[0].city, "Berlin");
  EXPECT_EQ(qp[0].country, "Germany");
  // The two lines of the notes are joined by CR LF here, while the CSV reader gives a bare LF.
  // Soft line breaks of the encoding leave no trace in the text.
  EXPECT_EQ(qp[0].notes,
            "Erste Zeile mit einem langen Text, der weich umbrochen wird\r\nZweite Zeile äöü");

  const std::vector<Contact> photos = ReadContacts(ReadFixture("photos.vcf"), notes);
  for (const Contact& photo : photos) {
    const auto kept = std::find_if(photo.kept.begin(), photo.kept.end(),
                                   [](const auto& k) { return k.property.name == "PHOTO"; });
    // Must stop the test on failure, because the iterator is dereferenced next.
    ASSERT_NE(kept, photo.kept.end()) << "kept as the card gave it";
    EXPECT_FALSE(kept->IsOriginal());
    EXPECT_EQ(kept->property.value.substr(0, 8), "/9j/4AAQ");
  }
  EXPECT_EQ(photos[1].phone2, "555-0202");  // TYPE=HOME
}

TEST(ContactVcard, ACardWithoutNTakesItsNameFromFn) {
  CardNotes notes;
  const std::vector<Contact> contacts = ReadContacts(ReadFixture("names.vcf"), notes);
  ASSERT_EQ(contacts.size(), 3u);
  // A single FN is taken apart into four fields.
  EXPECT_EQ(contacts[0].salutation, "Dr.");
  EXPECT_EQ(contacts[0].firstName, "Ann");
  EXPECT_EQ(contacts[0].middleInitial, "B");
  EXPECT_EQ(contacts[0].lastName, "Carter");
  EXPECT_EQ(contacts[1].lastName, "Cher");  // one word: the last name
  EXPECT_EQ(contacts[1].firstName, "");
  EXPECT_EQ(contacts[2].company, "Acme Widgets");  // a company card has no person's name
  EXPECT_EQ(contacts[2].lastName, "");
}

TEST(ContactVcard, DatesWithoutAYearKeepMonthAndDay) {
  CardNotes notes;
  const std::vector<Contact> contacts = ReadContacts(ReadFixture("dates_without_year.vcf"), notes);
  ASSERT_EQ(contacts.size(), 4u);
  // Stored dates put the month first, then the day, then the year if there is one: 0229 has no
  // year, 02281970 has one, and 06 is a month alone. February 29 is accepted without a year
  // because some years have it.
  EXPECT_EQ(contacts[0].birthday, "0229");
  EXPECT_EQ(contacts[0].anniversary, "06");
  EXPECT_EQ(contacts[1].birthday, "1224");
  EXPECT_EQ(contacts[1].anniversary, "0517");
  EXPECT_EQ(contacts[2].birthday, "02281970");
  EXPECT_EQ(contacts[3].birthday, "");
  // No date at all: kept as the card gave it.
  ASSERT_FALSE(contacts[3].kept.empty());
  // February has no 30th in any year, so the birthday stays empty and the property is kept as one
  // without a field. As nothing is lost, no message is due.
  EXPECT_EQ(contacts[3].kept.back().property.value, "--02-30");
  EXPECT_FALSE(contacts[3].kept.back().IsOriginal());
  EXPECT_EQ(notes.messages, std::vector<std::string>{});
}

TEST(ContactVcard, TwoHundredCategoriesAllArrive) {
  CardNotes notes;
  const std::vector<Contact> contacts =
      ReadContacts(ReadFixture("two_hundred_categories.vcf"), notes);
  // The count shows that none is dropped, the first and last names that the order holds.
  ASSERT_EQ(contacts[0].categories.size(), 200u);
  EXPECT_EQ(contacts[0].categories.front(), "Category 001");
  EXPECT_EQ(contacts[0].categories.back(), "Category 200");
}

// What has no field is kept as the card gave it, and the originals of what
// filled fields beside them (the suffix is the name's original's): nothing
// to report.
TEST(ContactVcard, WhatHasNoFieldIsKeptAsTheCardGaveIt) {
  CardNotes notes;
  // Three untyped TEL and three ADR lines meet two places each: the first two fill them in card
  // order and the third is kept.
  const std::string card =
      "BEGIN:VCARD\nVERSION:3.0\nN:Doe;Jane;;;Jr.\nEMAIL;TYPE=work:jane@example.com\n"
      "item1.EMAIL:j@example.org\nitem1.X-ABLABEL:Club\nURL:x\n"
      "TEL:1\nTEL:2\nTEL:3\nADR:;;a;;;;\nADR:;;b;;;;\nADR:;;c;;;;\nEND:VCARD\n";
  const std::vector<Contact> contacts = ReadContacts(card, notes);
  ASSERT_EQ(contacts.size(), 1u);
  const Contact& jane = contacts[0];
  EXPECT_EQ(jane.phone2, "2");
  EXPECT_EQ(jane.address1, "a");
  EXPECT_EQ(jane.address12, "b");
  // Sorts the kept items into two lists, each still in card order, with the group put back in
  // front of the name as in "item1.EMAIL".
  std::vector<std::string> kept, originals;
  for (const Contact::Kept& item : jane.kept)
    (item.IsOriginal() ? originals : kept)
        .push_back((item.property.group.empty() ? "" : item.property.group + ".") +
                   item.property.name + ":" + item.property.value);
  EXPECT_EQ(kept,
            (std::vector<std::string>{"EMAIL:jane@example.com", "item1.EMAIL:j@example.org",
                                      "item1.X-ABLABEL:Club", "URL:x", "TEL:3", "ADR:;;c;;;;"}));
  EXPECT_EQ(originals, (std::vector<std::string>{"N:Doe;Jane;;;Jr.", "TEL:1", "TEL:2",
                                                 "ADR:;;a;;;;", "ADR:;;b;;;;"}));
  // These indexes count both sorts of item together: 0 is the original N, 1 the first EMAIL.
  EXPECT_TRUE(jane.kept[1].property.HasType("work"));
  // An original names the fields its property answers for, even those it left empty, as the middle
  // initial and salutation are here.
  EXPECT_EQ(jane.kept[0].fields,
            (std::vector<std::string>{"LAST_NAME", "FIRST_NAME", "MIDDLE_INITIAL", "SALUTATION"}));
  EXPECT_EQ(notes.messages, std::vector<std::string>{});
  EXPECT_TRUE(notes.unknownProperties.empty());
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// Whatever a contact holds, each card written reads back as that one card.
TEST(ContactVcard, AnyValueIsWrittenSoThatTheCardReadsBack) {
  Contact tel;
  tel.lastName = "Tel";
  // Written raw, the line feed would end the TEL line and the text after it would close the card
  // early.
  tel.phone1 = "+1-555;ext=102\nEND:VCARD";  // a tel: shape, but not its characters
  Contact kind;
  kind.lastName = "Kind";
  kind.address1 = "Main 1";
  // Gives the contact a second address, the part of the card that the kind belongs to.
  kind.address12 = "1 Lane";
  // In a parameter, a bare colon would start the value and a line feed would end the line.
  kind.secondKind = ":\nX";  // no kind the records hold
  for (const Contact& contact : {tel, kind}) {
    for (VcardVersion version : {VcardVersion::V4, VcardVersion::V3}) {
      VcardFile file;
      VcardProblem refusal;
      ASSERT_TRUE(ReadVcardFile(ContactToVcard(contact, version), "UTF-8", file, refusal));
      // A value that broke out of its line would show as a wrong number of cards or as a skipped
      // one.
      ASSERT_EQ(file.cards.size(), 1u) << ContactToVcard(contact, version);
      EXPECT_TRUE(file.skippedCards.empty());
      CardNotes notes;
      const Contact back = CardToContact(file.cards[0], notes);
      EXPECT_EQ(back.phone1, contact.phone1);
      EXPECT_EQ(back.address12, contact.address12);
    }
  }
}

}  // namespace
}  // namespace qv
