/*
 * Fills the fields of the application files in memory and compares the keys composed from them
 * with expected texts, lengths and sort order. Store writes a value into a field's own buffer, Key
 * composes one key from whatever the fields hold at that moment, and Form runs typed search text
 * through a key's form. The field buffers outlive a test, so the fixture clears the files first.
 * The last two tests walk the whole key table instead of single records.
 */
#include "records/keys.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "records/field_tables.h"
#include "util/dates.h"
#include "tests/records/test_files.h"

namespace qv {
namespace {

// Stores text blank-padded to the field's placeholder count, as the editor
// leaves it.
void Store(int file, const char* name, const std::string& text) {
  FieldVar* field = FindField(file, name);
  ASSERT_NE(field, nullptr) << name;
  std::string padded = text;
  // Longer text is cut here as well, so the copy below writes the field's length plus the closing
  // zero and never more.
  padded.resize(field->length, ' ');
  std::memcpy(field->value, padded.c_str(), padded.size() + 1);
}

std::string Key(int file, int key) {
  char out[kKeyBufferSize];
  return BuildKey(out, File(file), key);
}

std::string Form(std::string text, int file, int key) {
  // KeyForm edits this buffer in place; it has room for 255 characters and the closing zero, so no
  // test may pass a longer text.
  char buffer[256];
  std::strcpy(buffer, text.c_str());
  KeyForm(buffer, FileIdOf(file), key);
  return buffer;
}

class KeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DatesInit();
    for (int file = 1; file <= kApplicationFileCount; ++file) File(file).Clear();
  }
};

TEST_F(KeysTest, ContactSevenIsRightJustifiedAndLinksItsSubRecords) {
  Store(1, "RECORD_NO", "7");  // left-justified on purpose: the key form justifies
  EXPECT_EQ(Key(1, 2), "         7");
  EXPECT_EQ(Key(1, 14), "         7");

  char prefix[kKeyBufferSize];
  // The prefix comes from the contact's RECORD_NO although file 3 is passed: file 3 was just
  // cleared and holds no number of its own.
  EXPECT_STREQ(LinkPrefix(prefix, File(3)), "         7");
  for (int file = 2; file <= 7; ++file) {
    SCOPED_TRACE(file);
    File(file).Clear();
    Store(file, "RECORD_NO", "         7");
    EXPECT_EQ(Key(file, 1).substr(0, kLinkLength), LinkPrefix(prefix, File(file)));
    // The other parts are blank here, yet the size matches the table, so blank parts keep their
    // width.
    EXPECT_EQ(static_cast<int>(Key(file, 1).size()), KeyLength(FileIdOf(file), 1));
  }
  EXPECT_STREQ(LinkPrefix(prefix, File(1)), "");
  EXPECT_STREQ(LinkPrefix(prefix, File(8)), "");
}

