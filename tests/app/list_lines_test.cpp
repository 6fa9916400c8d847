/*
 * Checks the text lines that ListLineBuilder makes for the record lists, one heading ('H') and one
 * row ('D') for each file and key. The fixture clears the files and fills the field buffers with
 * one known record, so nothing is read from disk; Line then builds a line from those buffers, and
 * the tests compare it byte for byte with CP437 text padded to 255. Set must follow the clearing
 * in SetUp, and a test may overwrite single fields before it builds its line.
 */
#include "app/list_lines.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "records/field_tables.h"
#include "app/search.h"
#include "platform/cp437.h"
#include "util/dates.h"
#include "tests/records/test_files.h"

namespace qv {
namespace {

// The texts below are written as the user reads them; the program holds
// them in CP437, so they are converted at run time, apart from the
// compile-time literals the program itself uses.
std::string Cp(const char* utf8) { return Utf8ToCp437(utf8); }
// Cuts as well as pads, and counts bytes. Text with arrows or bars must therefore go through Cp
// first: "│" is three bytes in UTF-8 but one in CP437.
std::string Pad(const std::string& text, std::size_t width) {
  std::string padded = text.substr(0, width);
  padded.resize(width, ' ');
  return padded;
}
// A line is 255 characters, and the buffer has one more for the terminating zero.
std::string Line(char kind, int file, int key) {
  char out[256];
  ListLineBuilder(out, kind, file, key);
  return out;
}

// Field values have a fixed width and no terminator, so the text is padded to the full field
// length; a shorter copy would leave the end of the former value behind. An unknown name stops
// here, before the pointer is used, and fails the test.
void Set(int file, const char* name, const std::string& text) {
  FieldVar* field = FindField(file, name);
  ASSERT_NE(field, nullptr) << name;
  const std::string value = Pad(text, field->length);
  std::memcpy(field->value, value.data(), field->length);
}

class ListLinesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DatesInit();
    // The buffers belong to the program and outlive a test, so every file is cleared; otherwise a
    // field changed by one test would show up in the next.
    for (int file = 1; file <= kApplicationFileCount; ++file) {
      File(file).RecordLength();
      File(file).Clear();
    }
    // The arguments are day, month, year. The stored form is kept in members so that the expected
    // rows can pass the same value to ListDateText.
    birthday_ = ComposeStoredDate(15, 3, 1960);
    married_ = ComposeStoredDate(2, 6, 1985);
    when_ = ComposeStoredDate(24, 12, 2026);
    Set(1, "COMPANY", "Acme Supply Co.");
    Set(1, "LAST_NAME", "Smith");
    Set(1, "FIRST_NAME", "Jane");
    Set(1, "TITLE", "Buyer");
    Set(1, "PHONE1", "(217) 555-0100");
    Set(1, "CITY", "Springfield");
    Set(1, "STATE", "Illinois");
    Set(1, "ZIPCODE", "62701");
    Set(1, "COUNTRY", "USA");
    Set(1, "AKA", "J.S.");
    Set(1, "BIRTHDAY", birthday_);
    Set(1, "MARRIED", married_);
    Set(1, "SPOUSES_NAME", "John");
    Set(2, "CITY2", "Columbus");
    Set(2, "STATE2", "Ohio");
    Set(2, "ZIPCODE2", "43215");
    Set(2, "REFERRAL", "Ann Lee");
    Set(2, "ASSOCIATE1", "Bob Ray");
    Set(2, "ASSOCIATE2", "Cy Young");
    Set(2, "ASSOCIATE3", "Di Fox");
    // Files 3 and 7 share these fields. The time is made of four of them: " 9", "3", "0" and "am"
    // appear in the row as " 9:30am".
    for (int file : {3, 7}) {
      Set(file, "WHDY", when_);
      Set(file, "HR", " 9");
      Set(file, "TMIN", "3");
      Set(file, "MIN", "0");
      Set(file, "AM", "am");
      Set(file, "WHT", "Call:");
      Set(file, "DSC", "Discuss the new contract");
      Set(file, "NAME", "Jane Smith");
      Set(file, "CO", "Acme Supply Co.");
    }
    Set(7, "RSLT", "Made");
    Set(4, "CTGRY", "Customer");
    Set(4, "NAME", "Jane Smith");
    Set(4, "COMPANY", "Acme Supply Co.");
    Set(8, "CATEGORIES", "Customer");
  }
  std::string birthday_, married_, when_;
};

