/*
 * Pins the record layout of the application's data files: where fields sit in the record buffer,
 * how wide they are, and how the clearing functions fill them. A FieldTable describes one file,
 * and its fields point straight into that file's buffer, so tests write through a field and read
 * the same bytes back through the buffer, or the other way round. Files are numbered from 1 and
 * keep one buffer between calls, so tests that clear or set values first put the record into a
 * known state. Existing data depends on these offsets and widths, which is why they are spelled
 * out as numbers.
 */
#include "records/field_tables.h"
#include "tests/records/test_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace qv {
namespace {

// One row of the expected layout. The offset counts from the start of the buffer, whose first four
// bytes are the status field, so field 1 starts at 4. A text's width includes its terminating
// zero: 40X takes 41 bytes, and the next field starts at 4 + 41 = 45. Punctuation in a picture is
// not stored, so ##/##/#### takes 8 digits and the zero, 9 bytes. A memo takes 4 bytes whatever
// its picture.
struct ExpectedField {
  int file;
  int number;
  const char* name;
  char type;
  const char* picture;
  int offset;
  int width;
};

// Every field of every file, with its place in the record.
const std::vector<ExpectedField> kLayout = {
    {1, 1, "ADDRESS1", 'C', "40X", 4, 41},
    {1, 2, "ADDRESS2", 'C', "40X", 45, 41},
    {1, 3, "ADDRESS3", 'C', "40X", 86, 41},
    {1, 4, "AKA", 'C', "40X", 127, 41},
    {1, 5, "BIRTHDAY", 'C', "##/##/####", 168, 9},
    {1, 6, "CITY", 'C', "40X", 177, 41},
    {1, 7, "COMPANY", 'C', "40X", 218, 41},
    {1, 8, "COUNTRY", 'C', "40X", 259, 41},
    {1, 9, "FAX1", 'C', "25U", 300, 26},
    {1, 10, "FAX2", 'C', "25U", 326, 26},
    {1, 11, "FIRST_NAME", 'C', "10X", 352, 11},
    {1, 12, "IS1OPEN", 'C', "X", 363, 2},
    {1, 13, "IS3OPEN", 'C', "X", 365, 2},
    {1, 14, "IS4OPEN", 'C', "X", 367, 2},
    {1, 15, "IS7OPEN", 'C', "X", 369, 2},
    {1, 16, "LAST_NAME", 'C', "26X", 371, 27},
    {1, 17, "MARRIEDYND", 'C', "U", 398, 2},
    {1, 18, "MARRIED", 'C', "##/##/####", 400, 9},
    {1, 19, "MIDDLE_INITIAL", 'C', "U.", 409, 2},
    {1, 20, "MREC", 'N', "20#", 411, 21},
    {1, 21, "NAME", 'C', "40S", 432, 41},
    {1, 22, "NOTES", 'M', "76*9", 473, 4},
    {1, 23, "OPEN3COUNT", 'C', "5#", 477, 6},
    {1, 24, "OPEN4COUNT", 'C', "5#", 483, 6},
    {1, 25, "OPEN7COUNT", 'C', "5#", 489, 6},
    {1, 26, "PHONE1", 'C', "25U", 495, 26},
    {1, 27, "PHONE2", 'C', "25U", 521, 26},
    {1, 28, "RECORD_NO", 'N', "10#", 547, 11},
    {1, 29, "SALUTATION", 'C', "4X", 558, 5},
    {1, 30, "SPOUSES_NAME", 'C', "15X", 563, 16},
    {1, 31, "STATE", 'C', "40X", 579, 41},
    {1, 32, "TITLE", 'C', "40X", 620, 41},
    {1, 33, "ZIPCODE", 'C', "10U", 661, 11},
    {2, 1, "ADDRESS12", 'C', "40X", 4, 41},
    {2, 2, "ADDRESS22", 'C', "40X", 45, 41},
    {2, 3, "ADDRESS2KIND", 'C', "1U", 86, 2},
    {2, 4, "ADDRESS32", 'C', "40X", 88, 41},
    {2, 5, "ASSOC1FAX", 'C', "40X", 129, 41},
    {2, 6, "ASSOC1PHONE", 'C', "40X", 170, 41},
    {2, 7, "ASSOC1TITLE", 'C', "40X", 211, 41},
    {2, 8, "ASSOC2FAX", 'C', "40X", 252, 41},
    {2, 9, "ASSOC2PHONE", 'C', "40X", 293, 41},
    {2, 10, "ASSOC2TITLE", 'C', "40X", 334, 41},
    {2, 11, "ASSOC3FAX", 'C', "40X", 375, 41},
    {2, 12, "ASSOC3PHONE", 'C', "40X", 416, 41},
    {2, 13, "ASSOC3TITLE", 'C', "40X", 457, 41},
    {2, 14, "ASSOCIATE1", 'C', "40X", 498, 41},
    {2, 15, "ASSOCIATE2", 'C', "40X", 539, 41},
    {2, 16, "ASSOCIATE3", 'C', "40X", 580, 41},
    {2, 17, "CITY2", 'C', "40X", 621, 41},
    {2, 18, "IS2OPEN", 'C', "X", 662, 2},
    {2, 19, "MOBILEPHONE", 'C', "26X", 664, 27},
    {2, 20, "OTHERNOTES", 'C', "80X", 691, 81},
    {2, 21, "PAGER", 'C', "26X", 772, 27},
    {2, 22, "RECORD_NO", 'N', "10#", 799, 11},
    {2, 23, "REFERRAL", 'C', "40X", 810, 41},
    {2, 24, "STATE2", 'C', "40X", 851, 41},
    {2, 25, "ZIPCODE2", 'C', "10U", 892, 11},
    {3, 1, "AM", 'C', "2L", 4, 3},
    {3, 2, "COUNTER", 'C', "5#", 7, 6},
    {3, 3, "CO", 'C', "40S", 13, 41},
    {3, 4, "DSC", 'C', "80X", 54, 81},
    {3, 5, "HR", 'C', "2X", 135, 3},
    {3, 6, "IS3OPEN", 'C', "X", 138, 2},
    {3, 7, "MIN", 'C', "1X", 140, 2},
    {3, 8, "NAME", 'C', "40S", 142, 41},
    {3, 9, "RECORD_NO", 'N', "10#", 183, 11},
    {3, 10, "TMIN", 'C', "1X", 194, 2},
    {3, 11, "WHDY", 'C', "##/##/####", 196, 9},
    {3, 12, "WHT", 'C', "8X", 205, 9},
    {4, 1, "COMPANY", 'C', "40S", 4, 41},
    {4, 2, "COUNTER", 'C', "5#", 45, 6},
    {4, 3, "CTGRY", 'C', "40X", 51, 41},
    {4, 4, "IS4OPEN", 'C', "X", 92, 2},
    {4, 5, "NAME", 'C', "40S", 94, 41},
    {4, 6, "RECORD_NO", 'N', "10#", 135, 11},
    {5, 1, "CNCRNG5", 'C', "20X", 4, 21},
    {5, 2, "IS5OPEN", 'C', "X", 25, 2},
    {5, 3, "NOTES_SCRN5", 'M', "76*14", 27, 4},
    {5, 4, "RECORD_NO", 'N', "10#", 31, 11},
    {6, 1, "CNCRNG6", 'C', "20X", 4, 21},
    {6, 2, "IS6OPEN", 'C', "X", 25, 2},
    {6, 3, "NOTES_SCRN6", 'M', "76*14", 27, 4},
    {6, 4, "RECORD_NO", 'N', "10#", 31, 11},
    {7, 1, "AM", 'C', "2L", 4, 3},
    {7, 2, "COUNTER", 'C', "5#", 7, 6},
    {7, 3, "CO", 'C', "40S", 13, 41},
    {7, 4, "DSC", 'C', "80X", 54, 81},
    {7, 5, "HR", 'C', "2X", 135, 3},
    {7, 6, "IS7OPEN", 'C', "X", 138, 2},
    {7, 7, "JUMP", 'C', "1X", 140, 2},
    {7, 8, "MIN", 'C', "1X", 142, 2},
    {7, 9, "NAME", 'C', "40S", 144, 41},
    {7, 10, "RECORD_NO", 'N', "10#", 185, 11},
    {7, 11, "RSLT", 'C', "7X", 196, 8},
    {7, 12, "TMIN", 'C', "1X", 204, 2},
    {7, 13, "WHDY", 'C', "##/##/####", 206, 9},
    {7, 14, "WHT", 'C', "8X", 215, 9},
    {8, 1, "CATEGORIES", 'C', "40X", 4, 41},
};

// The rows of kLayout cover files 1 to 8; for files 9 to 11 the next test checks the record length
// and the field count.
TEST(FieldTables, EveryFieldSitsAtItsOffsetWithItsWidthBoundToTheBuffer) {
  for (const ExpectedField& expected : kLayout) {
    SCOPED_TRACE(std::string("file ") + std::to_string(expected.file) + " " + expected.name);
    const FieldTable& table = File(expected.file).Table();
    // Field numbers start at 1 and the array at 0. The assertion ends the test before a number
    // beyond the table could index past its end.
    ASSERT_LE(expected.number, table.fieldCount);
    const FieldVar& field = table.fields[expected.number - 1];
    EXPECT_STREQ(field.name, expected.name);
    EXPECT_EQ(field.type, expected.type);
    EXPECT_STREQ(field.picture, expected.picture);
    EXPECT_EQ(field.offset, expected.offset);
    EXPECT_EQ(FieldWidth(field), expected.width);
    // Compares addresses, not contents: the field must point into the file's own buffer at its
    // offset.
    EXPECT_EQ(field.value, File(expected.file).Buffer() + expected.offset);
    EXPECT_EQ(field.accessLevel, 0);
  }
}

TEST(FieldTables, RecordLengthsAndFieldCountsCoverEveryByte) {
  // Both arrays are in file number order, so file 3 is entry 2: 214 bytes and 12 fields.
  const int lengths[kApplicationFileCount] = {672, 903, 214, 146, 42, 42, 224, 45, 256, 97, 249};
  const int counts[kApplicationFileCount] = {33, 25, 12, 6, 4, 4, 14, 1, 8, 5, 8};
  for (int file = 1; file <= kApplicationFileCount; ++file) {
    SCOPED_TRACE(file);
    EXPECT_EQ(File(file).RecordLength(), lengths[file - 1]);
    const FieldTable& table = File(file).Table();
    EXPECT_EQ(table.recordLength, lengths[file - 1]);
    // Must hold before the last field is looked up, since the count is used as an index there.
    ASSERT_EQ(table.fieldCount, counts[file - 1]);
    const FieldVar& last = table.fields[table.fieldCount - 1];
    // The last field has to end where the record ends. In file 1, ZIPCODE starts at 661 and takes
    // 11 bytes, which gives 672.
    EXPECT_EQ(last.offset + FieldWidth(last), table.recordLength);
  }
  // No file is numbered outside 1..11.
  EXPECT_FALSE(IsFileNumber(0));
  EXPECT_FALSE(IsFileNumber(12));
}

// Asking for the record length must neither move the buffer nor clear it. Field pointers taken
// earlier would otherwise point at the wrong memory, and values already entered would be lost. The
// Q written through DSC shows that the contents stay.
TEST(FieldTables, RebuildingKeepsTheFieldsOnTheSameBuffer) {
  char* before = File(3).Buffer();
  FindField(3, "DSC")->value[0] = 'Q';
  File(3).RecordLength();
  EXPECT_EQ(File(3).Buffer(), before);
  EXPECT_EQ(FindField(3, "DSC")->value[0], 'Q');
}

// The same name can have a different number in different files: RECORD_NO is field 28 of the
// contacts and field 10 of the history, which is file 7. A lookup by name stays within the given
// file, so CNCRNG5, a field of file 5, gives a null pointer for file 1.
TEST(FieldTables, FieldNamesAreTheFieldNumbersOfTheirOwnFile) {
  EXPECT_EQ(FieldRef(contact::RECORD_NO).Number(), 28);
  EXPECT_EQ(FieldRef(history::RECORD_NO).Number(), 10);
  EXPECT_EQ(FieldRef(history::RECORD_NO).file, FileId::History);
  EXPECT_STREQ(File(7).Field(history::RECORD_NO).name, "RECORD_NO");
  EXPECT_EQ(FindField(1, "CNCRNG5"), nullptr);
  EXPECT_EQ(FindField(11, "RECORD_NO"), nullptr);
  EXPECT_EQ(FindField(2, "NOPE"), nullptr);
}

TEST(ClearRecord, TextsBecomeBlanksMemosZeroAndNumbersARightJustifiedZero) {
  FieldTable& table = File(1).Table();
  char* buffer = File(1).Buffer();
  // Filling the record with x first makes any byte that ClearRecord leaves alone show up in the
  // checks below.
  std::memset(buffer, 'x', table.recordLength);
  std::memcpy(buffer, "STAT", 4);
  ClearRecord(table);

  EXPECT_EQ(std::string(buffer, 4), "STAT");  // the status field is the engine's
  EXPECT_EQ(std::string(FindField(1, "COMPANY")->value), std::string(40, ' '));
  // Eight blanks, one for each digit of the date; the slashes of the picture have no place in the
  // record.
  EXPECT_EQ(std::string(FindField(1, "BIRTHDAY")->value), std::string(8, ' '));
  // Nine blanks and a 0 fill the ten places of the picture 10#. MREC, with 20#, gets nineteen
  // blanks and a 0.
  EXPECT_EQ(std::string(FindField(1, "RECORD_NO")->value), "         0");
  EXPECT_EQ(std::string(FindField(1, "MREC")->value), std::string(19, ' ') + "0");
  EXPECT_EQ(MemoReference(*FindField(1, "NOTES")), 0);
  for (int i = 0; i < table.fieldCount; ++i) {
    const FieldVar& field = table.fields[i];
    // Memo fields are left out because their four bytes hold a binary number, not a text with a
    // terminating zero.
    if (field.type != 'M') {
      EXPECT_EQ(field.value[field.length], '\0') << field.name;
    }
  }
}

TEST(ClearMemoReferences, OnlyMemoFieldsAreTouched) {
  FieldTable& table = File(5).Table();
  // Starts from a cleared record, since earlier tests may have used the same buffer.
  ClearRecord(table);
  // Copies six letters without a terminating zero, so the blanks after them stay and the field
  // still ends at its own zero.
  std::memcpy(FindField(5, "CNCRNG5")->value, "Budget", 6);
  SetMemoReference(*FindField(5, "NOTES_SCRN5"), 0x01020304);
  // The reference is stored with its lowest byte first, whatever the machine's own byte order:
  // 0x01020304 becomes 04 03 02 01 at offset 27, where NOTES_SCRN5 starts. Both strings are built
  // with a length of 4, so the comparison covers exactly the field's bytes.
  EXPECT_EQ(std::string(File(5).Buffer() + 27, 4), std::string("\x04\x03\x02\x01", 4));
  EXPECT_EQ(MemoReference(*FindField(5, "NOTES_SCRN5")), 0x01020304);

  // Unlike ClearRecord, this leaves the texts in place: the memo reference goes back to 0 while
  // Budget is still there.
  ClearMemoReferences(table);
  EXPECT_EQ(MemoReference(*FindField(5, "NOTES_SCRN5")), 0);
  EXPECT_EQ(std::string(FindField(5, "CNCRNG5")->value, 6), "Budget");
}

}  // namespace
}  // namespace qv
