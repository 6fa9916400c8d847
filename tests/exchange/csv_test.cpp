/*
 * Checks the CSV code on two levels: text to rows and back, and rows to contacts and back. ReadCsv
 * or ReadCsvRows splits the text; a CsvContactReader is then built from the header row and applied
 * to the rows after it, so the header decides what each field means. Besides the program's own
 * columns, those of Google and Outlook are read from fixtures and written and read again. What
 * finds no place shows up in UnknownColumns, in the messages or in the contact's kept properties,
 * and the tests look at these as closely as at the fields.
 */
#include "exchange/csv.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "contact_samples.h"
#include "exchange/contact_csv.h"
#include "exchange/contact_csv_dialects.h"
#include "exchange/text_source.h"
#include "fixture_files.h"
#include "piece_bytes.h"

namespace qv {

// GoogleTest finds this by argument-dependent lookup when a comparison of addresses fails. It
// therefore stands outside the unnamed namespace, which that lookup would not search.
void PrintTo(const KeptAddress& address, std::ostream* out) {
  *out << address.value << " (";
  for (const std::string& type : address.types) *out << type << " ";
  *out << (address.preferred ? "preferred)" : ")");
}

namespace {

using testing::ReadFixture;

// Records a refusal with its line and message but still returns the rows read so far, since an
// ASSERT macro cannot be used in a function that returns a value.
std::vector<CsvRow> ReadOrFail(const std::string& text) {
  std::vector<CsvRow> rows;
  CsvProblem problem;
  EXPECT_TRUE(ReadCsv(text, rows, problem)) << problem.line << ": " << problem.message;
  return rows;
}

TEST(Csv, QuotedFieldsHoldSeparatorsQuotesAndLineEnds) {
  // The byte order mark in front must not become part of the first field's name.
  const std::vector<CsvRow> rows = ReadOrFail(
      "\xEF\xBB\xBF"
      "a,b,c\r\n\"x, y\",\"say \"\"hi\"\"\",\"two\r\nlines\"\n\nlast,,\n");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].fields, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(rows[1].fields, (std::vector<std::string>{"x, y", "say \"hi\"", "two\nlines"}));
  EXPECT_EQ(rows[2].fields, (std::vector<std::string>{"last", "", ""}));
  EXPECT_EQ(rows[2].line, 5);
  // A header of semicolons, as some spreadsheets write.
  EXPECT_EQ(ReadOrFail("a;b\n1;\"2;3\"\n")[1].fields, (std::vector<std::string>{"1", "2;3"}));
}

TEST(Csv, WrittenFieldsReadBack) {
  // Spaces at the edges must survive, and the empty last field must still count as a field.
  const std::vector<std::string> fields = {"plain",      "with, comma", "with \"quote\"",
                                           "two\nlines", " padded ",    ""};
  std::string out;
  AppendCsvRow(out, fields);
  // A second row shows that the first one was ended properly after its empty last field.
  AppendCsvRow(out, {"x"});
  const std::vector<CsvRow> rows = ReadOrFail(out);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].fields, fields);
}

TEST(Csv, BadInputIsRefusedNamingTheLine) {
  struct Case {
    std::string text;
    int line;
    const char* words;
  };
  // The text with the NUL is built with its length, 9, because a plain literal would be cut off at
  // the NUL. The line expected is that of the fault, so the stray byte in the third line gives 3.
  const Case cases[] = {
      {ReadFixture("unbalanced_quotes.csv"), 2, "never ends"},
      {"a,b\nx,y\"z\n", 2, "does not start"},
      {"a,b\n\"x\"y,z\n", 2, "after the closing quote"},
      {std::string("a,b\nx,\0y\n", 9), 2, "NUL"},
      {"a,b\nx,y\ncaf\xE9,z\n", 3, "UTF-8"},
  };
  for (const Case& c : cases) {
    std::vector<CsvRow> rows;
    CsvProblem problem;
    EXPECT_FALSE(ReadCsv(c.text, rows, problem)) << c.words;
    EXPECT_EQ(problem.line, c.line) << c.words;
    EXPECT_NE(problem.message.find(c.words), std::string::npos) << problem.message;
  }
}