// Keys listed together in the table share one heading. The texts are written without their
// trailing blanks, which Pad adds after the conversion, so the blanks inside a text matter but
// those at its end do not.
TEST_F(ListLinesTest, EveryHeadingIsTheFixedTextPaddedTo255) {
  const struct {
    int file;
    std::vector<int> keys;
    const char* text;
  } headings[] = {
      {1,
       {1, 2, 14},
       " Company↓     (Use ↔↕ to Move: More►)     │ Last, First Name↓        (More►)       │ "
       "Title↓          (◄More►)                 │ Phone↓      (◄More►)      │ City↓             "
       "(◄More)"},
      {1,
       {3},
       " Last, First Name↓         (Use ↔↕)     │ Company↓              (More►)            │ "
       "Title↓              (◄More►)             │ Phone↓       (◄More►)     │ City↓           "
       "(◄More)"},
      {1,
       {4},
       " First, Last Name↓     (Use ↔↕)        │ Company↓         (More►)                 │ Title↓ "
       "            (◄More►)              │ Phone↓      (◄More►)      │ City↓         (◄More)"},
      {1,
       {5},
       " A/K/A↓    (Use ↔↕ to Navigate: More►)    │ First, Last Name↓       (More►)       │ Phone↓ "
       "     (◄More)"},
      {1,
       {6},
       " Title↓    (Use ↔↕ to Navigate: More►)    │ Company↓             (More►)             │ "
       "First, Last Name↓       (◄More►)      │ Phone↓      (◄More►)      │ City↓             "
       "(◄More)"},
      {1,
       {7},
       " City↓ (↔↕)  │ Company↓             (More►)             │ First, Last Name↓       (◄More►) "
       " "
       "    │ Title↓          (◄More►)                 │ Phone↓          (◄More)"},
      {1,
       {8},
       " State↓ │ City↓       │ Company↓             (◄More►)            │ First, Last Name↓       "
       " "
       "(◄More►)     │ Title↓           (◄More)"},
      {1,
       {9},
       " Zip Code↓ │ City↓                                    │ State↓         (More►)             "
       "      │ Company↓                    (◄More►)     │ First, Last Name↓                  "
       "(◄More)"},
      {1,
       {10},
       " Country↓   (Use ↔↕ to Navigate: More►)   │ Company↓             (More►)             │ "
       "First, Last Name↓        (◄More►)     │ Phone↓               (◄More)"},
      {1,
       {11},
       " Birthday↓  │ First, Last Name↓   (Use↔↑↓)          │ Phone↓        (More►)     │ Company↓ "
       "            (◄More►)            │ Title:           (◄More)"},
      {1,
       {12},
       " Married↓   │ First, Last Name↓   (Use↔↑↓)          │ Phone↓         (More►)    │ Company↓ "
       "             (◄More►)           │ Title↓        (◄More)"},
      {1, {13}, " Name of Spouse↓ │ Name of Contact↓     (Use ↔↕ keys)    │ Company↓"},
      {2, {1, 2}, " Secondary City↓     (Use ↔↕ to Move:)    │ State↓"},
      {2, {3}, " Secondary State↓     (Use ↔↕ to Move)    │ Secondary City↓ "},
      {2, {4}, " Zip Code↓  │ City↓        (Use ↔↕ to Navigate)        │ State↓   "},
      {2, {5}, " Referred By↓     (Use ↕ to Choose)"},
      {2, {6}, " Associate #1↓     (Use ↕ to Choose)"},
      {2, {7}, " Associate #2↓     (Use ↕ to Choose)"},
      {2, {8}, " Associate #3↓     (Use ↕ to Choose)"},
      {3,
       {1, 2},
       " Scheduled Items↓        (use ↕↔ to navigate)     │ Name↓           (more►)                "
       " │ Company↓             (◄More)"},
      {4,
       {1, 2},
       " Category↓                                │ Name↓                     (◄More►)       │ "
       "Company↓               (◄More)"},
      {7,
       {1, 2},
       " Activity History↓           (use ↕↔ to navigate)         │ Name↓      (more►)             "
       "         │ Company↓          (◄More)"},
      {8, {1}, "Categories↓"},
      {5, {1}, "Displayed in Sequence : "},
      {6, {1}, "Displayed in Sequence : "},
  };
  for (const auto& h : headings)
    for (int key : h.keys)
      EXPECT_EQ(Line('H', h.file, key), Pad(Cp(h.text), 255)) << h.file << "/" << key;
  // The arrows are the low glyphs of the character set.
  EXPECT_EQ(Line('H', 1, 11).substr(0, 13), " Birthday\x19  \xB3");
  // These checks spell out the bytes and so do not depend on Cp: 1Dh is "↔", 12h is "↕", 10h is
  // "►". The 14 characters skipped are " Company", the arrow and five blanks.
  EXPECT_EQ(Line('H', 1, 1).substr(14, 23), "(Use \x1D\x12 to Move: More\x10)");
  EXPECT_EQ(Line('H', 1, 5).substr(0, 8), " A/K/A\x19 ");
  EXPECT_NE(Line('H', 1, 12).find("(Use\x1D\x18\x19)"), std::string::npos);
  EXPECT_NE(Line('H', 1, 3).find("(\x11More\x10)"), std::string::npos);
}

