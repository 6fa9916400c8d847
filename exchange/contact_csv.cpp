/*
 * Turns contacts into CSV rows and CSV rows back into contacts, for the tool's own files and for
 * Google and Outlook exports. The reader's constructor looks at the header once: it settles the
 * dialect, then gives every column a role and, where needed, a target member or group number. For
 * each row, Read hands the non-blank cells to a short-lived RowReader, whose Take writes simple
 * fields at once and gathers values that belong together under their group number. Finish must
 * come after the last cell, because a type and its value may stand in either order. Writing is the
 * simpler half: header and row functions walk the same tables in the same order.
 */
#include "exchange/contact_csv.h"

#include <array>
#include <map>

#include "exchange/contact_vcard.h"
#include "exchange/text_encoding.h"

namespace qv {

namespace {

// Used both for writing the header and for recognising the column in OwnColumn, so that a written
// file is read back.
constexpr const char* kCategoriesColumn = "Categories";

// The parts between separators, trimmed; empty ones left out unless asked
// for (where parts of two cells pair up).
std::vector<std::string> SplitTrimmed(const std::string& text, const std::string& separator,
                                      bool keepEmpty = false) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  // The test is <= so that text ending in a separator, or empty text, still gives a last empty
  // part when keepEmpty is set: "a:::" yields "a" and "". After the last part start lies beyond
  // the size and the loop ends. The separator must not be empty, or start would never advance.
  while (start <= text.size()) {
    std::size_t end = text.find(separator, start);
    if (end == std::string::npos) end = text.size();
    const std::string_view part = TrimBlanks(std::string_view(text).substr(start, end - start));
    if (!part.empty() || keepEmpty) parts.emplace_back(part);
    start = end + separator.size();
  }
  return parts;
}

// What a column holds.
enum class Role {
  Field,       // a text field of the contact (field)
  Memo,        // a memo (memo)
  Date,        // birthday or anniversary (target)
  Categories,  // separated by ";" or Google's " ::: "
  FullName,    // used for the name when there are no name parts
  Phone,       // a telephone of the given kind
  TypedPhoneType,
  TypedPhoneValue,  // Google's "Phone N - Type" / "- Value"
  AddressPart,      // Outlook / Google address part
  AddressType,      // Google "Address N - Type"
  RelationType,
  RelationValue,  // Google "Relation N - ..."
  EventType,
  EventValue,  // Google "Event N - ..."
  EmailType,
  EmailValue,  // "E-mail N" and its type, in each dialect's names
  WebType,
  WebValue,   // "Web Page N", Google's "Website N - ..."
  NoteExtra,  // a field without a place: noted
  Repeated,   // a value given in other columns too (Google's formatted address)
  Ignored,    // no field: the values are named per row
};

// The values serve as indexes into the arrays of nine strings in AssembledAddress and
// RowReader::addressParts_. Adding a part means enlarging both arrays.
enum class AddressPart {
  Street,
  Street2,
  Street3,
  Extended,
  PoBox,
  City,
  Region,
  PostalCode,
  Country
};

}  // namespace

// The role decides which other members count. With Role::Field, Role::Memo and Role::Date the
// matching pointer (field, memo, target) must be set, since Take uses it without a check. field
// and memo point into the tables of ContactFields and ContactMemos, which have to outlive the
// reader.
struct CsvContactReader::Column {
  Role role = Role::Ignored;
  const ContactField* field = nullptr;
  const ContactMemo* memo = nullptr;
  std::string Contact::*target = nullptr;
  PhoneKind phoneKind = PhoneKind::Voice;
  Use use = Use::Unstated;  // of an Outlook telephone
  int group = 0;            // Google's N, or 1 business / 2 home / 3 other for Outlook
  AddressPart part = AddressPart::Street;
  std::string name;
};