TEST_F(KeysTest, TypedSearchTextKeepsItsLength) {
  // The number is justified to ten places and then cut to the typed length: "5" becomes nine
  // blanks and a 5, of which the first character, a blank, is left. Ten typed characters keep the
  // whole result, so "0000000042" gives eight blanks and 42. Key 99 is not defined and leaves the
  // text as typed.
  struct Case {
    int file, key;
    const char* typed;
    const char* stored;
  } cases[] = {
      {1, 2, "5", " "},  // right-justified, then cut back
      {1, 2, "12", "  "},
      {1, 2, "0000000042", "        42"},
      {1, 2, "        42", "        42"},
      {1, 2, "42        ", "        42"},
      {1, 2, "         0", "         0"},
      {1, 2, "          ", "         0"},
      {1, 2, "       0 4", "         4"},
      {2, 1, "7", " "},
      {1, 1, "ACME", "ACME"},  // keys without a number part stay
      {1, 3, "5", "5"},
      {4, 2, "", ""},
      {1, 99, "5", "5"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Form(c.typed, c.file, c.key), c.stored) << c.file << "/" << c.key << " " << c.typed;
}

TEST_F(KeysTest, CompositeKeysTakeTheirRanges) {
  Store(1, "COMPANY", std::string(35, 'C'));
  Store(1, "LAST_NAME", "Smithsonian-Jones");
  // Key 1 takes 30 characters of COMPANY and the first 10 of LAST_NAME, so five of the 35 C's and
  // "n-Jones" fall away.
  EXPECT_EQ(Key(1, 1), std::string(30, 'C') + "Smithsonia");
  Store(1, "BIRTHDAY", "03151960");
  // Month and day without the year, so that birthdays order by the day they fall on.
  EXPECT_EQ(Key(1, 11), "0315");
  Store(1, "CITY", "Oslo");
  EXPECT_EQ(Key(1, 7), "Oslo" + std::string(36, ' '));  // whole field, blanks included

  Store(4, "RECORD_NO", "        12");
  Store(4, "CTGRY", "Suppliers");
  EXPECT_EQ(Key(4, 1), "        12Suppliers" + std::string(21, ' '));
  // An undefined key gives an empty text rather than an error.
  EXPECT_EQ(Key(1, 25), "");
  EXPECT_EQ(Key(2, 9), "");
  // The folded twin of key 1 takes the same parts.
  EXPECT_EQ(Key(1, 15), std::string(30, 'C') + "SMITHSONIA");
}

TEST_F(KeysTest, ScheduledItemsSortByDateAscending) {
  Store(3, "RECORD_NO", "         3");
  Store(3, "AM", "pm");
  Store(3, "HR", "10");
  Store(3, "TMIN", "3");
  Store(3, "MIN", "0");
  Store(3, "WHT", "Call");
  Store(3, "WHDY", "12311994");
  // Key returns a copy, so this text survives the change of WHDY below.
  const std::string earlier = Key(3, 1);
  Store(3, "WHDY", "01021995");
  const std::string later = Key(3, 1);
  // 10 for the contact number, 8 for the date, 2 each for AM and HR, and 1 each for TMIN, MIN and
  // the first letter of WHT make 25.
  EXPECT_EQ(later.size(), 25u);
  EXPECT_EQ(later.substr(10, 8), DateSortKey("01021995"));
  EXPECT_EQ(later.substr(18), "pm1030C");
  EXPECT_LT(earlier, later);  // the raw MMDDYYYY digits would sort the other way
  EXPECT_EQ(Key(3, 2).substr(0, 8), DateSortKey("01021995"));
}

TEST_F(KeysTest, HistoryLinkKeyListsNewestFirstAndTheDateKeyOldestFirst) {
  auto history = [](const char* date, const char* am, const char* hour, const char* tenMinutes,
                    const char* minute) {
    File(7).Clear();
    Store(7, "RECORD_NO", "         7");
    Store(7, "WHDY", date);
    Store(7, "AM", am);
    Store(7, "HR", hour);
    Store(7, "TMIN", tenMinutes);
    Store(7, "MIN", minute);
    Store(7, "WHT", "Meeting");
    Store(7, "RSLT", "Held");
    return std::make_pair(Key(7, 1), Key(7, 2));
  };
  // The other four move one thing each against this record: the day, the hour, the minute (09:15
  // to 09:20) or am to pm. A part that sorts in the wrong direction therefore shows up by itself.
  const auto older = history("12311994", "am", "09", "1", "5");
  const auto newerDay = history("01021995", "am", "09", "1", "5");
  const auto laterHour = history("12311994", "am", "10", "1", "5");
  const auto laterMinute = history("12311994", "am", "09", "2", "0");
  const auto afternoon = history("12311994", "pm", "09", "1", "5");

  for (const auto* newer : {&newerDay, &laterHour, &laterMinute, &afternoon}) {
    EXPECT_LT(newer->first, older.first);
    EXPECT_GT(newer->second, older.second);
  }
  const std::string& key = older.first;
  // Stops the test on a shorter key, because substr throws when its start lies past the end.
  ASSERT_EQ(key.size(), 26u);
  EXPECT_EQ(key.substr(0, 10), "         7");
  EXPECT_EQ(key.substr(10, 8), DateSortKeyDescending("12311994"));
  // The letter is complemented so that later sorts first: 'a' (97) gives 158 and 'p' (112) gives
  // 143. Without the cast, 158 would read as -98 where char is signed.
  EXPECT_EQ(static_cast<unsigned char>(key[18]), 255 - 'a');
  EXPECT_EQ(key.substr(19, 4), "9084");  // 99 - 09, 9 - 1, 9 - 5
  EXPECT_EQ(key.substr(23), "MHe");
  EXPECT_EQ(older.second.size(), 16u);
  EXPECT_EQ(older.second.substr(0, 8), DateSortKey("12311994"));
}

TEST_F(KeysTest, KeyFormNeverLengthensAnyText) {
  // The form is written back into the caller's buffer and no size is passed along, so a result
  // longer than the text could overrun it.
  const std::string texts[] = {"",
                               "9",
                               std::string(17, '1'),
                               std::string(26, 'Z'),
                               std::string(255, '\xFE'),
                               "-99999999999999999999"};
  for (int file = 1; file <= kApplicationFileCount; ++file)
    for (int key = 1; key <= kMaxKeysPerFile; ++key)
      for (const std::string& text : texts)
        EXPECT_LE(Form(text, file, key).size(), text.size()) << file << "/" << key;
}

TEST_F(KeysTest, KeyTableNamesEveryIndexFile) {
  // Keys inside the fixed layout are counted apart, so a key added beyond it changes one total and
  // not both.
  int defined = 0, fixed = 0;
  for (int file = 1; file <= kApplicationFileCount; ++file)
    for (int key = 1; key <= kMaxKeysPerFile; ++key)
      if (KeyLength(FileIdOf(file), key) > 0) {
        const KeyDefinition& definition = KeyDefinitionOf(FileIdOf(file), key);
        ++defined;
        if (file <= kFixedLayoutFileCount && key <= kFixedKeysPerFile) ++fixed;
        // rfind from position 0 tests for a leading "QV"; own must be set for exactly those file
        // names.
        EXPECT_EQ(definition.own, std::string(definition.fileName).rfind("QV", 0) == 0)
            << file << "/" << key;
        EXPECT_EQ(definition.promptField.file, FileIdOf(file)) << file << "/" << key;
        // A multi-valued key yields a list of texts, empty for a cleared record, so there is no
        // single text to measure.
        if (IsMultiValued(definition)) {
          EXPECT_TRUE(BuildKeyTexts(File(file), key).empty()) << file << "/" << key;
          continue;
        }
        // The parts of a cleared record fill the key exactly.
        char composed[kKeyBufferSize];
        // strlen stops at a zero byte, so this also fails if a cleared part puts one inside the
        // key.
        EXPECT_EQ(static_cast<int>(std::strlen(ComposeKey(composed, File(file), key))),
                  KeyLength(FileIdOf(file), key))
            << file << "/" << key;
      }
  EXPECT_EQ(fixed, 31);
  EXPECT_EQ(defined, 31 + 24);
  EXPECT_STREQ(KeyDefinitionOf(FileIdOf(1), 10).fileName, "LS1.K10");
  EXPECT_FALSE(KeyDefinitionOf(FileIdOf(1), 2).duplicates);
  EXPECT_TRUE(KeyDefinitionOf(FileIdOf(7), 1).duplicates);
  EXPECT_EQ(KeyDefinitionOf(FileIdOf(3), 1).typedLength, 10);
  // Length 0 marks an undefined key, which the loop above relies on to skip unused numbers.
  EXPECT_EQ(KeyLength(FileIdOf(2), 9), 0);
}

}  // namespace
}  // namespace qv