// The column separators of a heading stand over those of the rows.
TEST_F(ListLinesTest, HeadingSeparatorsStandOverTheRowSeparators) {
  // Returns the columns of the bars, counted from 1. For key 1 the first bar of the row is in
  // column 43: a blank, 40 characters of company and another blank come before it. The heading has
  // to reach the same column with its own text and blanks.
  const auto separators = [](const std::string& line) {
    // The cast matters where char is signed: there the byte B3h is negative and would never equal
    // the plain number 0xB3.
    const char bar = static_cast<char>(0xB3);
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < line.size(); ++i)
      if (line[i] == bar) at.push_back(i + 1);
    return at;
  };
  for (int key = 1; key <= 14; ++key) {
    const std::vector<std::size_t> heading = separators(Line('H', 1, key));
    const std::vector<std::size_t> row = separators(Line('D', 1, key));
    // Only the leading bars that both lines have are compared, so a line with more columns than
    // the other does not fail for that, and the iterators stay within both vectors.
    const std::size_t shared = std::min(heading.size(), row.size());
    EXPECT_EQ(std::vector<std::size_t>(heading.begin(), heading.begin() + shared),
              std::vector<std::size_t>(row.begin(), row.begin() + shared))
        << "key " << key;
  }
}

TEST_F(ListLinesTest, EveryDisplayLineOfAKnownRecord) {
  // The bar with a blank on each side, three bytes after conversion. Rows of files 3 and 7 use a
  // bar without the blank before it, so they write theirs out.
  const std::string S = Cp(" │ ");
  // The widths are those of the columns, not of the fields: a joined name takes 38 characters with
  // the last name first and 37 with the first name first.
  const std::string company = Pad("Acme Supply Co.", 40), title = Pad("Buyer", 40),
                    phone = Pad("(217) 555-0100", 25), city = Pad("Springfield", 40),
                    lastFirst = Pad("Smith, Jane", 38), firstLast = Pad("Jane Smith", 37);
  // The mark takes the place right after the cut text. "Springfield" has 11 letters, so a 10-wide
  // column shows "Springfiel" and the mark; "Illinois" in 5 shows "Illin" and the mark. The
  // description in files 3 and 7 is cut after 20 characters, at "Discuss the new cont".
  const std::string more = "\xAF";  // "»": the field goes on beyond what is shown
  const struct {
    int file;
    std::vector<int> keys;
    std::string line;
  } lines[] = {
      {1, {1, 2, 14}, " " + company + S + lastFirst + S + title + S + phone + S + city},
      {1, {3}, " " + lastFirst + S + company + S + title + S + phone + S + city},
      {1, {4}, " " + firstLast + S + company + S + title + S + phone + S + city},
      {1, {5}, " " + Pad("J.S.", 40) + S + firstLast + S + phone},
      {1, {6}, " " + title + S + company + S + firstLast + S + phone + S + city},
      {1, {7}, " Springfiel" + more + S + company + S + firstLast + S + title + S + phone},
      {1, {8}, " Illin" + more + S + "Springfiel" + more + S + company + S + firstLast + S + title},
      {1, {9}, Pad("62701", 10) + S + city + S + Pad("Illinois", 40) + S + company + S + firstLast},
      {1, {10}, " " + Pad("USA", 40) + S + company + S + firstLast + S + phone},
      {1,
       {11},
       " " + ListDateText(birthday_) + S + firstLast + S + phone + S + company + S + title},
      {1, {12}, " " + ListDateText(married_) + S + firstLast + S + phone + S + company + S + title},
      {1, {13}, " " + Pad("John", 15) + S + firstLast + S + company},
      {2, {1, 2}, " " + Pad("Columbus", 40) + S + Pad("Ohio", 40)},
      {2, {3}, " " + Pad("Ohio", 40) + S + Pad("Columbus", 40)},
      {2, {4}, " " + Pad("43215", 10) + S + Pad("Columbus", 40) + S + Pad("Ohio", 40)},
      {2, {5}, Pad("Ann Lee", 40)},
      {2, {6}, Pad("Bob Ray", 40)},
      {2, {7}, Pad("Cy Young", 40)},
      {2, {8}, Pad("Di Fox", 40)},
      {3,
       {1, 2},
       " " + ListDateText(when_) + "  9:30am Call:    Discuss the new cont" + more + Cp("│ ") +
           Pad("Jane Smith", 40) + Cp("│ ") + company},
      {4, {1, 2}, " " + Pad("Customer", 40) + S + Pad("Jane Smith", 40) + S + company},
      {7,
       {1, 2},
       " " + ListDateText(when_) + "  9:30am Call:    Made    Discuss the new cont" + more +
           Cp("│ ") + Pad("Jane Smith", 40) + Cp("│ ") + company},
      {8, {1}, " " + Pad("Customer", 40)},
  };
  // The trace names file and key as "1/7", since one table entry can stand for several keys.
  for (const auto& l : lines)
    for (int key : l.keys)
      EXPECT_EQ(Line('D', l.file, key), Pad(l.line, 255)) << l.file << "/" << key;
}

