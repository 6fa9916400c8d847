#include "exchange/contact_csv.h"

#include <array>
#include <map>

#include "exchange/text_encoding.h"

namespace qv {

namespace {

constexpr const char* kCategoriesColumn = "Categories";

std::vector<std::string> SplitTrimmed(const std::string& text, const std::string& separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(separator, start);
    if (end == std::string::npos) end = text.size();
    const std::string_view part = TrimBlanks(std::string_view(text).substr(start, end - start));
    if (!part.empty()) parts.emplace_back(part);
    start = end + separator.size();
  }
  return parts;
}

enum class Dialect { Own, Google, Outlook };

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
  NoteExtra,   // a field without a place: noted
  Ignored,
};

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

struct CsvContactReader::Column {
  Role role = Role::Ignored;
  const ContactField* field = nullptr;
  const ContactMemo* memo = nullptr;
  std::string Contact::*target = nullptr;
  PhoneKind phoneKind = PhoneKind::Voice;
  int group = 0;  // Google's N, or 1 business / 2 home / 3 other for Outlook
  AddressPart part = AddressPart::Street;
  std::string name;
};

namespace {

using Column = CsvContactReader::Column;

Dialect DialectOf(const std::vector<std::string>& header) {
  for (const std::string& name : header) {
    if (EqualsIgnoringCase(name, "Job Title") || EqualsIgnoringCase(name, "Business Street") ||
        EqualsIgnoringCase(name, "E-mail Address"))
      return Dialect::Outlook;
    if (EqualsIgnoringCase(name, "Given Name") || EqualsIgnoringCase(name, "Organization Name") ||
        EqualsIgnoringCase(name, "Organization 1 - Name") ||
        name.find(" - Value") != std::string::npos)
      return Dialect::Google;
  }
  return Dialect::Own;
}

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
  return false;
}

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
  const std::size_t space = head.rfind(' ');
  if (space == std::string::npos) return false;
  const std::string digits = head.substr(space + 1);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return false;
  kind = head.substr(0, space);
  number = std::stoi(digits);
  rest = name.substr(dash + 3);
  return true;
}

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
    return upperRest == "FORMATTED";  // the same address once more, as one text
  }
  if (upperKind == "RELATION") {
    column.role = isType ? Role::RelationType : Role::RelationValue;
    return true;
  }
  if (upperKind == "EVENT") {
    column.role = isType ? Role::EventType : Role::EventValue;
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
  static const std::map<std::string, PhoneKind> kPhones = {
      {"BUSINESS PHONE", PhoneKind::Voice}, {"BUSINESS PHONE 2", PhoneKind::Voice},
      {"PRIMARY PHONE", PhoneKind::Voice},  {"COMPANY MAIN PHONE", PhoneKind::Voice},
      {"HOME PHONE", PhoneKind::Voice},     {"HOME PHONE 2", PhoneKind::Voice},
      {"OTHER PHONE", PhoneKind::Voice},    {"CAR PHONE", PhoneKind::Voice},
      {"BUSINESS FAX", PhoneKind::Fax},     {"HOME FAX", PhoneKind::Fax},
      {"OTHER FAX", PhoneKind::Fax},        {"MOBILE PHONE", PhoneKind::Mobile},
      {"PAGER", PhoneKind::Pager},
  };
  const std::string upper = UpperAscii(name);
  if (const auto found = kSimple.find(upper); found != kSimple.end()) {
    SetField(column, found->second);
    return true;
  }
  if (const auto found = kPhones.find(upper); found != kPhones.end()) {
    column.role = Role::Phone;
    column.phoneKind = found->second;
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
  for (const auto& [prefix, group] :
       {std::pair<const char*, int>{"BUSINESS ", 1}, {"HOME ", 2}, {"OTHER ", 3}}) {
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

struct TypedValue {
  std::string type, value;
};

struct RowParts {
  std::map<int, TypedValue> phones, relations, events;
  std::map<int, std::string> addressTypes;
  std::map<int, std::array<std::string, 9>> addressParts;
  std::string fullName;
};

void AddPart(RowParts& parts, int group, AddressPart part, const std::string& value) {
  parts.addressParts[group][static_cast<int>(part)] = value;
}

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

PhoneKind PhoneKindOfLabel(const std::string& label) {
  const std::string upper = UpperAscii(label);
  if (upper.find("FAX") != std::string::npos) return PhoneKind::Fax;
  if (upper.find("MOBILE") != std::string::npos || upper.find("CELL") != std::string::npos)
    return PhoneKind::Mobile;
  if (upper.find("PAGER") != std::string::npos) return PhoneKind::Pager;
  return PhoneKind::Voice;
}

}  // namespace

std::vector<std::string> ContactCsvHeader() {
  std::vector<std::string> header;
  for (const ContactField& field : ContactFields()) header.emplace_back(field.column);
  header.emplace_back(kCategoriesColumn);
  for (const ContactMemo& memo : ContactMemos()) header.emplace_back(memo.column);
  return header;
}

std::vector<std::string> ContactToCsvRow(const Contact& contact) {
  std::vector<std::string> row;
  for (const ContactField& field : ContactFields()) {
    const std::string& value = field.Of(contact);
    const bool date = field.member == &Contact::birthday || field.member == &Contact::anniversary;
    row.push_back(date ? StoredDateToIso(value, false) : value);
  }
  std::string categories;
  for (const std::string& category : contact.categories)
    categories += (categories.empty() ? "" : "; ") + category;
  row.push_back(categories);
  for (const ContactMemo& memo : ContactMemos()) row.push_back(contact.*memo.member);
  return row;
}

CsvContactReader::CsvContactReader(const std::vector<std::string>& header) {
  const Dialect dialect = DialectOf(header);
  for (const std::string& raw : header) {
    const std::string name(TrimBlanks(raw));
    Column column;
    column.name = name;
    bool known = false;
    if (dialect == Dialect::Google) known = GoogleColumn(name, column);
    if (dialect == Dialect::Outlook) known = OutlookColumn(name, column);
    if (!known) known = OwnColumn(name, column);
    if (!known && !name.empty()) unknown_.push_back(name);
    columns_.push_back(column);
  }
}

CsvContactReader::~CsvContactReader() = default;

bool CsvContactReader::Read(const CsvRow& row, Contact& contact,
                            std::vector<std::string>& messages) const {
  const std::string where = "line " + std::to_string(row.line);
  contact = Contact{};
  contact.source = where;
  for (std::size_t i = columns_.size(); i < row.fields.size(); ++i) {
    if (!TrimBlanks(row.fields[i]).empty()) {
      messages.push_back(where + ": more fields than the header has columns; row skipped");
      return false;
    }
  }
  RowParts parts;
  std::vector<std::pair<PhoneKind, std::string>> phones;
  const auto note = [&](const std::string& text) { messages.push_back(where + ": " + text); };
  for (std::size_t i = 0; i < columns_.size() && i < row.fields.size(); ++i) {
    const Column& column = columns_[i];
    const std::string value(column.role == Role::Memo ? std::string_view(row.fields[i])
                                                      : TrimBlanks(row.fields[i]));
    if (TrimBlanks(value).empty()) continue;
    switch (column.role) {
      case Role::Field: column.field->Of(contact) = value; break;
      case Role::Memo: contact.*column.memo->member = value; break;
      case Role::Date: {
        const std::optional<std::string> stored = ParseExchangeDate(value);
        if (stored)
          contact.*column.target = *stored;
        else
          note(column.name + " \"" + value + "\" is not a date; left out");
        break;
      }
      case Role::Categories:
        for (std::string category :
             SplitTrimmed(value, value.find(":::") != std::string::npos ? ":::" : ";")) {
          if (category.rfind("* ", 0) == 0)
            continue;  // Google's own groups: "* myContacts", "* starred"
          AddCategory(contact, category);
        }
        break;
      case Role::FullName: parts.fullName = value; break;
      case Role::Phone: phones.emplace_back(column.phoneKind, value); break;
      case Role::TypedPhoneType: parts.phones[column.group].type = value; break;
      case Role::TypedPhoneValue: parts.phones[column.group].value = value; break;
      case Role::AddressPart: AddPart(parts, column.group, column.part, value); break;
      case Role::AddressType: parts.addressTypes[column.group] = value; break;
      case Role::RelationType: parts.relations[column.group].type = value; break;
      case Role::RelationValue: parts.relations[column.group].value = value; break;
      case Role::EventType: parts.events[column.group].type = value; break;
      case Role::EventValue: parts.events[column.group].value = value; break;
      case Role::NoteExtra: note(column.name + " \"" + value + "\" has no field; left out"); break;
      case Role::Ignored: break;
    }
  }
  for (const auto& [group, phone] : parts.phones)
    for (const std::string& number : SplitTrimmed(phone.value, ":::"))
      phones.emplace_back(PhoneKindOfLabel(phone.type), number);
  for (const auto& [kind, number] : phones)
    if (!PlacePhone(contact, number, kind))
      note("telephone " + number + ": no free field; left out");
  // Addresses: the first one (Outlook's business address) is the main one.
  for (const auto& [group, pieces] : parts.addressParts) {
    const AddressParts address = AssembledAddress(pieces);
    if (address.Empty()) continue;
    const std::string type = parts.addressTypes.count(group) ? parts.addressTypes.at(group) : "";
    const bool isHome =
        EqualsIgnoringCase(TrimBlanks(type), "home") || (type.empty() && group == 2);
    if (PlaceMainAddress(contact, address)) continue;
    if (PlaceSecondAddress(contact, address, isHome ? 'H' : 'W')) continue;
    note("a third address has no place; left out");
  }
  for (const auto& [group, relation] : parts.relations) {
    const std::string type = UpperAscii(relation.type);
    if (relation.value.empty()) continue;
    if (type == "SPOUSE" || type == "PARTNER") {
      contact.spouse = relation.value;
    } else if (type == "REFERRED BY" || type == "REFERRAL") {
      contact.referral = relation.value;
    } else {
      bool placed = false;
      for (Associate& associate : contact.associates) {
        if (placed || !associate.name.empty()) continue;
        associate.name = relation.value;
        placed = true;
      }
      if (!placed)
        note("relation \"" + relation.value + "\": all three associates are taken; left out");
    }
  }
  for (const auto& [group, event] : parts.events) {
    if (!EqualsIgnoringCase(TrimBlanks(event.type), "anniversary")) {
      note("event \"" + event.type + "\" has no field; left out");
      continue;
    }
    const std::optional<std::string> stored = ParseExchangeDate(event.value);
    if (stored)
      contact.anniversary = *stored;
    else
      note("anniversary \"" + event.value + "\" is not a date; left out");
  }
  const bool hasNameParts = !contact.firstName.empty() || !contact.lastName.empty() ||
                            !contact.middleInitial.empty() || !contact.salutation.empty();
  if (!hasNameParts && !parts.fullName.empty() && parts.fullName != contact.company)
    SplitFullName(contact, parts.fullName);
  contact.fullName = parts.fullName;
  return true;
}

}  // namespace qv
