/*
 * Supplies the record list with its text: a heading for a file and key, or the line of the record
 * now in that file's buffer. RegisterListRoutines hands the list its callbacks. ReadListedRecord
 * loads a record into the file's buffer and ListLineBuilder makes the row from that buffer, so the
 * reading must come first. ListLineBuilder swaps a folded key for the one it folds, goes on to
 * HeadingLine or DisplayLine, and brings the result to a fixed length. KeptEmailLine borrows the
 * contact buffer for a moment and puts it back.
 */
#include "app/list_lines.h"

#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "app/global_block.h"
#include "app/record_state.h"
#include "app/search.h"
#include "lists/record_list.h"
#include "platform/cp437.h"
#include "records/keys.h"
#include "records/last_ok_scope.h"
#include "records/text_forms.h"
#include "util/numbers.h"
#include "util/dates.h"

namespace qv {
namespace {

// A table of constants made whole at compile time: clang 14 crashes on a
// code-page literal inside the initializer list of a run-time vector.
struct Heading {
  FileId file;
  std::array<int, 3> keys;  // 0 ends the list
  // The columns are typed by hand and must follow the order and widths of the parts that
  // DisplayLine puts together for the same file and keys.
  std::string_view text;
};

// The arrows are the low CP437 glyphs: 19h down, 1Dh left-right, 12h
// up-down, 10h right, 11h left, 18h up.
constexpr Heading kHeadings[] = {
    {FileId::Contacts,
     {1, 2, 14},
     " Company↓     (Use ↔↕ to Move: More►)     │ Last, First Name↓        (More►)       │ Title↓          (◄More►)                 │ Phone↓      (◄More►)      │ City↓             (◄More)"_cp437
         .view()},
    {FileId::Contacts,
     {3},
     " Last, First Name↓         (Use ↔↕)     │ Company↓              (More►)            │ Title↓              (◄More►)             │ Phone↓       (◄More►)     │ City↓           (◄More)"_cp437
         .view()},
    {FileId::Contacts,
     {4},
     " First, Last Name↓     (Use ↔↕)        │ Company↓         (More►)                 │ Title↓             (◄More►)              │ Phone↓      (◄More►)      │ City↓         (◄More)"_cp437
         .view()},
    {FileId::Contacts,
     {5},
     " A/K/A↓    (Use ↔↕ to Navigate: More►)    │ First, Last Name↓       (More►)       │ Phone↓      (◄More)"_cp437
         .view()},
    {FileId::Contacts,
     {6},
     " Title↓    (Use ↔↕ to Navigate: More►)    │ Company↓             (More►)             │ First, Last Name↓       (◄More►)      │ Phone↓      (◄More►)      │ City↓             (◄More)"_cp437
         .view()},
    {FileId::Contacts,
     {7},
     " City↓ (↔↕)  │ Company↓             (More►)             │ First, Last Name↓       (◄More►)      │ Title↓          (◄More►)                 │ Phone↓          (◄More)"_cp437
         .view()},
    {FileId::Contacts,
     {8},
     " State↓ │ City↓       │ Company↓             (◄More►)            │ First, Last Name↓        (◄More►)     │ Title↓           (◄More)"_cp437
         .view()},
    {FileId::Contacts,
     {9},
     " Zip Code↓ │ City↓                                    │ State↓         (More►)                   │ Company↓                    (◄More►)     │ First, Last Name↓                  (◄More)"_cp437
         .view()},
    {FileId::Contacts,
     {10},
     " Country↓   (Use ↔↕ to Navigate: More►)   │ Company↓             (More►)             │ First, Last Name↓        (◄More►)     │ Phone↓               (◄More)"_cp437
         .view()},
    {FileId::Contacts,
     {11},
     " Birthday↓  │ First, Last Name↓   (Use↔↑↓)          │ Phone↓        (More►)     │ Company↓             (◄More►)            │ Title:           (◄More)"_cp437
         .view()},
    {FileId::Contacts,
     {12},
     " Married↓   │ First, Last Name↓   (Use↔↑↓)          │ Phone↓         (More►)    │ Company↓              (◄More►)           │ Title↓        (◄More)"_cp437
         .view()},
    {FileId::Contacts,
     {13},
     " Name of Spouse↓ │ Name of Contact↓     (Use ↔↕ keys)    │ Company↓"_cp437.view()},
    {FileId::SecondAddress,
     {1, 2},
     " Secondary City↓     (Use ↔↕ to Move:)    │ State↓"_cp437.view()},
    {FileId::SecondAddress,
     {3},
     " Secondary State↓     (Use ↔↕ to Move)    │ Secondary City↓ "_cp437.view()},
    {FileId::SecondAddress,
     {4},
     " Zip Code↓  │ City↓        (Use ↔↕ to Navigate)        │ State↓   "_cp437.view()},
    {FileId::SecondAddress, {5}, " Referred By↓     (Use ↕ to Choose)"_cp437.view()},
    {FileId::SecondAddress, {6}, " Associate #1↓     (Use ↕ to Choose)"_cp437.view()},
    {FileId::SecondAddress, {7}, " Associate #2↓     (Use ↕ to Choose)"_cp437.view()},
    {FileId::SecondAddress, {8}, " Associate #3↓     (Use ↕ to Choose)"_cp437.view()},
    {FileId::Schedule,
     {1, 2},
     " Scheduled Items↓        (use ↕↔ to navigate)     │ Name↓           (more►)                 │ Company↓             (◄More)"_cp437
         .view()},
    {FileId::ContactCategories,
     {1, 2},
     " Category↓                                │ Name↓                     (◄More►)       │ Company↓               (◄More)"_cp437
         .view()},
    {FileId::History,
     {1, 2},
     " Activity History↓           (use ↕↔ to navigate)         │ Name↓      (more►)                      │ Company↓          (◄More)"_cp437
         .view()},
    {FileId::Categories, {1}, "Categories↓"_cp437.view()},
    // Ours: the telephones by their digits, the kept e-mail addresses.
    {FileId::Contacts,
     {24},
     " Phones and faxes↓       (Use ↔↕ to Move: More►)      │ Last, First Name↓        (◄More►)      │ Company↓"_cp437
         .view()},
    {FileId::SecondAddress,
     {21},
     " Mobile, pager↓                 │ Secondary City↓     (Use ↔↕)"_cp437.view()},
    {FileId::KeptProperties,
     {2},
     " E-mail↓                 (Use ↔↕ to Move: More►)          │ First, Last Name↓        (◄More►)      │ Company↓"_cp437
         .view()},
};

constexpr std::string_view kSeparator = " │ "_cp437.view();
// No blank before the bar: in ItemLine the description already ends in the blank or mark that Fit
// adds.
constexpr std::string_view kBar = "│ "_cp437.view();
const char kMore = static_cast<char>(0xAF);  // "»"

// The item fields of the schedule and the history.
struct ScheduleItem {
  // The same member names in this struct and in HistoryItem let ItemLine serve either file. The
  // outcome is not among them, as the schedule line shows none.
  static constexpr FieldRef WHDY = schedule::WHDY, HR = schedule::HR, TMIN = schedule::TMIN,
                            MIN = schedule::MIN, AM = schedule::AM, WHT = schedule::WHT,
                            DSC = schedule::DSC, NAME = schedule::NAME, CO = schedule::CO;
};
struct HistoryItem {
  static constexpr FieldRef WHDY = history::WHDY, HR = history::HR, TMIN = history::TMIN,
                            MIN = history::MIN, AM = history::AM, WHT = history::WHT,
                            DSC = history::DSC, NAME = history::NAME, CO = history::CO;
};

// A field's stored text, blank-padded to its placeholder count.
std::string Stored(FieldRef field) { return std::string(FileOf(field.file).Text(field)); }

std::string TrimmedRight(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Two names joined without their trailing blanks, padded to both fields'
// lengths and the separator.
std::string Joined(FieldRef firstField, FieldRef secondField, const std::string& separator) {
  const std::string a = Stored(firstField), b = Stored(secondField);
  std::string joined = TrimmedRight(a) + separator + TrimmedRight(b);
  // The padding keeps the next column in place whatever the names' lengths. With 26 characters of
  // LAST_NAME and 10 of FIRST_NAME, LastFirst is 26 + 10 + 2 = 38 wide; with a blank on either
  // side the first bar of key 3 falls at column 40, counted from 0, as in its heading.
  joined.resize(std::max(joined.size(), a.size() + b.size() + separator.size()), ' ');
  return joined;
}
std::string LastFirst() { return Joined(contact::LAST_NAME, contact::FIRST_NAME, ", "); }
std::string FirstLast() { return Joined(contact::FIRST_NAME, contact::LAST_NAME, " "); }

// The first n characters, then "»" when the field holds more, else a blank.
std::string Fit(FieldRef field, std::size_t n) {
  // The result is n + 1 characters wide in either case. With n at 10, "Los Angeles" has 11
  // characters and gives "Los Angele" and the mark; trailing blanks past n do not count as more.
  const std::string text = Stored(field);
  std::string fitted = text.substr(0, n);
  fitted.resize(n, ' ');
  return fitted + (TrimmedRight(text).size() > n ? kMore : ' ');
}

std::string ListDate(FieldRef field) { return ListDateText(Stored(field)); }

// The item columns of screens 3 and 7: date, time, kind, [outcome,]
// description, name and company.
template <typename F>
std::string ItemLine(bool withOutcome) {
  // Hour 10 with the digits 3 and 0 reads 10:30. The fields keep their full stored width, so the
  // columns line up from row to row.
  std::string line = " " + ListDate(F::WHDY) + " " + Stored(F::HR) + ":" + Stored(F::TMIN) +
                     Stored(F::MIN) + Stored(F::AM) + " " + Stored(F::WHT) + " ";
  // RSLT is read from the history itself and not through F, so only HistoryItem may be paired with
  // true.
  if (withOutcome) line += Stored(history::RSLT) + " ";
  return line + Fit(F::DSC, 20) + std::string(kBar) + Stored(F::NAME) + std::string(kBar) +
         Stored(F::CO);
}

std::string Columns(std::initializer_list<std::string> parts) {
  std::string line;
  for (const std::string& part : parts)
    line += (line.empty() ? std::string() : std::string(kSeparator)) + part;
  return line;
}

// Keys 2 and 14, both on RECORD_NO, share the layout of key 1. A change to the parts of a key
// needs the same change in its row of kHeadings, which is matched by the same key numbers.
std::string ContactLine(int key) {
  auto s = [](FieldRef field) { return Stored(field); };
  switch (key) {
    case 1:
    case 2:
    case 14:
      return " " + Columns({s(contact::COMPANY), LastFirst(), s(contact::TITLE), s(contact::PHONE1),
                            s(contact::CITY)});
    case 3:
      return " " + Columns({LastFirst(), s(contact::COMPANY), s(contact::TITLE), s(contact::PHONE1),
                            s(contact::CITY)});
    case 4:
      return " " + Columns({FirstLast(), s(contact::COMPANY), s(contact::TITLE), s(contact::PHONE1),
                            s(contact::CITY)});
    case 5: return " " + Columns({s(contact::AKA), FirstLast(), s(contact::PHONE1)});
    case 6:
      return " " + Columns({s(contact::TITLE), s(contact::COMPANY), FirstLast(), s(contact::PHONE1),
                            s(contact::CITY)});
    case 7:
      return " " + Columns({Fit(contact::CITY, 10), s(contact::COMPANY), FirstLast(),
                            s(contact::TITLE), s(contact::PHONE1)});
    case 8:
      return " " + Columns({Fit(contact::STATE, 5), Fit(contact::CITY, 10), s(contact::COMPANY),
                            FirstLast(), s(contact::TITLE)});
    case 9:
      // No leading blank here: after the ten characters of ZIPCODE and the separator's blank the
      // first bar falls at column 11, counted from 0, as in the heading.
      return Columns({s(contact::ZIPCODE), s(contact::CITY), s(contact::STATE), s(contact::COMPANY),
                      FirstLast()});
    case 10:
      return " " +
             Columns({s(contact::COUNTRY), s(contact::COMPANY), FirstLast(), s(contact::PHONE1)});
    case 11:
      return " " + Columns({ListDate(contact::BIRTHDAY), FirstLast(), s(contact::PHONE1),
                            s(contact::COMPANY), s(contact::TITLE)});
    case 12:
      return " " + Columns({ListDate(contact::MARRIED), FirstLast(), s(contact::PHONE1),
                            s(contact::COMPANY), s(contact::TITLE)});
    case 13: return " " + Columns({s(contact::SPOUSES_NAME), FirstLast(), s(contact::COMPANY)});
    case 24: {
      std::string phones;
      for (FieldRef field : {contact::PHONE1, contact::PHONE2, contact::FAX1, contact::FAX2})
        if (const std::string number = TrimmedRight(s(field)); !number.empty())
          phones += (phones.empty() ? "" : ", ") + number;
      // Pads to 54 characters but never cuts: a longer set of numbers pushes the columns after it
      // to the right.
      phones.resize(std::max<std::size_t>(phones.size(), 54), ' ');
      return " " + Columns({phones, LastFirst(), s(contact::COMPANY)});
    }
    default: return "";
  }
}

std::string SecondAddressLine(int key) {
  auto s = [](FieldRef field) { return Stored(field); };
  switch (key) {
    case 1:
    case 2: return " " + Columns({s(second_address::CITY2), s(second_address::STATE2)});
    case 3: return " " + Columns({s(second_address::STATE2), s(second_address::CITY2)});
    case 4:
      return " " + Columns({s(second_address::ZIPCODE2), s(second_address::CITY2),
                            s(second_address::STATE2)});
    case 5: return s(second_address::REFERRAL);
    case 6: return s(second_address::ASSOCIATE1);
    case 7: return s(second_address::ASSOCIATE2);
    case 8: return s(second_address::ASSOCIATE3);
    case 21: {
      // With no mobile number the pager stands alone, without a comma before it.
      std::string phones = TrimmedRight(s(second_address::MOBILEPHONE));
      const std::string pager = TrimmedRight(s(second_address::PAGER));
      if (!pager.empty()) phones += (phones.empty() ? "" : ", ") + pager;
      phones.resize(std::max<std::size_t>(phones.size(), 30), ' ');
      return " " + Columns({phones, s(second_address::CITY2)});
    }
    default: return "";
  }
}

// Any file without a line of its own: every visible field of its table.
std::string GenericLine(const RecordFile& file) {
  // Each field goes to BuildRecordLine with its access level, and the operator's level goes along,
  // so the choice of what to show is made there and not here.
  const FieldTable& table = file.Table();
  std::vector<RecordLineField> fields;
  for (int i = 0; i < table.fieldCount; ++i) {
    const FieldVar& field = table.fields[i];
    fields.push_back({field.type, field.accessLevel, field.picture, field.value});
  }
  char line[256];
  BuildRecordLine(line, fields.data(), static_cast<int>(fields.size()), OperatorAccessLevel());
  return line;
}

// A kept e-mail address (file 9's buffer) with its contact's name and
// company, read by the contact's number without disturbing the contact
// the screens show.
std::string KeptEmailLine() {
  const LastOkScope lastOk;
  const RecordFile& kept = FileOf(FileId::KeptProperties);
  // A negative number must not be turned into an unsigned size, so it becomes 0 first. The text is
  // cut to this length before NearestCp437 converts it, since the conversion from UTF-8 can change
  // the number of characters.
  const auto length = static_cast<std::size_t>(std::max(0.0, kept.Number(kept::VALUE_LENGTH)));
  std::string address = NearestCp437(kept.Text(kept::TEXT).substr(0, length));
  address.resize(std::max<std::size_t>(address.size(), 56), ' ');
  RecordFile& contacts = FileOf(FileId::Contacts);
  // A copy of the contact the screens show. ReadStored writes over that buffer, so the line must
  // be built before the copy goes back, and it goes back whether or not the contact was found.
  const std::vector<char> shown(contacts.Buffer(), contacts.Buffer() + contacts.RecordLength());
  char number[kKeyBufferSize];
  // Written with kLinkLength characters and no decimals, the form LookupKey needs to match the
  // contact key.
  FormatReal(number, kept.Number(kept::RECORD_NO), kLinkLength, 0);
  int32_t record = 0;
  std::string line;
  // LookupKey fills record, so it must come before ReadStored. If either fails the address stands
  // alone, as the names in the buffer need not belong to this entry's contact.
  if (LookupKey(contacts.Key(kContactKey), record, number) && contacts.ReadStored(record))
    line = " " + Columns({address, FirstLast(), Stored(contact::COMPANY)});
  else
    line = " " + address;
  std::copy(shown.begin(), shown.end(), contacts.Buffer());
  return line;
}

// Works from the file's buffer, so the record must have been read into it. Files that only break,
// and keys of the kept properties other than 2, get the generic line.
std::string DisplayLine(FileId file, int key) {
  switch (file) {
    case FileId::Contacts: return ContactLine(key);
    case FileId::SecondAddress: return SecondAddressLine(key);
    case FileId::Schedule: return ItemLine<ScheduleItem>(false);
    case FileId::History: return ItemLine<HistoryItem>(true);
    case FileId::ContactCategories:
      return " " + Columns({Stored(contact_category::CTGRY), Stored(contact_category::NAME),
                            Stored(contact_category::COMPANY)});
    case FileId::Categories: return " " + Stored(category_list::CATEGORIES);
    case FileId::KeptProperties:
      if (key == 2) return KeptEmailLine();
      break;
    case FileId::Notes5:
    case FileId::Notes6:
    case FileId::Identities:
    case FileId::SyncStates: break;
  }
  return GenericLine(FileOf(file));
}

std::string HeadingLine(FileId file, int key) {
  // The first row that names both the file and the key is taken; places left at 0 are unused, so
  // key 0 never matches. A key without a row is shown by its name, or with nothing after the colon
  // when SearchKeyName gives null.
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
  // Put back right after the load, so that only this load runs in the Rows mode.
  const RowPaintingMode painting = RowPainting;
  RowPainting = RowPaintingMode::Rows;
  // Clears a failure left by earlier work, so that it does not pass for a failure of this load.
  LastOk = true;
  LoadRecord(FileOf(FileIdOf(file)));
  RowPainting = painting;
}

// A file's current record is the list's slot of that file.
int32_t& ListedRecordSlot(int file) { return FileOf(FileIdOf(file)).currentRecordNo; }

void TransformTypedKey(char* out, int file, int key, const char* in) {
  // out and in may be the same buffer, and strcpy must not copy a string onto itself.
  if (out != in) std::strcpy(out, in);
  KeyForm(out, FileIdOf(file), key);
}

}  // namespace

// out needs kListLineLength + 1 bytes. The kind 'H' asks for the heading, anything else for a row.
void ListLineBuilder(char* out, char kind, int file, int key) {
  // A folded twin shows the lines of the key it folds.
  if (IsFileNumber(file))
    if (const int folds = KeyDefinitionOf(FileIdOf(file), key).folds; folds != 0) key = folds;
  std::string line;
  // FileIdOf is called only for numbers IsFileNumber accepts; any other number gets a bare heading
  // and blank rows.
  if (!IsFileNumber(file))
    line = kind == 'H' ? std::string("Displayed in Sequence :") + " " : "";
  else
    line = kind == 'H' ? HeadingLine(FileIdOf(file), key) : DisplayLine(FileIdOf(file), key);
  // Cuts or pads, so that the copy below has exactly kListLineLength characters to take.
  line.resize(kListLineLength, ' ');
  std::memcpy(out, line.data(), kListLineLength);
  out[kListLineLength] = 0;
}

// Must run before a list is shown. The four work together: the slot holds the record number, the
// reader loads that record, the builder turns the buffer into text, and the transformer brings
// typed search text into the form of the stored keys.
void RegisterListRoutines() {
  SetListRecordSlot(ListedRecordSlot);
  SetListRecordReader(ReadListedRecord);
  SetListLineBuilder(ListLineBuilder);
  SetListKeyTransformer(TransformTypedKey);
}

}  // namespace qv