namespace {

using Column = CsvContactReader::Column;

// The first telling name from the left decides. Names that both exports use, such as "First Name",
// settle nothing: "First Name, Last Name, Job Title" becomes Outlook at the third column. The
// choice matters because the same word can mean different fields, as "Title" does in Outlook. A
// header without a telling name counts as the tool's own.
CsvDialect DialectOf(const std::vector<std::string>& header) {
  for (const std::string& name : header) {
    if (EqualsIgnoringCase(name, "Job Title") || EqualsIgnoringCase(name, "Business Street") ||
        EqualsIgnoringCase(name, "E-mail Address"))
      return CsvDialect::Outlook;
    if (EqualsIgnoringCase(name, "Given Name") || EqualsIgnoringCase(name, "Organization Name") ||
        EqualsIgnoringCase(name, "Organization 1 - Name") ||
        name.find(" - Value") != std::string::npos)
      return CsvDialect::Google;
  }
  return CsvDialect::Own;
}

constexpr int kMaxColumnNumber = 9999;

// "E-mail", "E-mail 2", "E-mail 2 Type", "Web Page 1" ...: the e-mail and
// web address columns of the tool's own files (numbered from 1).
bool OwnAddressColumn(const std::string& name, Column& column) {
  std::string upper = UpperAscii(name);
  bool type = false;
  if (upper.size() > 5 && upper.substr(upper.size() - 5) == " TYPE") {
    type = true;
    upper.resize(upper.size() - 5);
  }
  bool web = false;
  std::string rest;
  if (upper.rfind("E-MAIL", 0) == 0) {
    rest = upper.substr(6);
  } else if (upper.rfind("EMAIL", 0) == 0) {
    rest = upper.substr(5);
  } else if (upper.rfind("WEB PAGE", 0) == 0) {
    rest = upper.substr(8);
    web = true;
  } else {
    return false;
  }
  int number = 1;
  if (!rest.empty()) {
    const std::optional<int> parsed =
        rest[0] == ' ' ? ParseDecimal(rest.substr(1), kMaxColumnNumber) : std::nullopt;
    if (!parsed || *parsed < 1) return false;
    number = *parsed;
  }
  column.group = number;
  column.role =
      web ? (type ? Role::WebType : Role::WebValue) : (type ? Role::EmailType : Role::EmailValue);
  return true;
}

// Also the fallback for Google and Outlook files, for names their own tables don't know. The full
// name and the two dates get roles of their own instead of Role::Field: the full name has to wait
// until the name parts of the row are known, and dates must be parsed before they are stored.
bool OwnColumn(const std::string& name, Column& column) {
  for (const ContactField& field : ContactFields()) {
    if (!EqualsIgnoringCase(name, field.column) && !EqualsIgnoringCase(name, field.recordField))
      continue;
    if (field.member == &Contact::fullName) {
      column.role = Role::FullName;
    } else if (field.member == &Contact::birthday || field.member == &Contact::anniversary) {
      column.role = Role::Date;
      column.target = field.member;
    } else {
      column.role = Role::Field;
      column.field = &field;
    }
    return true;
  }
  for (const ContactMemo& memo : ContactMemos()) {
    if (EqualsIgnoringCase(name, memo.column) || EqualsIgnoringCase(name, memo.recordField)) {
      column.role = Role::Memo;
      column.memo = &memo;
      return true;
    }
  }
  if (EqualsIgnoringCase(name, kCategoriesColumn)) {
    column.role = Role::Categories;
    return true;
  }
  return OwnAddressColumn(name, column);
}

// Gives null when no table entry has the member. SetField stores the result unchecked and the
// reader later dereferences it, so each member named in the kSimple tables needs an entry in
// ContactFields.
const ContactField* FieldOf(std::string Contact::*member) {
  for (const ContactField& field : ContactFields())
    if (field.member == member) return &field;
  return nullptr;
}

void SetField(Column& column, std::string Contact::*member) {
  column.role = Role::Field;
  column.field = FieldOf(member);
}

// "Phone 2 - Value" -> kind "Phone", number 2, rest "Value".
bool NumberedColumn(const std::string& name, std::string& kind, int& number, std::string& rest) {
  const std::size_t dash = name.find(" - ");
  if (dash == std::string::npos) return false;
  const std::string head = name.substr(0, dash);
  // The last space is taken, so the kind itself may contain spaces: "Custom Field 1 - Type" gives
  // kind "Custom Field" and number 1. On false the three results are left as they were.
  const std::size_t space = head.rfind(' ');
  if (space == std::string::npos) return false;
  // Exports number their columns from 1; a number beyond any real column
  // count names no column.
  const std::optional<int> parsed = ParseDecimal(head.substr(space + 1), kMaxColumnNumber);
  if (!parsed) return false;
  kind = head.substr(0, space);
  number = *parsed;
  rest = name.substr(dash + 3);
  return true;
}

// Serves both exports, hence the several names for one part. The part is left unchanged when the
// name is not found.
bool AddressPartNamed(const std::string& name, AddressPart& part) {
  static const std::map<std::string, AddressPart> kParts = {
      {"STREET", AddressPart::Street},    {"STREET 2", AddressPart::Street2},
      {"STREET 3", AddressPart::Street3}, {"EXTENDED ADDRESS", AddressPart::Extended},
      {"PO BOX", AddressPart::PoBox},     {"ADDRESS PO BOX", AddressPart::PoBox},
      {"CITY", AddressPart::City},        {"REGION", AddressPart::Region},
      {"STATE", AddressPart::Region},     {"POSTAL CODE", AddressPart::PostalCode},
      {"COUNTRY", AddressPart::Country},  {"COUNTRY/REGION", AddressPart::Country},
  };
  const auto found = kParts.find(UpperAscii(name));
  if (found == kParts.end()) return false;
  part = found->second;
  return true;
}

// Whole names are tried before numbered ones, because "Organization 1 - Name" also has the
// numbered form, and none of the kinds handled further down would take it. When false is returned
// the role is still Ignored, though group may already be set, so callers must go by the result.
bool GoogleColumn(const std::string& name, Column& column) {
  static const std::map<std::string, std::string Contact::*> kSimple = {
      {"GIVEN NAME", &Contact::firstName},          {"FIRST NAME", &Contact::firstName},
      {"ADDITIONAL NAME", &Contact::middleInitial}, {"MIDDLE NAME", &Contact::middleInitial},
      {"FAMILY NAME", &Contact::lastName},          {"LAST NAME", &Contact::lastName},
      {"NAME PREFIX", &Contact::salutation},        {"NICKNAME", &Contact::aka},
      {"ORGANIZATION 1 - NAME", &Contact::company}, {"ORGANIZATION NAME", &Contact::company},
      {"ORGANIZATION 1 - TITLE", &Contact::title},  {"ORGANIZATION TITLE", &Contact::title},
  };
  const std::string upper = UpperAscii(name);
  if (const auto found = kSimple.find(upper); found != kSimple.end()) {
    SetField(column, found->second);
    return true;
  }
  if (upper == "NAME") {
    column.role = Role::FullName;
    return true;
  }
  if (upper == "BIRTHDAY") {
    column.role = Role::Date;
    column.target = &Contact::birthday;
    return true;
  }
  if (upper == "NOTES") {
    column.role = Role::Memo;
    // Notes go to the first entry of the memo table, so the order of ContactMemos matters here and
    // in OutlookColumn.
    column.memo = &ContactMemos()[0];
    return true;
  }
  if (upper == "GROUP MEMBERSHIP" || upper == "LABELS") {
    column.role = Role::Categories;
    return true;
  }
  if (upper == "NAME SUFFIX") {
    column.role = Role::NoteExtra;
    return true;
  }
  std::string kind, rest;
  int number = 0;
  if (!NumberedColumn(name, kind, number, rest)) return false;
  const std::string upperKind = UpperAscii(kind), upperRest = UpperAscii(rest);
  // The two layouts name the same column differently: "Phone 1 - Type" in one, "Phone 1 - Label"
  // in the other.
  const bool isType = upperRest == "TYPE" || upperRest == "LABEL";
  column.group = number;
  if (upperKind == "PHONE") {
    column.role = isType                 ? Role::TypedPhoneType
                  : upperRest == "VALUE" ? Role::TypedPhoneValue
                                         : Role::Ignored;
    return column.role != Role::Ignored;
  }
  if (upperKind == "ADDRESS") {
    if (isType) {
      column.role = Role::AddressType;
      return true;
    }
    if (AddressPartNamed(rest, column.part)) {
      column.role = Role::AddressPart;
      return true;
    }
    if (upperRest != "FORMATTED") return false;
    column.role = Role::Repeated;  // the same address once more, as one text
    return true;
  }
  if (upperKind == "RELATION") {
    // Whatever is not the type counts as the value, for relations and events alike; telephones,
    // e-mail and web columns insist on "Value".
    column.role = isType ? Role::RelationType : Role::RelationValue;
    return true;
  }
  if (upperKind == "EVENT") {
    column.role = isType ? Role::EventType : Role::EventValue;
    return true;
  }
  if (upperKind == "E-MAIL" || upperKind == "WEBSITE") {
    const bool web = upperKind == "WEBSITE";
    if (!isType && upperRest != "VALUE") return false;
    column.role = web ? (isType ? Role::WebType : Role::WebValue)
                      : (isType ? Role::EmailType : Role::EmailValue);
    return true;
  }
  return false;
}

bool OutlookColumn(const std::string& name, Column& column) {
  static const std::map<std::string, std::string Contact::*> kSimple = {
      {"TITLE", &Contact::salutation},
      {"FIRST NAME", &Contact::firstName},
      {"MIDDLE NAME", &Contact::middleInitial},
      {"LAST NAME", &Contact::lastName},
      {"COMPANY", &Contact::company},
      {"JOB TITLE", &Contact::title},
      {"NICKNAME", &Contact::aka},
      {"SPOUSE", &Contact::spouse},
      {"REFERRED BY", &Contact::referral},
  };
  static const std::map<std::string, std::pair<PhoneKind, Use>> kPhones = {
      {"BUSINESS PHONE", {PhoneKind::Voice, Use::Work}},
      {"BUSINESS PHONE 2", {PhoneKind::Voice, Use::Work}},
      {"COMPANY MAIN PHONE", {PhoneKind::Voice, Use::Work}},
      {"HOME PHONE", {PhoneKind::Voice, Use::Home}},
      {"HOME PHONE 2", {PhoneKind::Voice, Use::Home}},
      {"PRIMARY PHONE", {PhoneKind::Voice, Use::Unstated}},
      {"OTHER PHONE", {PhoneKind::Voice, Use::Unstated}},
      {"CAR PHONE", {PhoneKind::Voice, Use::Unstated}},
      {"BUSINESS FAX", {PhoneKind::Fax, Use::Work}},
      {"HOME FAX", {PhoneKind::Fax, Use::Home}},
      {"OTHER FAX", {PhoneKind::Fax, Use::Unstated}},
      {"MOBILE PHONE", {PhoneKind::Mobile, Use::Unstated}},
      {"PAGER", {PhoneKind::Pager, Use::Unstated}},
  };
  const std::string upper = UpperAscii(name);
  if (const auto found = kSimple.find(upper); found != kSimple.end()) {
    SetField(column, found->second);
    return true;
  }
  if (const auto found = kPhones.find(upper); found != kPhones.end()) {
    column.role = Role::Phone;
    column.phoneKind = found->second.first;
    column.use = found->second.second;
    return true;
  }
  if (upper == "BIRTHDAY" || upper == "ANNIVERSARY") {
    column.role = Role::Date;
    column.target = upper == "BIRTHDAY" ? &Contact::birthday : &Contact::anniversary;
    return true;
  }
  if (upper == "NOTES") {
    column.role = Role::Memo;
    column.memo = &ContactMemos()[0];
    return true;
  }
  if (upper == "CATEGORIES") {
    column.role = Role::Categories;
    return true;
  }
  if (upper == "SUFFIX") {
    column.role = Role::NoteExtra;
    return true;
  }
  static const std::map<std::string, int> kEmails = {
      {"E-MAIL ADDRESS", 1}, {"E-MAIL 2 ADDRESS", 2}, {"E-MAIL 3 ADDRESS", 3}};
  if (const auto found = kEmails.find(upper); found != kEmails.end()) {
    column.role = Role::EmailValue;
    column.group = found->second;
    return true;
  }
  // The address's kind ("SMTP") and its name as shown say nothing more.
  for (const char* repeated :
       {"E-MAIL TYPE", "E-MAIL 2 TYPE", "E-MAIL 3 TYPE", "E-MAIL DISPLAY NAME",
        "E-MAIL 2 DISPLAY NAME", "E-MAIL 3 DISPLAY NAME"}) {
    if (upper == repeated) {
      // Claiming these names here keeps them from OwnColumn, which would read "E-mail 2 Type" as
      // one of the tool's own type columns and make "SMTP" the type of the address.
      column.role = Role::Repeated;
      return true;
    }
  }
  if (upper == "WEB PAGE" || upper == "PERSONAL WEB PAGE") {
    column.role = Role::WebValue;
    // The personal page gets group 2, by which KeepAddresses later recognises it and marks it as
    // home.
    column.group = upper == "WEB PAGE" ? 1 : 2;
    return true;
  }
  for (const auto& [prefix, group] :
       {std::pair<const char*, int>{"BUSINESS ", 1}, {"HOME ", 2}, {"OTHER ", 3}}) {
    // "Home Postal Code" matches the prefix "HOME ", leaving "POSTAL CODE", so it becomes the
    // postal code of group 2. The group number is later turned into the use of the address in
    // PlaceAddressesOfRow.
    if (upper.rfind(prefix, 0) != 0) continue;
    std::string rest = upper.substr(std::string(prefix).size());
    if (rest == "ADDRESS PO BOX") rest = "PO BOX";
    if (AddressPartNamed(rest, column.part)) {
      column.role = Role::AddressPart;
      column.group = group;
      return true;
    }
  }
  return false;
}

// One cell may hold several lines, so the street parts are split at line breaks and blank lines
// dropped. PO box "17" with street "12 Main St\nApt 4" gives the lines "PO Box 17", "12 Main St"
// and "Apt 4". The extended address goes ahead of the street.
AddressParts AssembledAddress(const std::array<std::string, 9>& part) {
  AddressParts address;
  const auto at = [&](AddressPart which) { return part[static_cast<int>(which)]; };
  if (!at(AddressPart::PoBox).empty()) address.lines.push_back("PO Box " + at(AddressPart::PoBox));
  for (AddressPart line :
       {AddressPart::Extended, AddressPart::Street, AddressPart::Street2, AddressPart::Street3})
    for (const std::string& piece : SplitTrimmed(at(line), "\n")) address.lines.push_back(piece);
  address.city = at(AddressPart::City);
  address.region = at(AddressPart::Region);
  address.postalCode = at(AddressPart::PostalCode);
  address.country = at(AddressPart::Country);
  return address;
}

// Google's labels: "Home Fax", "Work", "Mobile", "* Main" (the star marks
// the preferred one).
TypedPhone PhoneOfLabel(const std::string& label) {
  const std::string upper = UpperAscii(label);
  const auto has = [&](const char* word) { return upper.find(word) != std::string::npos; };
  TypedPhone phone;
  // Words are looked for anywhere in the label, and kind and use are settled separately: "Home
  // Fax" is a fax with use Home. Without a known word, as in "* Main", the kind keeps its default
  // and the use is Unstated.
  if (has("FAX"))
    phone.kind = PhoneKind::Fax;
  else if (has("MOBILE") || has("CELL"))
    phone.kind = PhoneKind::Mobile;
  else if (has("PAGER"))
    phone.kind = PhoneKind::Pager;
  phone.use = has("HOME") ? Use::Home : has("WORK") || has("BUSINESS") ? Use::Work : Use::Unstated;
  return phone;
}

// Follows the same order as PhoneOfLabel: a label with both "home" and "work" counts as home.
Use AddressUseOfLabel(std::string_view label) {
  const std::string upper = UpperAscii(TrimBlanks(label));
  if (upper.find("HOME") != std::string::npos) return Use::Home;
  if (upper.find("WORK") != std::string::npos || upper.find("BUSINESS") != std::string::npos)
    return Use::Work;
  return Use::Unstated;
}

// Goes by the text of the name, not by the role, so a column that matched no field can still show
// that the file lists contacts.
bool IsEmailColumn(const std::string& name) {
  const std::string upper = UpperAscii(name);
  return upper.find("E-MAIL") != std::string::npos || upper.find("EMAIL") != std::string::npos;
}

}  // namespace