// Header and row are written by separate calls, so the test also holds their columns in step: a
// shift by one would put values into the wrong fields.
TEST(ContactCsv, EveryFieldComesBackThroughTheOwnColumns) {
  Contact written = testing::FullContact();
  // More e-mail addresses than columns: the last column takes the rest.
  const std::vector<KeptAddress> emails = {{"jq@example.de", {"work"}, true},
                                           {"juergen@example.org", {"home"}, false},
                                           {"j.a@example.com", {}, false},
                                           {"old@example.net", {"other", "x-old"}, false}};
  const std::vector<KeptAddress> webs = {{"https://example.de/a,b", {"work"}, false}};
  for (const KeptAddress& email : emails) AddKeptAddress(written, "EMAIL", email);
  for (const KeptAddress& web : webs) AddKeptAddress(written, "URL", web);
  std::string out;
  AppendCsvRow(out, ContactCsvHeader());
  AppendCsvRow(out, ContactToCsvRow(written));
  const std::vector<CsvRow> rows = ReadOrFail(out);
  const CsvContactReader reader(rows[0].fields);
  // Shows that the reader knows each column name that ContactCsvHeader writes.
  EXPECT_TRUE(reader.UnknownColumns().empty());
  Contact read;
  std::vector<std::string> messages;
  ASSERT_TRUE(reader.Read(rows[1], read, messages));
  EXPECT_TRUE(messages.empty()) << messages[0];
  for (const ContactField& field : ContactFields())
    EXPECT_EQ(field.Of(read), field.Of(written)) << field.column;
  for (const ContactMemo& memo : ContactMemos()) EXPECT_EQ(read.*memo.member, written.*memo.member);
  // All categories share one column, yet the one with a comma in its name comes back whole rather
  // than as two.
  EXPECT_EQ(read.categories, (std::vector<std::string>{"Customers", "Golf, Tennis", "VIP"}));
  // Compares value, types and preferred mark in order, so the addresses packed together in the
  // last column must come apart again with their types.
  EXPECT_EQ(KeptAddressesOf(read, "EMAIL"), emails);
  EXPECT_EQ(KeptAddressesOf(read, "URL"), webs);
}

TEST(ContactCsv, GoogleContactsColumns) {
  const std::vector<CsvRow> rows = ReadOrFail(ReadFixture("google.csv"));
  const CsvContactReader reader(rows[0].fields);
  // A column the reader cannot place is listed here, and the row is still read.
  EXPECT_EQ(reader.UnknownColumns(), (std::vector<std::string>{"Organization 1 - Type"}));
  Contact c;
  std::vector<std::string> messages;
  ASSERT_TRUE(reader.Read(rows[1], c, messages));
  EXPECT_EQ(c.firstName, "Ann");
  EXPECT_EQ(c.middleInitial, "Beth");  // cut to the initial when stored, with a report
  EXPECT_EQ(c.lastName, "Carter");
  EXPECT_EQ(c.aka, "Annie");
  // Dates are stored as month, day and year without separators, so this is April 5, 1980.
  EXPECT_EQ(c.birthday, "04051980");
  EXPECT_EQ(c.notes, "Met at the fair\nLikes tea");
  EXPECT_EQ(c.categories, (std::vector<std::string>{"Friends", "Golf"}));
  EXPECT_EQ(c.mobile, "+1 555 0101");
  EXPECT_EQ(c.phone1, "+1 555 0102");
  EXPECT_EQ(c.fax1, "+1 555 0199");
  EXPECT_EQ(c.address1, "1 Elm St");
  EXPECT_EQ(c.city, "Springfield");
  EXPECT_EQ(c.zip, "62701");
  EXPECT_EQ(c.company, "Carter & Sons");
  EXPECT_EQ(c.title, "Owner");
  EXPECT_EQ(c.spouse, "Bob Carter");
  EXPECT_EQ(c.anniversary, "06182005");
  // A star in front of the type marks the preferred address and does not become part of the type.
  EXPECT_EQ(KeptAddressesOf(c, "EMAIL"),
            (std::vector<KeptAddress>{{"ann@example.com", {"work"}, true}}));  // "* Work"
}