TEST_F(ListLinesTest, ShortFieldsFitWithABlankAndNamesJoinWithoutTheirBlanks) {
  // Ten letters fill the column exactly, so a blank stands where an eleventh letter would have
  // brought the mark. This is the boundary next to the "Springfield" case above.
  Set(1, "CITY", "Springfiel");  // exactly 10: no mark
  Set(1, "LAST_NAME", "");
  const std::string line = Line('D', 1, 7);
  EXPECT_EQ(line.substr(0, 12), " Springfiel ");
  // Trailing blanks of the last name are dropped before the comma. An empty one leaves nothing in
  // front of it, but the comma and the blank after it stay.
  EXPECT_EQ(Line('D', 1, 3).substr(0, 8), " , Jane ") << "an empty last name";
}

TEST_F(ListLinesTest, NotesFilesUseTheGenericLineOfTheirFields) {
  Set(5, "CNCRNG5", "Prices");
  Set(5, "RECORD_NO", "        42");
  const std::string bar = Cp(" │ ");
  // A bar precedes each field here, the first one included, and a field takes its own width: 20
  // for the text, 1 for the blank one in the middle, 10 for the number. With three bars of 3 that
  // makes 40 characters, and the rest up to 255 is blank.
  EXPECT_EQ(Line('D', 5, 1), Pad(bar + Pad("Prices", 20) + bar + " " + bar + "        42", 255));
}

}  // namespace
}  // namespace qv