namespace {

// The own files' e-mail and web columns: the contact's first addresses, one
// a column with its type, the rest in the last column (" ::: " between).
constexpr int kEmailColumns = 3;
constexpr int kWebColumns = 2;

// Each address takes two columns, value then type, in the order in which AddressCells pushes its
// cells. The names made here are the ones OwnAddressColumn takes apart again.
void AddressHeader(std::vector<std::string>& header, const char* name, int count) {
  for (int i = 1; i <= count; ++i) {
    header.push_back(std::string(name) + " " + std::to_string(i));
    header.push_back(std::string(name) + " " + std::to_string(i) + " Type");
  }
}

// Types are joined by commas with "pref" last, as in "work,pref"; KeepAddresses splits the cell
// again and turns "pref" back into the preferred mark.
std::string TypesCell(const KeptAddress& address) {
  std::string cell;
  for (const std::string& type : address.types) cell += (cell.empty() ? "" : ",") + type;
  if (address.preferred) cell += cell.empty() ? "pref" : ",pref";
  return cell;
}

void AddressCells(std::vector<std::string>& row, const std::vector<KeptAddress>& addresses,
                  int count) {
  for (int i = 0; i < count; ++i) {
    std::string value, types;
    // Each column takes one address, except that the last takes all that remain. With five
    // addresses and three columns, the third cell holds the third, fourth and fifth. With fewer
    // addresses than columns the inner loop does not run and two empty cells are pushed, which
    // keeps the row as wide as the header.
    const std::size_t last =
        i + 1 == count ? addresses.size() : std::min<std::size_t>(i + 1, addresses.size());
    for (std::size_t j = static_cast<std::size_t>(i); j < last; ++j) {
      value += (value.empty() ? "" : " ::: ") + addresses[j].value;
      // The separator depends on the position, not on whether text is there already, so that an
      // address without types keeps its place. Two addresses, the second one typed "home", give "
      // ::: home", which KeepAddresses reads as two parts, the first of them empty.
      types += (j == static_cast<std::size_t>(i) ? "" : " ::: ") + TypesCell(addresses[j]);
    }
    row.push_back(value);
    row.push_back(types);
  }
}

}  // namespace