TEST(ContactCsv, OutlookColumns) {
  const std::vector<CsvRow> rows = ReadOrFail(ReadFixture("outlook.csv"));
  const CsvContactReader reader(rows[0].fields);
  Contact c;
  std::vector<std::string> messages;
  ASSERT_TRUE(reader.Read(rows[1], c, messages));
  EXPECT_EQ(c.salutation, "Mr.");
  EXPECT_EQ(c.firstName, "John");
  EXPECT_EQ(c.lastName, "Public");
  EXPECT_EQ(c.company, "Widget Works");
  EXPECT_EQ(c.title, "Sales Manager");
  EXPECT_EQ(c.address1, "200 Market St");
  EXPECT_EQ(c.city, "Boston");
  EXPECT_EQ(c.zip, "02110");
  // The second address has its own set of members, and secondKind tells its use: H is what a card
  // writes as TYPE=home.
  EXPECT_EQ(c.address12, "12 Oak Rd");
  EXPECT_EQ(c.address22, "Apt 3");
  EXPECT_EQ(c.city2, "Newton");
  EXPECT_EQ(c.secondKind, "H");
  EXPECT_EQ(c.phone1, "617 555 0100");
  EXPECT_EQ(c.phone2, "617 555 0120");
  EXPECT_EQ(c.fax1, "617 555 0110");
  EXPECT_EQ(c.mobile, "617 555 0130");
  EXPECT_EQ(c.pager, "617 555 0140");
  EXPECT_EQ(c.anniversary, "06182005");
  EXPECT_EQ(c.birthday, "");  // 0/0/00: none
  EXPECT_EQ(c.categories, (std::vector<std::string>{"Customers", "VIP"}));
  EXPECT_EQ(c.referral, "Mary Major");
  EXPECT_EQ(c.spouse, "Jane");
  EXPECT_EQ(c.notes, "Prefers mornings");
  // The messages are checked by position, so their order counts as well. The last is compared
  // whole, to fix the form: line number, name, then what was left out.
  ASSERT_EQ(messages.size(), 3u) << ::testing::PrintToString(messages);
  EXPECT_NE(messages[0].find("Jr."), std::string::npos);
  EXPECT_NE(messages[1].find("country \"USA\" has no field; left out"), std::string::npos);
  EXPECT_EQ(messages[2], "line 2 (John Public): no field for Department; left out");
  EXPECT_EQ(KeptAddressesOf(c, "EMAIL"),
            (std::vector<KeptAddress>{{"john@example.com", {}, false}}));
}

// What Google's and Outlook's columns carry comes back through them: the
// names of the columns written are those the reader knows.
TEST(ContactCsv, GoogleAndOutlookColumnsReadBack) {
  Contact written = testing::FullContact();
  written.secondKind = "2";  // two work addresses: Outlook's business and other one
  // The sample's own birthday, 0229, has no year; this one makes it a full date.
  written.birthday = "02281970";
  // The preferred address is added second so that the two dialects differ: Google keeps the order
  // and the mark, while Outlook can only show the preference by moving that address to the front.
  AddKeptAddress(written, "EMAIL", {"private@example.de", {"home"}, false});
  AddKeptAddress(written, "EMAIL", {"jq@example.de", {"work"}, true});
  AddKeptAddress(written, "URL", {"https://example.de/", {"work"}, false});
  for (CsvDialect dialect : {CsvDialect::Google, CsvDialect::Outlook}) {
    const bool google = dialect == CsvDialect::Google;
    std::string out;
    AppendCsvRow(out, DialectCsvHeader(dialect));
    AppendCsvRow(out, ContactToDialectCsvRow(written, dialect));
    const std::vector<CsvRow> rows = ReadOrFail(out);
    const CsvContactReader reader(rows[0].fields);
    // An unknown column here would mean that the writer and the reader disagree on a name.
    EXPECT_EQ(reader.UnknownColumns(), std::vector<std::string>{});
    Contact read;
    std::vector<std::string> messages;
    ASSERT_TRUE(reader.Read(rows[1], read, messages));
    // Outlook's other address has no use of its own: it comes back as the
    // second work address, and says so.
    ASSERT_EQ(messages.size(), google ? 0u : 1u) << ::testing::PrintToString(messages);
    if (!google) {
      EXPECT_NE(messages[0].find("written back as work"), std::string::npos);
    }
    // Pointers to members let one loop compare the fields that both dialects carry. The failure
    // text starts with 1 for Google and 0 for Outlook.
    for (std::string Contact::*member :
         {&Contact::salutation, &Contact::firstName,   &Contact::middleInitial,
          &Contact::lastName,   &Contact::company,     &Contact::title,
          &Contact::phone1,     &Contact::phone2,      &Contact::fax1,
          &Contact::fax2,       &Contact::mobile,      &Contact::pager,
          &Contact::address1,   &Contact::address2,    &Contact::address3,
          &Contact::city,       &Contact::state,       &Contact::zip,
          &Contact::country,    &Contact::secondKind,  &Contact::address12,
          &Contact::city2,      &Contact::state2,      &Contact::zip2,
          &Contact::birthday,   &Contact::anniversary, &Contact::spouse,
          &Contact::referral,   &Contact::notes})
      EXPECT_EQ(read.*member, written.*member) << google << " " << written.*member;
    EXPECT_EQ(read.categories, written.categories);
    // Only Google's columns are expected to bring back the other name, the associates, and the
    // types and marks of e-mail addresses.
    if (google) {
      EXPECT_EQ(read.aka, written.aka);
      EXPECT_EQ(read.associates[2].name, written.associates[2].name);
      EXPECT_EQ(KeptAddressesOf(read, "EMAIL"), KeptAddressesOf(written, "EMAIL"));
    } else {  // no types: the preferred address first
      EXPECT_EQ(KeptAddressesOf(read, "EMAIL"),
                (std::vector<KeptAddress>{{"jq@example.de", {}, false},
                                          {"private@example.de", {}, false}}));
    }
    // Only the address itself is compared, not its type, as the check serves both dialects.
    ASSERT_EQ(KeptAddressesOf(read, "URL").size(), 1u);
    EXPECT_EQ(KeptAddressesOf(read, "URL")[0].value, "https://example.de/");
  }
}

