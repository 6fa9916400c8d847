#include "app/list_lines.h"

#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "app/field_tables.h"
#include "app/global_block.h"
#include "app/keys.h"
#include "app/record_state.h"
#include "app/search.h"
#include "lists/record_list.h"
#include "platform/cp437.h"
#include "util/dates.h"

namespace qv {
namespace {

// A table of constants made whole at compile time: clang 14 crashes on a
// code-page literal inside the initializer list of a run-time vector.
struct Heading {
  int file;
  std::array<int, 3> keys;  // 0 ends the list
  std::string_view text;
};

// The arrows are the low CP437 glyphs: 19h down, 1Dh left-right, 12h
// up-down, 10h right, 11h left, 18h up.
constexpr Heading kHeadings[] = {
    {1,
     {1, 2, 14},
     " Company↓     (Use ↔↕ to Move: More►)     │ Last, First Name↓        (More►)       │ Title↓          (◄More►)                 │ Phone↓      (◄More►)      │ City↓             (◄More)"_cp437
         .view()},
    {1,
     {3},
     " Last, First Name↓         (Use ↔↕)     │ Company↓              (More►)            │ Title↓              (◄More►)             │ Phone↓       (◄More►)     │ City↓           (◄More)"_cp437
         .view()},
    {1,
     {4},
     " First, Last Name↓     (Use ↔↕)        │ Company↓         (More►)                 │ Title↓             (◄More►)              │ Phone↓      (◄More►)      │ City↓         (◄More)"_cp437
         .view()},
    {1,
     {5},
     " A/K/A↓    (Use ↔↕ to Navigate: More►)    │ First, Last Name↓       (More►)       │ Phone↓      (◄More)"_cp437
         .view()},
    {1,
     {6},
     " Title↓    (Use ↔↕ to Navigate: More►)    │ Company↓             (More►)             │ First, Last Name↓       (◄More►)      │ Phone↓      (◄More►)      │ City↓             (◄More)"_cp437
         .view()},
    {1,
     {7},
     " City↓ (↔↕)  │ Company↓             (More►)             │ First, Last Name↓       (◄More►)      │ Title↓          (◄More►)                 │ Phone↓          (◄More)"_cp437
         .view()},
    {1,
     {8},
     " State↓ │ City↓       │ Company↓             (◄More►)            │ First, Last Name↓        (◄More►)     │ Title↓           (◄More)"_cp437
         .view()},
    {1,
     {9},
     " Zip Code↓ │ City↓                                    │ State↓         (More►)                   │ Company↓                    (◄More►)     │ First, Last Name↓                  (◄More)"_cp437
         .view()},
    {1,
     {10},
     " Country↓   (Use ↔↕ to Navigate: More►)   │ Company↓             (More►)             │ First, Last Name↓        (◄More►)     │ Phone↓               (◄More)"_cp437
         .view()},
    {1,
     {11},
     " Birthday↓  │ First, Last Name↓   (Use↔↑↓)          │ Phone↓        (More►)     │ Company↓             (◄More►)            │ Title:           (◄More)"_cp437
         .view()},
    {1,
     {12},
     " Married↓   │ First, Last Name↓   (Use↔↑↓)          │ Phone↓         (More►)    │ Company↓              (◄More►)           │ Title↓        (◄More)"_cp437
         .view()},
    {1, {13}, " Name of Spouse↓ │ Name of Contact↓     (Use ↔↕ keys)    │ Company↓"_cp437.view()},
    {2, {1, 2}, " Secondary City↓     (Use ↔↕ to Move:)    │ State↓"_cp437.view()},
    {2, {3}, " Secondary State↓     (Use ↔↕ to Move)    │ Secondary City↓ "_cp437.view()},
    {2, {4}, " Zip Code↓  │ City↓        (Use ↔↕ to Navigate)        │ State↓   "_cp437.view()},
    {2, {5}, " Referred By↓     (Use ↕ to Choose)"_cp437.view()},
    {2, {6}, " Associate #1↓     (Use ↕ to Choose)"_cp437.view()},
    {2, {7}, " Associate #2↓     (Use ↕ to Choose)"_cp437.view()},
    {2, {8}, " Associate #3↓     (Use ↕ to Choose)"_cp437.view()},
    {3,
     {1, 2},
     " Scheduled Items↓        (use ↕↔ to navigate)     │ Name↓           (more►)                 │ Company↓             (◄More)"_cp437
         .view()},
    {4,
     {1, 2},
     " Category↓                                │ Name↓                     (◄More►)       │ Company↓               (◄More)"_cp437
         .view()},
    {7,
     {1, 2},
     " Activity History↓           (use ↕↔ to navigate)         │ Name↓      (more►)                      │ Company↓          (◄More)"_cp437
         .view()},
    {8, {1}, "Categories↓"_cp437.view()},
};

constexpr std::string_view kSeparator = " │ "_cp437.view();
constexpr std::string_view kBar = "│ "_cp437.view();
const char kMore = static_cast<char>(0xAF);  // "»"

// A field's stored text, blank-padded to its placeholder count.
std::string Stored(int file, const char* name) {
  const FieldVar* field = FindField(file, name);
  if (field == nullptr) return "";
  return std::string(field->value, strnlen(field->value, field->length));
}

std::string TrimmedRight(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Two names joined without their trailing blanks, padded to both fields'
// lengths and the separator.
std::string Joined(const char* firstField, const char* secondField, const std::string& separator) {
  const std::string a = Stored(1, firstField), b = Stored(1, secondField);
  std::string joined = TrimmedRight(a) + separator + TrimmedRight(b);
  joined.resize(std::max(joined.size(), a.size() + b.size() + separator.size()), ' ');
  return joined;
}
std::string LastFirst() { return Joined("LAST_NAME", "FIRST_NAME", ", "); }
std::string FirstLast() { return Joined("FIRST_NAME", "LAST_NAME", " "); }

// The first n characters, then "»" when the field holds more, else a blank.
std::string Fit(int file, const char* name, std::size_t n) {
  const std::string text = Stored(file, name);
  std::string fitted = text.substr(0, n);
  fitted.resize(n, ' ');
  return fitted + (TrimmedRight(text).size() > n ? kMore : ' ');
}

std::string ListDate(int file, const char* name) { return ListDateText(Stored(file, name)); }

// The item columns of screens 3 and 7: date, time, kind, [outcome,]
// description, name and company.
std::string ItemLine(int file) {
  std::string line = " " + ListDate(file, "WHDY") + " " + Stored(file, "HR") + ":" +
                     Stored(file, "TMIN") + Stored(file, "MIN") + Stored(file, "AM") + " " +
                     Stored(file, "WHT") + " ";
  if (file == 7) line += Stored(file, "RSLT") + " ";
  return line + Fit(file, "DSC", 20) + std::string(kBar) + Stored(file, "NAME") +
         std::string(kBar) + Stored(file, "CO");
}

std::string Columns(std::initializer_list<std::string> parts) {
  std::string line;
  for (const std::string& part : parts)
    line += (line.empty() ? std::string() : std::string(kSeparator)) + part;
  return line;
}

std::string ContactLine(int key) {
  auto s = [](const char* name) { return Stored(1, name); };
  switch (key) {
    case 1:
    case 2:
    case 14: return " " + Columns({s("COMPANY"), LastFirst(), s("TITLE"), s("PHONE1"), s("CITY")});
    case 3: return " " + Columns({LastFirst(), s("COMPANY"), s("TITLE"), s("PHONE1"), s("CITY")});
    case 4: return " " + Columns({FirstLast(), s("COMPANY"), s("TITLE"), s("PHONE1"), s("CITY")});
    case 5: return " " + Columns({s("AKA"), FirstLast(), s("PHONE1")});
    case 6: return " " + Columns({s("TITLE"), s("COMPANY"), FirstLast(), s("PHONE1"), s("CITY")});
    case 7:
      return " " +
             Columns({Fit(1, "CITY", 10), s("COMPANY"), FirstLast(), s("TITLE"), s("PHONE1")});
    case 8:
      return " " + Columns({Fit(1, "STATE", 5), Fit(1, "CITY", 10), s("COMPANY"), FirstLast(),
                            s("TITLE")});
    case 9: return Columns({s("ZIPCODE"), s("CITY"), s("STATE"), s("COMPANY"), FirstLast()});
    case 10: return " " + Columns({s("COUNTRY"), s("COMPANY"), FirstLast(), s("PHONE1")});
    case 11:
      return " " +
             Columns({ListDate(1, "BIRTHDAY"), FirstLast(), s("PHONE1"), s("COMPANY"), s("TITLE")});
    case 12:
      return " " +
             Columns({ListDate(1, "MARRIED"), FirstLast(), s("PHONE1"), s("COMPANY"), s("TITLE")});
    case 13: return " " + Columns({s("SPOUSES_NAME"), FirstLast(), s("COMPANY")});
    default: return "";
  }
}

std::string SecondAddressLine(int key) {
  auto s = [](const char* name) { return Stored(2, name); };
  switch (key) {
    case 1:
    case 2: return " " + Columns({s("CITY2"), s("STATE2")});
    case 3: return " " + Columns({s("STATE2"), s("CITY2")});
    case 4: return " " + Columns({s("ZIPCODE2"), s("CITY2"), s("STATE2")});
    case 5: return s("REFERRAL");
    case 6: return s("ASSOCIATE1");
    case 7: return s("ASSOCIATE2");
    case 8: return s("ASSOCIATE3");
    default: return "";
  }
}

// Any file without a line of its own: every visible field of its table.
std::string GenericLine(int file) {
  const FieldTable& table = ApplicationFieldTable(file);
  std::vector<RecordLineField> fields;
  for (int i = 0; i < table.fieldCount; ++i) {
    const FieldVar& field = table.fields[i];
    fields.push_back({field.type, field.accessLevel, field.picture, field.value});
  }
  char line[256];
  BuildRecordLine(line, fields.data(), static_cast<int>(fields.size()), OperatorAccessLevel());
  return line;
}

std::string DisplayLine(int file, int key) {
  switch (file) {
    case 1: return ContactLine(key);
    case 2: return SecondAddressLine(key);
    case 3:
    case 7: return ItemLine(file);
    case 4: return " " + Columns({Stored(4, "CTGRY"), Stored(4, "NAME"), Stored(4, "COMPANY")});
    case 8: return " " + Stored(8, "CATEGORIES");
    default: return GenericLine(file);
  }
}

std::string HeadingLine(int file, int key) {
  for (const Heading& heading : kHeadings)
    if (heading.file == file)
      for (int k : heading.keys)
        if (k != 0 && k == key) return std::string(heading.text);
  const char* name = SearchKeyName(file, key);
  return std::string("Displayed in Sequence :") + " " + (name ? name : "");
}

// The list reads records of any contact: loaded as a looked-up record,
// without the membership test and without bringing sub-files along.
void ReadListedRecord(int file) {
  const RowPaintingMode painting = RowPainting;
  RowPainting = RowPaintingMode::Rows;
  LastOk = true;
  LoadRecord(file);
  RowPainting = painting;
}

void TransformTypedKey(char* out, int file, int key, const char* in) {
  if (out != in) std::strcpy(out, in);
  KeyForm(out, file, key);
}

}  // namespace

void ListLineBuilder(char* out, char kind, int file, int key) {
  std::string line = kind == 'H' ? HeadingLine(file, key) : DisplayLine(file, key);
  line.resize(kListLineLength, ' ');
  std::memcpy(out, line.data(), kListLineLength);
  out[kListLineLength] = 0;
}

void RegisterListRoutines() {
  SetListRecordSlots(CurrentRecordNo);
  SetListRecordReader(ReadListedRecord);
  SetListLineBuilder(ListLineBuilder);
  SetListKeyTransformer(TransformTypedKey);
}

}  // namespace qv