std::vector<std::string> ContactCsvHeader() {
  std::vector<std::string> header;
  for (const ContactField& field : ContactFields()) header.emplace_back(field.column);
  header.emplace_back(kCategoriesColumn);
  for (const ContactMemo& memo : ContactMemos()) header.emplace_back(memo.column);
  AddressHeader(header, "E-mail", kEmailColumns);
  AddressHeader(header, "Web Page", kWebColumns);
  return header;
}

// The cells must follow the order of ContactCsvHeader exactly: fields, categories, memos, e-mail
// pairs, web pairs. A change to one function needs the same change in the other.
std::vector<std::string> ContactToCsvRow(const Contact& contact) {
  std::vector<std::string> row;
  for (const ContactField& field : ContactFields()) {
    const std::string& value = field.Of(contact);
    const bool date = field.member == &Contact::birthday || field.member == &Contact::anniversary;
    // The two dates are stored in another form than the file uses; Take converts them back with
    // ParseExchangeDate.
    row.push_back(date ? StoredDateToIso(value, false) : value);
  }
  std::string categories;
  for (const std::string& category : contact.categories)
    categories += (categories.empty() ? "" : "; ") + category;
  row.push_back(categories);
  for (const ContactMemo& memo : ContactMemos()) row.push_back(contact.*memo.member);
  AddressCells(row, KeptAddressesOf(contact, "EMAIL"), kEmailColumns);
  AddressCells(row, KeptAddressesOf(contact, "URL"), kWebColumns);
  return row;
}