TEST(ContactCsv, ARowWithMoreFieldsThanTheHeaderIsSkipped) {
  // Three fields stand under two columns, so the last one has no header to give it a meaning.
  const std::vector<CsvRow> rows = ReadOrFail("Last Name,Company\nSmith,Acme,extra\n");
  const CsvContactReader reader(rows[0].fields);
  Contact c;
  std::vector<std::string> messages;
  // The refusal concerns this row alone: Read returns false and explains itself in a message, and
  // skipping the row is left to the caller.
  EXPECT_FALSE(reader.Read(rows[1], c, messages));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("line 2"), std::string::npos);
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// A row keeps the originals of the fields whose characters the code page
// lacks, and of no others: the line ends of notes and between categories
// are no characters of a field.
TEST(ContactCsv, OnlyTextTheCodePageLacksKeepsItsOriginal) {
  // Built straight from column names, with no CSV text involved, so each row below has to supply
  // its own line number.
  const CsvContactReader reader({"Last Name", "Categories", "Notes"});
  // In the last case one Cyrillic surname calls for two originals, N and FN, since both carry the
  // name, while the plain category and note add none. In the third only the note has characters to
  // lose, so NOTE stands alone.
  const struct {
    std::vector<std::string> fields;
    std::vector<std::string> keptNames;
  } cases[] = {
      {{"Smith", "Friends;Work", "Call first\nthen write"}, {}},
      {{"Smith", "", "Call first\n\n"}, {}},
      {{"Smith", "Friends", "Call first\nЗвонить после 18:00"}, {"NOTE"}},
      {{"Иванов", "Work", "plain"}, {"N", "FN"}},
  };
  for (const auto& each : cases) {
    CsvRow row;
    row.line = 2;
    row.fields = each.fields;
    Contact contact;
    std::vector<std::string> messages;
    ASSERT_TRUE(reader.Read(row, contact, messages)) << each.fields[2];
    std::vector<std::string> kept;
    for (const Contact::Kept& original : contact.kept) kept.push_back(original.property.name);
    // Both lists are sorted because only which originals are kept matters here, not their order.
    std::sort(kept.begin(), kept.end());
    std::vector<std::string> expected = each.keptNames;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(kept, expected) << each.fields[0] << " / " << each.fields[2];
  }
}