// Every header cell gets an entry in columns_, even a blank or unknown one, because Read matches
// columns and fields by index. Leaving one out would shift the values that follow it into the
// wrong columns.
CsvContactReader::CsvContactReader(const std::vector<std::string>& header) {
  dialect_ = DialectOf(header);
  const CsvDialect dialect = dialect_;
  for (const std::string& raw : header) {
    const std::string name(TrimBlanks(raw));
    Column column;
    column.name = name;
    bool known = false;
    if (dialect == CsvDialect::Google) known = GoogleColumn(name, column);
    if (dialect == CsvDialect::Outlook) known = OutlookColumn(name, column);
    // The export's own meaning goes first; otherwise a name that both know, such as Outlook's
    // "Title", could be taken in the tool's sense.
    if (!known) known = OwnColumn(name, column);
    if (!known && !name.empty()) unknown_.push_back(name);
    const bool namesSomeone =
        column.role == Role::FullName || IsEmailColumn(name) ||
        (column.role == Role::Field &&
         (column.field->member == &Contact::firstName ||
          column.field->member == &Contact::lastName || column.field->member == &Contact::company));
    namesSomeone_ = namesSomeone_ || namesSomeone;
    columns_.push_back(column);
  }
}

// Defined here because Column is only declared in the header, and destroying the vector of columns
// needs the complete type.
CsvContactReader::~CsvContactReader() = default;

namespace {

// The parts of one row that are placed together once the row is read.
class RowReader {
 public:
  // Meant for a single row: Take for each cell, then Finish once. It keeps references to the row
  // and the contact, so both must outlive it.
  RowReader(const CsvRow& row, Contact& contact) : row_(row), contact_(contact) {}

  // Expects a value that is not blank; Read sees to that. If two columns lead to the same field,
  // the later one in the row wins, and an empty cell cannot erase an earlier value.
  void Take(const Column& column, const std::string& value) {
    switch (column.role) {
      case Role::Field: column.field->Of(contact_) = value; break;
      case Role::Memo: contact_.*column.memo->member = value; break;
      case Role::Date: {
        const std::optional<std::string> stored = ParseExchangeDate(value);
        if (stored)
          contact_.*column.target = *stored;
        else
          Note(column.name + " \"" + value + "\" is not a date; left out");
        break;
      }
      case Role::Categories:
        // If ":::" occurs anywhere it is the sole separator, so a semicolon then belongs to the
        // category's name. "Friends ::: * myContacts" gives "Friends" and "* myContacts", of which
        // only the first is added.
        for (std::string category :
             SplitTrimmed(value, value.find(":::") != std::string::npos ? ":::" : ";")) {
          if (category.rfind("* ", 0) == 0)
            continue;  // Google's own groups: "* myContacts", "* starred"
          AddCategory(contact_, category);
        }
        break;
      case Role::FullName: fullName_ = value; break;
      case Role::Phone: {
        TypedPhone phone;
        phone.number = value;
        phone.kind = column.phoneKind;
        phone.use = column.use;
        phones_.push_back(phone);
        break;
      }
      case Role::TypedPhoneType: typedPhones_[column.group].type = value; break;
      case Role::TypedPhoneValue: typedPhones_[column.group].value = value; break;
      case Role::AddressPart: AddPart(column.group, column.part, value); break;
      case Role::AddressType: addressTypes_[column.group] = value; break;
      case Role::RelationType: relations_[column.group].type = value; break;
      case Role::RelationValue: relations_[column.group].value = value; break;
      case Role::EventType: events_[column.group].type = value; break;
      case Role::EventValue: events_[column.group].value = value; break;
      case Role::EmailType: emails_[column.group].type = value; break;
      case Role::EmailValue: emails_[column.group].value = value; break;
      case Role::WebType: webs_[column.group].type = value; break;
      case Role::WebValue: webs_[column.group].value = value; break;
      case Role::NoteExtra: Note(column.name + " \"" + value + "\" has no field; left out"); break;
      case Role::Repeated: break;
      case Role::Ignored: noField_.push_back(column.name); break;
    }
  }