// Numbers in headers and values are read without throwing or overflowing:
// one too large for its place makes the column or the value unknown.
TEST(ContactCsv, NumbersTooLargeForTheirPlaceAreNoNumbers) {
  // 4294967297 is 2^32 + 1: cut to 32 bits it would pass for address 1. Such a column has to be
  // reported as unknown instead of filling a place that is not its own.
  const CsvContactReader reader({"Given Name", "Phone 99999999999 - Value",
                                 "Phone 99999999999 - Type", "Address 4294967297 - Street",
                                 "Phone 2 - Value", "Birthday"});
  EXPECT_EQ(reader.UnknownColumns(),
            (std::vector<std::string>{"Phone 99999999999 - Value", "Phone 99999999999 - Type",
                                      "Address 4294967297 - Street"}));
  CsvRow row;
  row.line = 2;
  // The second to fourth values stand under the unknown columns and must not reach the contact.
  row.fields = {"Ann", "1", "Home", "1 Elm St", "555", "2/28/99999999999"};
  Contact contact;
  std::vector<std::string> messages;
  // The impossible birthday does not cost the row: it is read, and only that field stays empty.
  ASSERT_TRUE(reader.Read(row, contact, messages));
  // The number under Phone 2 lands in the first phone field, as the unknown phone column takes up
  // no place.
  EXPECT_EQ(contact.phone1, "555");
  EXPECT_EQ(contact.birthday, "");
  // The last of these has the month 2^32 + 2, which cut to 32 bits would give a believable
  // February 28, 1970. A year below zero is refused too.
  for (const char* date : {"2/28/99999999999", "99999999999/1/1970", "2/4294967326/1970",
                           "02/28/-1", "4294967298/28/1970"})
    EXPECT_EQ(ParseExchangeDate(date), std::nullopt) << date;
  EXPECT_EQ(ParseExchangeDate("2/28/1970"), "02281970");
}

// Read in pieces of any size, a CSV file gives the rows (or the refusal)
// it gives when read whole, a field longer than a read block too.
TEST(Csv, ReadingInPiecesGivesWhatReadingWholeGives) {
  std::vector<std::string> texts;
  // The fixtures include one with unbalanced quotes, so refusals are compared as well as rows.
  for (const std::string& name : testing::FixturesEndingIn(".csv"))
    texts.push_back(ReadFixture(name));
  // Of the three quotes at the end, the first two stand for one quote in the value and the third
  // closes the field. The header makes the semicolon the separator, and a quoted line end is
  // included too.
  texts.push_back("a;b\r\n\"x\r\ny\";\"" + std::string(150000, 'q') + "\"\"\"\r\n");
  texts.push_back("a,b\n1,\"never ends\n");
  for (const std::string& text : texts) {
    std::vector<CsvRow> whole, pieces;
    CsvProblem wholeProblem, piecesProblem;
    const bool read = ReadCsv(text, whole, wholeProblem);
    testing::PieceBytes trickle(text);
    const bool readInPieces = ReadCsvRows(
        trickle,
        [&](CsvRow&& row) {
          // Each row is handed over by itself and moved into the list, so the long field is not
          // copied.
          pieces.push_back(std::move(row));
          return true;
        },
        piecesProblem);
    // The two results must agree, not succeed: a text refused both ways passes if line and message
    // match too. The failure text is cut to 80 characters, as one input is longer than 150000.
    EXPECT_EQ(readInPieces, read) << text.substr(0, 80);
    EXPECT_EQ(piecesProblem.line, wholeProblem.line);
    EXPECT_EQ(piecesProblem.message, wholeProblem.message);
    // This holds after a refusal as well: both ways must have delivered the same rows before it.
    // The test stops on a difference, as the loop indexes both lists by one count.
    ASSERT_EQ(pieces.size(), whole.size());
    for (std::size_t i = 0; i < whole.size(); ++i) {
      EXPECT_EQ(pieces[i].fields, whole[i].fields);
      EXPECT_EQ(pieces[i].line, whole[i].line);
    }
  }
  std::vector<CsvRow> rows;
  CsvProblem problem;
  // Second from the end is the text with the long field. Agreement alone would miss a mistake that
  // both ways share, so its row is also compared with fixed values.
  ASSERT_TRUE(ReadCsv(texts[texts.size() - 2], rows, problem));
  EXPECT_EQ(rows[1].fields, (std::vector<std::string>{"x\ny", std::string(150000, 'q') + "\""}));
}

}  // namespace
}  // namespace qv