  // Places what was gathered; the messages name the row by its line and
  // the contact's name.
  void Finish(CsvDialect dialect, std::vector<std::string>& messages) {
    PlaceTelephones();
    PlaceAddressesOfRow(dialect);
    PlaceRelations();
    PlaceEvents();
    KeepAddresses("EMAIL", emails_, dialect);
    KeepAddresses("URL", webs_, dialect);
    // Separate name parts win over a full name. A full name equal to the company is not split
    // either: an entry whose name and company are both "Acme Ltd" stands for the company, and
    // splitting it would invent a person. The full name as given is stored in each of these cases.
    const bool hasNameParts = !contact_.firstName.empty() || !contact_.lastName.empty() ||
                              !contact_.middleInitial.empty() || !contact_.salutation.empty();
    if (!hasNameParts && !fullName_.empty() && fullName_ != contact_.company)
      SplitFullName(contact_, fullName_);
    contact_.fullName = fullName_;
    std::string name = contact_.DisplayName();
    const std::string where =
        "line " + std::to_string(row_.line) + " (" + (name.empty() ? "no name" : name) + "): ";
    for (const std::string& message : pending_) messages.push_back(where + message);
    if (noField_.empty()) return;
    std::string list;
    for (const std::string& column : noField_) list += (list.empty() ? "" : ", ") + column;
    messages.push_back(where + "no field for " + list + "; left out");
  }

 private:
  // The two halves of one numbered group, filled by separate columns in whichever order the file
  // has them.
  struct TypedValue {
    std::string type, value;
  };

  void Note(const std::string& message) { pending_.push_back(message); }

  void AddPart(int group, AddressPart part, const std::string& value) {
    addressParts_[group][static_cast<int>(part)] = value;
  }

  void PlaceTelephones() {
    for (const auto& [group, phone] : typedPhones_) {
      // Several numbers in one cell share its label: type "Work Fax" with "555 0100 ::: 555 0101"
      // gives two work faxes. A group with a type but no value yields no parts and so adds
      // nothing. These numbers come after those from Outlook's fixed columns.
      for (const std::string& number : SplitTrimmed(phone.value, ":::")) {
        TypedPhone typed = PhoneOfLabel(phone.type);
        typed.number = number;
        phones_.push_back(typed);
      }
    }
    PlacePhones(contact_, phones_, [this](int, const std::string& message) { Note(message); });
  }

  // Outlook's business address (group 1) is work, its home address home,
  // its other address of no stated use; Google's carry their type.
  void PlaceAddressesOfRow(CsvDialect dialect) {
    std::vector<TypedAddress> addresses;
    // Goes by the parts, so a type column alone creates no address, while parts without a type
    // keep the default use.
    for (const auto& [group, pieces] : addressParts_) {
      TypedAddress address;
      address.parts = AssembledAddress(pieces);
      if (dialect == CsvDialect::Outlook)
        address.use = group == 1 ? Use::Work : group == 2 ? Use::Home : Use::Unstated;
      else if (const auto type = addressTypes_.find(group); type != addressTypes_.end())
        address.use = AddressUseOfLabel(type->second);
      addresses.push_back(std::move(address));
    }
    PlaceAddresses(contact_, std::move(addresses),
                   [this](int, const std::string& message) { Note(message); });
  }

  void PlaceRelations() {
    for (const auto& [group, relation] : relations_) {
      const std::string type = UpperAscii(relation.type);
      if (relation.value.empty()) continue;
      if (type == "SPOUSE" || type == "PARTNER") {
        contact_.spouse = relation.value;
        continue;
      }
      if (type == "REFERRED BY" || type == "REFERRAL") {
        contact_.referral = relation.value;
        continue;
      }
      bool placed = false;
      // Other relations take the first associate whose name is still empty; only the name is
      // stored, not the kind of relation. Once no free place is left, the value is reported
      // instead.
      for (Associate& associate : contact_.associates) {
        if (placed || !associate.name.empty()) continue;
        associate.name = relation.value;
        placed = true;
      }
      if (!placed)
        Note("relation \"" + relation.value + "\": all three associates are taken; left out");
    }
  }

  // E-mail and web addresses are kept with the contact, each with its
  // type: Google's label ("* Home", the star for the preferred one), the
  // own files' TYPE values ("work,pref"); several in one cell are
  // separated by " ::: ", their types too (or one type for all).
  void KeepAddresses(std::string_view name, const std::map<int, TypedValue>& groups,
                     CsvDialect dialect) {
    for (const auto& [group, given] : groups) {
      // Empty parts are kept so that values and types pair up by position. "A ::: B" with "work
      // ::: home" gives each its own type; when the counts differ, as with the single type "work",
      // both get the first one.
      const std::vector<std::string> values = SplitTrimmed(given.value, ":::", true);
      const std::vector<std::string> types = SplitTrimmed(given.type, ":::", true);
      for (std::size_t i = 0; i < values.size(); ++i) {
        KeptAddress address;
        address.value = values[i];
        const std::string type = types.size() == values.size() ? types[i]
                                 : types.empty()               ? ""
                                                               : types[0];
        if (dialect == CsvDialect::Google) {
          std::string_view label = TrimBlanks(type);
          if (label.rfind('*', 0) == 0) {
            // When one label stands for several values, the star goes to the first value alone: "A
            // ::: B" with "* Work" types both as "work" but prefers only A. With one label for
            // each value, each star counts for its own.
            address.preferred = i == 0 || types.size() == values.size();
            label = TrimBlanks(label.substr(1));
          }
          if (!label.empty()) address.types.push_back(LowerAscii(label));
        } else {
          for (const std::string& one : SplitTrimmed(type, ",")) {
            if (EqualsIgnoringCase(one, "pref"))
              address.preferred = true;
            else
              address.types.push_back(LowerAscii(one));
          }
        }
        // The check on the name is needed because group 2 is also Outlook's second e-mail address.
        if (dialect == CsvDialect::Outlook && name == "URL" && group == 2)
          address.types = {"home"};  // the personal web page
        AddKeptAddress(contact_, name, address);
      }
    }
  }

  void PlaceEvents() {
    for (const auto& [group, event] : events_) {
      // The anniversary is the one event with a field; others are reported by their type.
      if (!EqualsIgnoringCase(TrimBlanks(event.type), "anniversary")) {
        Note("event \"" + event.type + "\" has no field; left out");
        continue;
      }
      const std::optional<std::string> stored = ParseExchangeDate(event.value);
      if (stored)
        contact_.anniversary = *stored;
      else
        Note("anniversary \"" + event.value + "\" is not a date; left out");
    }
  }

  const CsvRow& row_;
  Contact& contact_;
  // Ordered maps, so groups are placed by their number and not by the order of the columns. This
  // decides which values come first when places are limited, as with the associates.
  std::map<int, TypedValue> typedPhones_, relations_, events_, emails_, webs_;
  std::map<int, std::string> addressTypes_;
  std::map<int, std::array<std::string, 9>> addressParts_;
  std::vector<TypedPhone> phones_;
  std::string fullName_;
  std::vector<std::string> pending_;
  std::vector<std::string> noField_;
};

}  // namespace

bool CsvContactReader::Read(const CsvRow& row, Contact& contact,
                            std::vector<std::string>& messages) const {
  // Clears what the caller's object held, so nothing carries over from an earlier row. If the row
  // is then refused, the contact holds just its source.
  contact = Contact{};
  contact.source = "line " + std::to_string(row.line);
  // Surplus fields are tolerated while they are blank: with three columns, "a,b,c,," passes. Text
  // beyond the last column means the cells can't be matched to the header reliably, so the whole
  // row is refused before anything is placed. Rows shorter than the header are accepted, their
  // missing cells counting as empty.
  for (std::size_t i = columns_.size(); i < row.fields.size(); ++i) {
    if (!TrimBlanks(row.fields[i]).empty()) {
      messages.push_back(contact.source + ": more fields than the header has columns; row skipped");
      return false;
    }
  }
  RowReader reader(row, contact);
  for (std::size_t i = 0; i < columns_.size() && i < row.fields.size(); ++i) {
    const Column& column = columns_[i];
    // Memos keep their leading and trailing blanks; other values are trimmed.
    const std::string value(column.role == Role::Memo ? std::string_view(row.fields[i])
                                                      : TrimBlanks(row.fields[i]));
    // Skipping blank cells also means that a column without a field is reported only for rows that
    // have something in it.
    if (!TrimBlanks(value).empty()) reader.Take(column, value);
  }
  reader.Finish(dialect_, messages);
  // Has to follow Finish, since telephones, addresses and the split name are not in the contact
  // before that. The result is true even if some values were left out; the messages tell which.
  KeepOriginalsOfUnfitFields(contact);
  return true;
}

}  // namespace qv
