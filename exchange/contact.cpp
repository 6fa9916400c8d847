/*
 * Carries a contact's text between the program's screen fields and the exchange formats. Two
 * tables, one of text fields and one of memos, tie record fields to struct members; comparing
 * contacts, testing them for emptiness and looking fields up by name all walk those tables. On top
 * of that sit date conversion to and from the stored month-first digits, fingerprints that tell
 * whether fields still hold what a card gave them, and the placing of phones, addresses and full
 * names. Placement leaves occupied phone and address fields alone and reports compromises through
 * a note callback. The main address has to be placed before the second one, whose country is
 * compared with it.
 */
#include "exchange/contact.h"

#include <cstdio>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <string_view>

#include "exchange/content_lines.h"
#include "exchange/text_encoding.h"

namespace qv {

namespace {

// A row has either a Contact member or an associate number with an Associate member, and the other
// pointer is null. ContactField::Of tests only the first pointer, so a row with both null would
// dereference a null member pointer.
#define QV_FIELD(field, column, member) \
  { field, FieldRef(field).Layout().name, column, &Contact::member, 0, nullptr }
#define QV_ASSOCIATE(n, field, column, member) \
  { field, FieldRef(field).Layout().name, column, nullptr, n, &Associate::member }

// The loops in HasSecondScreen, IsEmpty, operator== and FieldsByName run over this table, so a
// text member of Contact without a row here is neither compared nor counted nor found by name. The
// row order is also the CSV column order.
const std::vector<ContactField> kFields = {
    QV_FIELD(contact::COMPANY, "Company", company),
    QV_FIELD(contact::SALUTATION, "Salutation", salutation),
    QV_FIELD(contact::FIRST_NAME, "First Name", firstName),
    QV_FIELD(contact::MIDDLE_INITIAL, "Middle Initial", middleInitial),
    QV_FIELD(contact::LAST_NAME, "Last Name", lastName),
    QV_FIELD(contact::NAME, "Full Name", fullName),
    QV_FIELD(contact::AKA, "A.K.A.", aka),
    QV_FIELD(contact::TITLE, "Title", title),
    QV_FIELD(contact::PHONE1, "Phone 1", phone1),
    QV_FIELD(contact::PHONE2, "Phone 2", phone2),
    QV_FIELD(contact::FAX1, "Fax 1", fax1),
    QV_FIELD(contact::FAX2, "Fax 2", fax2),
    QV_FIELD(contact::ADDRESS1, "Address 1", address1),
    QV_FIELD(contact::ADDRESS2, "Address 2", address2),
    QV_FIELD(contact::ADDRESS3, "Address 3", address3),
    QV_FIELD(contact::CITY, "City", city),
    QV_FIELD(contact::STATE, "State", state),
    QV_FIELD(contact::ZIPCODE, "Zip Code", zip),
    QV_FIELD(contact::COUNTRY, "Country", country),
    QV_FIELD(contact::BIRTHDAY, "Birthday", birthday),
    QV_FIELD(contact::MARRIEDYND, "Married", maritalStatus),
    QV_FIELD(contact::MARRIED, "Anniversary", anniversary),
    QV_FIELD(contact::SPOUSES_NAME, "Spouse", spouse),
    QV_FIELD(second_address::ADDRESS2KIND, "Second Address Kind", secondKind),
    QV_FIELD(second_address::ADDRESS12, "Second Address 1", address12),
    QV_FIELD(second_address::ADDRESS22, "Second Address 2", address22),
    QV_FIELD(second_address::ADDRESS32, "Second Address 3", address32),
    QV_FIELD(second_address::CITY2, "Second City", city2),
    QV_FIELD(second_address::STATE2, "Second State", state2),
    QV_FIELD(second_address::ZIPCODE2, "Second Zip Code", zip2),
    QV_FIELD(second_address::MOBILEPHONE, "Mobile Phone", mobile),
    QV_FIELD(second_address::PAGER, "Pager", pager),
    QV_FIELD(second_address::REFERRAL, "Referral", referral),
    QV_FIELD(second_address::OTHERNOTES, "Other Notes", otherNotes),
    QV_ASSOCIATE(1, second_address::ASSOCIATE1, "Associate 1", name),
    QV_ASSOCIATE(1, second_address::ASSOC1TITLE, "Associate 1 Title", title),
    QV_ASSOCIATE(1, second_address::ASSOC1PHONE, "Associate 1 Phone", phone),
    QV_ASSOCIATE(1, second_address::ASSOC1FAX, "Associate 1 Fax", fax),
    QV_ASSOCIATE(2, second_address::ASSOCIATE2, "Associate 2", name),
    QV_ASSOCIATE(2, second_address::ASSOC2TITLE, "Associate 2 Title", title),
    QV_ASSOCIATE(2, second_address::ASSOC2PHONE, "Associate 2 Phone", phone),
    QV_ASSOCIATE(2, second_address::ASSOC2FAX, "Associate 2 Fax", fax),
    QV_ASSOCIATE(3, second_address::ASSOCIATE3, "Associate 3", name),
    QV_ASSOCIATE(3, second_address::ASSOC3TITLE, "Associate 3 Title", title),
    QV_ASSOCIATE(3, second_address::ASSOC3PHONE, "Associate 3 Phone", phone),
    QV_ASSOCIATE(3, second_address::ASSOC3FAX, "Associate 3 Fax", fax),
    QV_FIELD(notes5::CNCRNG5, "Notes 5 Subject", subject5),
    QV_FIELD(notes6::CNCRNG6, "Notes 6 Subject", subject6),
};

#undef QV_FIELD
#undef QV_ASSOCIATE

const std::vector<ContactMemo> kMemos = {
    {contact::NOTES, FieldRef(contact::NOTES).Layout().name, "Notes", &Contact::notes},
    {notes5::NOTES_SCRN5, FieldRef(notes5::NOTES_SCRN5).Layout().name, "Notes 5", &Contact::notes5},
    {notes6::NOTES_SCRN6, FieldRef(notes6::NOTES_SCRN6).Layout().name, "Notes 6", &Contact::notes6},
};

// Empty text is not a number here. That lets the date code refuse "--" with nothing after it, or a
// blank stored date, without a check of its own.
bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// Dates have at most four digits a part; a longer part is no date part.
constexpr int kDatePartLimit = 9999;
std::optional<int> DatePart(std::string_view digits) {
  return ParseDecimal(digits, kDatePartLimit);
}
// A part that cannot be read becomes 0. ValidDayOfMonth refuses 0 as a month or a day, but as a
// year 0 means "no year", so "0000-02-28" is stored as "0228".
int Number(std::string_view digits) { return DatePart(digits).value_or(0); }

std::string TwoDigits(int value) {
  std::string text = std::to_string(value);
  return text.size() < 2 ? "0" + text : text;
}

bool LeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// year 0: no year (February 29 allowed).
bool ValidDayOfMonth(int month, int day, int year) {
  // February has 29 here for dates without a year; the test for a known common year lowers it to
  // 28. The month must be checked before it is used as an index into the table.
  static const int kLengths[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1) return false;
  if (month == 2 && year != 0 && !LeapYear(year)) return day <= 28;
  return day <= kLengths[month - 1];
}

// Builds the stored form from checked parts: 2, 28, 1970 gives "02281970", and year 0 gives
// "0228". An impossible day such as April 31 gives nullopt.
std::optional<std::string> StoredOf(int month, int day, int year) {
  if (!ValidDayOfMonth(month, day, year)) return std::nullopt;
  std::string stored = TwoDigits(month) + TwoDigits(day);
  if (year != 0) {
    // StoredDateToIso tells the forms apart by length alone, so a year must fill four digits: year
    // 70 is stored as "0070", not "70", which would read back as 1970.
    std::string yearText = std::to_string(year);
    while (yearText.size() < 4) yearText = "0" + yearText;
    stored += yearText;
  }
  return stored;
}

// The year 1604 is how some address books mark a date without a year.
constexpr int kNoYearMarker = 1604;

std::optional<std::string> ParseIsoDate(std::string_view text) {
  // Cuts the time off a date-time. The T stands at index 10 after "1970-02-28" and at index 8
  // after "19700228"; in a dashed date index 8 is a digit, so the second test leaves it alone.
  if (text.size() > 10 && text[10] == 'T') text = text.substr(0, 10);
  if (text.size() > 8 && text[8] == 'T') text = text.substr(0, 8);
  // Dates without a year. Dropping the remaining dashes makes "--02-28" and "--0228" the same four
  // digits, and two digits are a month alone, which has no day for StoredOf to check and so is
  // range-checked here.
  if (text.substr(0, 2) == "--") {
    std::string digits;
    for (char c : text.substr(2))
      if (c != '-') digits += c;
    if (!AllDigits(digits)) return std::nullopt;
    if (digits.size() == 2) {
      const int month = Number(digits);
      if (month < 1 || month > 12) return std::nullopt;
      return digits;
    }
    if (digits.size() == 4)
      return StoredOf(Number(digits.substr(0, 2)), Number(digits.substr(2, 2)), 0);
    return std::nullopt;
  }
  std::string digits;
  for (char c : text)
    if (c != '-') digits += c;
  // With the dashes gone, only the digit count shows where the parts lie, so unpadded parts are
  // refused: "1970-2-28" leaves seven digits.
  if (digits.size() != 8 || !AllDigits(digits)) return std::nullopt;
  int year = Number(digits.substr(0, 4));
  // Must come before StoredOf, so that 1604-02-29 becomes "0229" and not a birthday in 1604.
  if (year == kNoYearMarker) year = 0;
  if (year < 0) return std::nullopt;
  return StoredOf(Number(digits.substr(4, 2)), Number(digits.substr(6, 2)), year);
}

// "2/28/1970", "02/28/70", "0/0/00".
std::optional<std::string> ParseMonthDayYear(std::string_view text) {
  const std::size_t first = text.find('/');
  const std::size_t second = text.find('/', first + 1);
  if (first == std::string_view::npos || second == std::string_view::npos) return std::nullopt;
  const std::string_view monthText = text.substr(0, first);
  const std::string_view dayText = text.substr(first + 1, second - first - 1);
  const std::string_view yearText = text.substr(second + 1);
  const std::optional<int> monthValue = DatePart(monthText), dayValue = DatePart(dayText),
                           yearValue = DatePart(yearText);
  if (!monthValue || !dayValue || !yearValue) return std::nullopt;
  const int month = *monthValue, day = *dayValue;
  int year = *yearValue;
  // This is the spreadsheet form of "no date" and yields an empty string, not an error. It has to
  // be tested before StoredOf, which refuses month 0; a single zero, as in "0/5/70", is still
  // refused there.
  if (month == 0 && day == 0) return std::string();
  // The length of the text decides, not its value: "70" becomes 1970 and "00" becomes 1900, while
  // "0070" stays year 70. So "2/29/00" is refused, because 1900 was no leap year.
  if (yearText.size() <= 2) year += 1900;
  if (yearText.size() == 4 && year == kNoYearMarker) year = 0;
  return StoredOf(month, day, year);
}

// Fills exactly three fields, which must all be valid pointers. Blank lines are dropped and later
// ones move up, and fields left over are cleared: "A", "", "B", "C", "D" gives "A", "B" and "C,
// D".
void PutLines(const std::vector<std::string>& lines, std::string* fields[3]) {
  std::vector<std::string> kept;
  for (const std::string& line : lines)
    if (!TrimBlanks(line).empty()) kept.emplace_back(TrimBlanks(line));
  for (int i = 0; i < 3; ++i) *fields[i] = i < static_cast<int>(kept.size()) ? kept[i] : "";
  // More lines than fields: the rest joins the last one (cut later, with
  // a report, when it is too long for the field).
  for (std::size_t i = 3; i < kept.size(); ++i) *fields[2] += ", " + kept[i];
}

}  // namespace

// Associates are numbered from 1 in the table and from 0 in the array. The const overload below
// repeats this choice and must change together with it.
std::string& ContactField::Of(Contact& contact) const {
  if (member != nullptr) return contact.*member;
  return contact.associates[associate - 1].*associateMember;
}

const std::string& ContactField::Of(const Contact& contact) const {
  if (member != nullptr) return contact.*member;
  return contact.associates[associate - 1].*associateMember;
}

const std::vector<ContactField>& ContactFields() { return kFields; }
const std::vector<ContactMemo>& ContactMemos() { return kMemos; }

std::string Contact::DisplayName() const {
  if (!fullName.empty()) return fullName;
  std::string name;
  for (const std::string* part : {&firstName, &lastName})
    if (!part->empty()) name += (name.empty() ? "" : " ") + *part;
  if (!name.empty()) return name;
  return company;
}

// Goes by the record file of each row, so the address kind counts too: a lone home address, for
// which PlaceAddresses sets the kind "W", is enough to give the contact a second screen.
bool Contact::HasSecondScreen() const {
  for (const ContactField& field : kFields)
    if (field.field.file == FileId::SecondAddress && !field.Of(*this).empty()) return true;
  return false;
}

bool Contact::IsEmpty() const {
  // The full name is composed from the name parts, so a contact that has nothing else still counts
  // as empty.
  for (const ContactField& field : kFields)
    if (field.member != &Contact::fullName && !field.Of(*this).empty()) return false;
  for (const ContactMemo& memo : kMemos)
    if (!TrimBlanks(this->*memo.member).empty()) return false;
  // Kept properties that filled no field, such as an e-mail address, make the contact non-empty.
  // Originals do not, since what they hold is judged by the fields they filled.
  return categories.empty() &&
         std::none_of(kept.begin(), kept.end(), [](const Kept& k) { return !k.IsOriginal(); });
}

namespace {

// The field or memo of each record field name, looked up for every
// fingerprint.
struct NamedField {
  // One of the two pointers is set in each map entry; FieldText relies on the memo being there
  // when the field is null.
  const ContactField* field = nullptr;
  const ContactMemo* memo = nullptr;
};
const std::map<std::string_view, NamedField>& FieldsByName() {
  // Built once, on the first call. The keys are views of the names the table rows point to, not
  // copies, so those names must stay in place as long as the map does.
  static const std::map<std::string_view, NamedField> byName = [] {
    std::map<std::string_view, NamedField> names;
    // The first of a name wins, as a search in this order finds it.
    for (const ContactField& field : kFields) names.emplace(field.recordField, NamedField{&field});
    for (const ContactMemo& memo : kMemos)
      names.emplace(memo.recordField, NamedField{nullptr, &memo});
    return names;
  }();
  return byName;
}

}  // namespace

std::string FieldText(const Contact& contact, const std::string& name) {
  const auto& byName = FieldsByName();
  if (const auto found = byName.find(name); found != byName.end())
    return found->second.field != nullptr ? found->second.field->Of(contact)
                                          : contact.*found->second.memo->member;
  // The categories in any order: the records keep them in their key's.
  std::string joined;
  if (name == FieldRef(contact_category::CTGRY).Layout().name) {
    // Sorts a copy, so the contact keeps its own order while the fingerprint does not depend on
    // it: "b", "a" and "a", "b" both give "a\nb\n".
    std::vector<std::string> sorted = contact.categories;
    std::sort(sorted.begin(), sorted.end());
    for (const std::string& category : sorted) joined += category + "\n";
  }
  return joined;
}

// Hashes each field's name and then its text, in the order given, so the same fields listed in
// another order give another fingerprint. A change to the names, the text form or the hash makes
// fingerprints taken earlier fail in OriginalStands.
std::string FieldsFingerprint(const Contact& contact, const std::vector<std::string>& fields) {
  uint64_t hash = 14695981039346656037ull;  // FNV-1a
  const auto mix = [&hash](std::string_view text) {
    // The cast keeps bytes from 0x80 up, as in UTF-8 letters, from being sign-extended where char
    // is signed; without it the result would differ between platforms.
    for (char c : text) hash = (hash ^ static_cast<uint8_t>(c)) * 1099511628211ull;
    // Ends each piece with a separator byte, so that "ab" followed by "c" does not hash like "a"
    // followed by "bc".
    hash = (hash ^ 0x1F) * 1099511628211ull;
  };
  for (const std::string& field : fields) {
    mix(field);
    mix(FieldText(contact, field));
  }
  // Sixteen lower-case hexadecimal digits.
  std::string text(16, '0');
  // Fills the text from its last digit backwards, four bits at a time, so leading zeros stay: 0x1a
  // gives fourteen zeros and then "1a".
  for (int digit = 15; digit >= 0; --digit, hash >>= 4)
    text[static_cast<std::size_t>(digit)] = "0123456789abcdef"[hash & 0xF];
  return text;
}

// Changing one of the original's fields makes it stop standing, and restoring the old text makes
// it stand again, since nothing but the current contents is hashed. An original without a
// fingerprint does not stand.
bool OriginalStands(const Contact& contact, const Contact::Kept& original) {
  return original.IsOriginal() && !original.fingerprint.empty() &&
         FieldsFingerprint(contact, original.fields) == original.fingerprint;
}

// An e-mail address is text, escaped as a card writes it; a web address
// is a URI, kept as it is.
std::vector<KeptAddress> KeptAddressesOf(const Contact& contact, std::string_view name) {
  std::vector<KeptAddress> addresses;
  for (const Contact::Kept& kept : contact.kept) {
    if (kept.IsOriginal() || kept.property.name != name) continue;
    KeptAddress address;
    address.value = name == "URL" ? kept.property.value : UnescapeText(kept.property.value);
    address.value = std::string(TrimBlanks(address.value));
    // The preference travels in its own flag, so "pref" is left out of the types; otherwise
    // AddKeptAddress would write it twice, as a TYPE value and as PREF.
    for (const std::string& type : kept.property.Types())
      if (type != "pref") address.types.push_back(type);
    address.preferred = kept.property.Preferred();
    if (!address.value.empty()) addresses.push_back(std::move(address));
  }
  return addresses;
}

void AddKeptAddress(Contact& contact, std::string_view name, const KeptAddress& address) {
  const std::string_view value = TrimBlanks(address.value);
  if (value.empty()) return;
  KeptProperty property;
  property.name = std::string(name);
  if (!address.types.empty()) property.parameters.push_back({"TYPE", address.types});
  if (address.preferred) property.parameters.push_back({"PREF", {"1"}});
  if (name == "URL")
    property.value = std::string(value);
  else
    AppendEscaped(property.value, value, kTextEscapes);
  // The empty field list is what marks this as no original, so KeptAddressesOf finds it again and
  // IsEmpty counts it. Equal addresses are not merged.
  contact.kept.push_back({std::move(property), {}, ""});
}

// Compares what the screens hold. The number, source, uid, kept properties and card version are
// left out, and categories must match in order and spelling.
bool Contact::operator==(const Contact& other) const {
  for (const ContactField& field : kFields)
    if (field.Of(*this) != field.Of(other)) return false;
  for (const ContactMemo& memo : kMemos)
    if (this->*memo.member != other.*memo.member) return false;
  return categories == other.categories;
}

// The length picks the form: "02" gives "--02", "0228" gives "--02-28", "022870" and "02281970"
// both give "1970-02-28"; with basic set the inner dashes go. Other lengths and non-digits give
// "". The ranges of month and day are not checked here.
std::string StoredDateToIso(std::string_view stored, bool basic) {
  stored = TrimBlanks(stored);
  if (!AllDigits(stored)) return "";
  const std::string separator = basic ? "" : "-";
  if (stored.size() == 2) return "--" + std::string(stored);
  if (stored.size() == 4)
    return "--" + std::string(stored.substr(0, 2)) + separator + std::string(stored.substr(2));
  std::string year;
  if (stored.size() == 6) year = "19" + std::string(stored.substr(4, 2));
  if (stored.size() == 8) year = std::string(stored.substr(4, 4));
  if (year.empty()) return "";
  return year + separator + std::string(stored.substr(0, 2)) + separator +
         std::string(stored.substr(2, 2));
}

std::optional<std::string> ParseExchangeDate(std::string_view text) {
  text = TrimBlanks(text);
  if (text.empty()) return std::string();
  if (text.find('/') != std::string_view::npos) return ParseMonthDayYear(text);
  return ParseIsoDate(text);
}

namespace {

// The row order matters: it is the order PhoneFields hands out, and CandidateFields offers the
// earlier row first, so a voice number of no stated use tries phone1 before phone2.
const std::vector<PhoneField> kPhoneFields = {
    {&Contact::phone1, contact::PHONE1, PhoneKind::Voice, Use::Work},
    {&Contact::phone2, contact::PHONE2, PhoneKind::Voice, Use::Home},
    {&Contact::fax1, contact::FAX1, PhoneKind::Fax, Use::Work},
    {&Contact::fax2, contact::FAX2, PhoneKind::Fax, Use::Home},
    {&Contact::mobile, second_address::MOBILEPHONE, PhoneKind::Mobile, Use::Unstated},
    {&Contact::pager, second_address::PAGER, PhoneKind::Pager, Use::Unstated},
};

// For these kinds an unstated use is normal, so PlacePhones treats them as typed and places them
// in the first round.
bool HasOwnField(PhoneKind kind) { return kind == PhoneKind::Mobile || kind == PhoneKind::Pager; }

// "home fax", "work", "mobile"; "" for a voice number of no stated use.
std::string PhoneTypeText(PhoneKind kind, Use use) {
  std::string text = use == Use::Home ? "home" : use == Use::Work ? "work" : "";
  const char* kindText = kind == PhoneKind::Fax      ? "fax"
                         : kind == PhoneKind::Mobile ? "mobile"
                         : kind == PhoneKind::Pager  ? "pager"
                                                     : "";
  if (*kindText != 0) text += (text.empty() ? "" : " ") + std::string(kindText);
  return text;
}

// The fields that may take a number, the one of its own type first.
std::vector<const PhoneField*> CandidateFields(const TypedPhone& phone) {
  // Three passes give exact matches, then the same kind with another use, then voice fields for a
  // mobile or pager. A home fax gets fax2, fax1; a mobile of no stated use gets mobile, phone1,
  // phone2. Each kind has a row in the table, so the list is never empty, which PlacePhone needs
  // for its front().
  std::vector<const PhoneField*> fields;
  for (const PhoneField& field : kPhoneFields)
    if (field.kind == phone.kind && field.use == phone.use) fields.push_back(&field);
  for (const PhoneField& field : kPhoneFields)
    if (field.kind == phone.kind && field.use != phone.use) fields.push_back(&field);
  if (HasOwnField(phone.kind))
    for (const PhoneField& field : kPhoneFields)
      if (field.kind == PhoneKind::Voice) fields.push_back(&field);
  return fields;
}

// Takes the first candidate that is still empty and never overwrites a number. An exact match is
// silent, other outcomes are noted, and placedIn keeps its former value when no field is free.
void PlacePhone(Contact& contact, TypedPhone& phone, const PlacementNote& note) {
  const std::vector<const PhoneField*> fields = CandidateFields(phone);
  const std::string type = PhoneTypeText(phone.kind, phone.use);
  const std::string what = "telephone " + phone.number + (type.empty() ? "" : " (" + type + ")");
  for (const PhoneField* field : fields) {
    std::string& value = contact.*field->member;
    if (!value.empty()) continue;
    value = phone.number;
    phone.placedIn = field->field.Layout().name;
    if (field->kind == phone.kind && field->use == phone.use) return;
    const std::string kept = std::string(field->field.Layout().name) + ", written back as " +
                             PhoneTypeText(field->kind, field->use);
    if (phone.use == Use::Unstated && !HasOwnField(phone.kind))
      note(phone.line,
           what + (phone.kind == PhoneKind::Voice ? " has no type" : " is neither home nor work") +
               "; kept as " + kept);
    else
      note(phone.line,
           what + ": " + fields.front()->field.Layout().name + " is taken; kept as " + kept);
    return;
  }
  note(phone.line, what + ": no free field; left out");
}

bool PlaceMainAddress(Contact& contact, const AddressParts& address) {
  if (!MainAddressOf(contact).Empty()) return false;
  std::string* fields[3] = {&contact.address1, &contact.address2, &contact.address3};
  PutLines(address.lines, fields);
  contact.city = TrimBlanks(address.city);
  contact.state = TrimBlanks(address.region);
  contact.zip = TrimBlanks(address.postalCode);
  contact.country = TrimBlanks(address.country);
  return true;
}

// The second address has no country: one that differs from the main
// address's is kept as its last line, the same one is left out; either is
// said.
bool PlaceSecondAddress(Contact& contact, const TypedAddress& address, const PlacementNote& note) {
  if (!SecondAddressOf(contact).Empty()) return false;
  std::vector<std::string> lines = address.parts.lines;
  const std::string_view country = TrimBlanks(address.parts.country);
  if (!country.empty() && !EqualsIgnoringCase(country, contact.country)) {
    lines.emplace_back(country);
    note(address.line, "the second address's country \"" + std::string(country) +
                           "\" has no field; kept as the address's last line");
  } else if (!country.empty()) {
    note(address.line, "the second address's country \"" + std::string(country) +
                           "\" has no field; left out (the main address has it)");
  }
  std::string* fields[3] = {&contact.address12, &contact.address22, &contact.address32};
  PutLines(lines, fields);
  contact.city2 = TrimBlanks(address.parts.city);
  contact.state2 = TrimBlanks(address.parts.region);
  contact.zip2 = TrimBlanks(address.parts.postalCode);
  return true;
}

// Yields 0 or 1, so that the caller can add up both addresses. A missing address or one of
// unstated use costs nothing.
int UseConflicts(const TypedAddress* address, Use written) {
  return address != nullptr && address->use != Use::Unstated && address->use != written;
}

// The kind that keeps the most stated types: 2 (the program's default),
// then W, then H.
char KindKeepingTypes(const TypedAddress* main, const TypedAddress* second) {
  char best = '2';
  // Starts above the highest possible count, 2, so the first kind is always taken; the strict
  // comparison below then keeps the earlier kind on a tie. For two home addresses '2' has two
  // conflicts and W and H one each, so W wins; for work and home, H has none.
  int fewest = 3;
  for (char kind : {'2', 'W', 'H'}) {
    const AddressUses uses = AddressUsesOf(kind);
    const int conflicts = UseConflicts(main, uses.main) + UseConflicts(second, uses.second);
    if (conflicts < fewest) {
      best = kind;
      fewest = conflicts;
    }
  }
  return best;
}

// Anything but Home reads as "work", so callers must not pass Unstated. NoteChangedUse handles
// that case first, and AddressUsesOf never returns it.
const char* UseText(Use use) { return use == Use::Home ? "home" : "work"; }

void NoteChangedUse(const TypedAddress* address, Use written, const char* role,
                    const PlacementNote& note) {
  if (address == nullptr || address->use == written) return;
  const std::string kept =
      std::string("kept as the ") + role + " address, written back as " + UseText(written);
  if (address->use == Use::Unstated)
    note(address->line, "the address has no type; " + kept);
  else
    note(address->line, std::string("the address (") + UseText(address->use) + ") " + kept +
                            ": the other address has that type too");
}

}  // namespace

const std::vector<PhoneField>& PhoneFields() { return kPhoneFields; }

// Works on the caller's list in place, so its order stays and placedIn can be read back. If an
// untyped voice number comes before a work number and both fields are free, the work number gets
// phone1 and the untyped one phone2.
void PlacePhones(Contact& contact, std::vector<TypedPhone>& phones, const PlacementNote& note) {
  // Numbers of a stated type first, so that an untyped one does not take
  // the field a typed one needs.
  for (bool stated : {true, false})
    for (TypedPhone& phone : phones)
      if ((phone.use != Use::Unstated || HasOwnField(phone.kind)) == stated)
        PlacePhone(contact, phone, note);
}

bool AddressParts::Empty() const {
  for (const std::string& line : lines)
    if (!TrimBlanks(line).empty()) return false;
  return TrimBlanks(city).empty() && TrimBlanks(region).empty() && TrimBlanks(postalCode).empty() &&
         TrimBlanks(country).empty();
}

AddressUses AddressUsesOf(char kind) {
  switch (kind) {
    case 'H': return {Use::Work, Use::Home};
    case 'W': return {Use::Home, Use::Work};
    // Covers '2' and also 0, the case without a second address, where the main address is written
    // as work.
    default: return {Use::Work, Use::Work};
  }
}

// Takes its own copy of the list because it removes and reorders entries. The pointers to the
// chosen addresses point into that copy, so it must not change once they are set.
AddressPlacement PlaceAddresses(Contact& contact, std::vector<TypedAddress> addresses,
                                const PlacementNote& note) {
  // An empty address is nothing, unless it carries the kind of the second
  // one (older exports wrote it so).
  std::erase_if(addresses, [](const TypedAddress& a) { return a.parts.Empty() && a.ownKind == 0; });
  std::stable_sort(addresses.begin(), addresses.end(),
                   [](const TypedAddress& a, const TypedAddress& b) {
                     // Addresses marked as the second one go last and preferred ones lead the
                     // rest; the stable sort keeps the given order among equals. The loop below
                     // counts on marked addresses arriving after unmarked ones.
                     if ((a.ownKind != 0) != (b.ownKind != 0)) return b.ownKind != 0;
                     return a.preferred && !b.preferred;
                   });
  const TypedAddress* main = nullptr;
  const TypedAddress* second = nullptr;
  for (const TypedAddress& address : addresses) {
    // A marked address displaces an unmarked one that had taken the second place. With A,
    // preferred B and marked C the order is B, A, C: B becomes main, A second, then C replaces A
    // and A is noted as left out. A further marked address finds the place held and is noted
    // instead.
    if (address.ownKind != 0 && (second == nullptr || second->ownKind == 0)) {
      if (second != nullptr) note(second->line, "a third address has no place; left out");
      second = &address;
    } else if (main == nullptr && address.ownKind == 0 && MainAddressOf(contact).Empty()) {
      main = &address;
    } else if (second == nullptr) {
      second = &address;
    } else {
      note(address.line, "a third address has no place; left out");
    }
  }
  // Comes before PlaceSecondAddress, which compares the second address's country with the one set
  // here.
  if (main != nullptr) PlaceMainAddress(contact, main->parts);
  char kind = 0;
  if (second != nullptr)
    kind = second->ownKind != 0 ? second->ownKind : KindKeepingTypes(main, second);
  else if (main != nullptr && main->use == Use::Home)
    kind = 'W';
  const AddressUses uses = AddressUsesOf(kind);
  NoteChangedUse(main, uses.main, "main", note);
  if (second != nullptr) {
    // An empty second address is here just for its kind, so there is no type worth a note; null
    // silences it.
    NoteChangedUse(second->parts.Empty() ? nullptr : second, uses.second, "second", note);
    PlaceSecondAddress(contact, *second, note);
  }
  // Kind 0 leaves secondKind as it was, so a contact that already has a second address keeps its
  // kind.
  if (kind != 0) contact.secondKind = std::string(1, kind);
  return {main != nullptr ? main->line : 0, second != nullptr ? second->line : 0};
}

AddressParts MainAddressOf(const Contact& contact) {
  AddressParts parts;
  // Empty lines are skipped, so a contact with only address2 filled gives one line, not a gap and
  // a line.
  for (const std::string* line : {&contact.address1, &contact.address2, &contact.address3})
    if (!line->empty()) parts.lines.push_back(*line);
  parts.city = contact.city;
  parts.region = contact.state;
  parts.postalCode = contact.zip;
  parts.country = contact.country;
  return parts;
}

AddressParts SecondAddressOf(const Contact& contact) {
  AddressParts parts;
  for (const std::string* line : {&contact.address12, &contact.address22, &contact.address32})
    if (!line->empty()) parts.lines.push_back(*line);
  parts.city = contact.city2;
  parts.region = contact.state2;
  parts.postalCode = contact.zip2;
  return parts;
}

namespace {

// One character, a letter, with or without a point after it: "B", "B.", "Ö".
bool IsInitial(std::string_view word) {
  // Counts characters, not bytes: UTF-8 continuation bytes have the form 10xxxxxx, so the two
  // bytes of "Ö" are one character. Any first byte from 0x80 up passes as a letter, and a lone
  // point is no initial.
  if (!word.empty() && word.back() == '.') word.remove_suffix(1);
  if (word.empty()) return false;
  std::size_t length = 1;
  while (length < word.size() && (static_cast<unsigned char>(word[length]) & 0xC0) == 0x80)
    ++length;
  const auto first = static_cast<unsigned char>(word[0]);
  return length == word.size() && (first >= 0x80 || std::isalpha(first));
}

std::string Joined(const std::vector<std::string>& words, std::size_t from, std::size_t to) {
  std::string text;
  for (std::size_t i = from; i < to; ++i) text += (text.empty() ? "" : " ") + words[i];
  return text;
}

}  // namespace

void SplitFullName(Contact& contact, std::string_view fullName) {
  std::vector<std::string> words;
  std::string word;
  // The added blank closes the last word, so no separate step is needed after the loop.
  for (char c : std::string(fullName) + " ") {
    if (c == ' ' || c == '\t') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  static const char* const kPrefixes[] = {"Mr",  "Mr.", "Mrs", "Mrs.", "Ms",
                                          "Ms.", "Dr",  "Dr.", "Prof", "Prof."};
  // A prefix is taken only when another word follows: "Dr. Cruz" gives a salutation and a last
  // name, while "Dr" alone stays a last name.
  if (words.size() > 1) {
    for (const char* prefix : kPrefixes) {
      if (EqualsIgnoringCase(words[0], prefix)) {
        contact.salutation = words[0];
        words.erase(words.begin());
        break;
      }
    }
  }
  if (words.empty()) return;
  const std::size_t last = words.size() - 1;
  if (last == 0) {
    contact.lastName = words[0];
    return;
  }
  // Tested before the small-letter rule, so in "Anna b Cruz" the "b" is the initial and not the
  // start of the last name. With four or more words an initial is not split off.
  if (last == 2 && IsInitial(words[1])) {
    contact.firstName = words[0];
    contact.middleInitial =
        words[1].substr(0, words[1].back() == '.' ? words[1].size() - 1 : words[1].size());
    contact.lastName = words[2];
    return;
  }
  // The last word belongs to the last name and the first to the first name, whatever their case,
  // so only the words between are searched. "Anna Maria de la Cruz" splits at "de" into "Anna
  // Maria" and "de la Cruz"; "Anna Maria Cruz" has no such word and splits before "Cruz".
  std::size_t lastNameStart = last;
  for (std::size_t i = 1; i < last; ++i) {
    if (words[i][0] >= 'a' && words[i][0] <= 'z') {
      lastNameStart = i;
      break;
    }
  }
  contact.firstName = Joined(words, 0, lastNameStart);
  contact.lastName = Joined(words, lastNameStart, words.size());
}

// The spelling that came first stays: adding "friends " to a contact with "Friends" changes
// nothing.
void AddCategory(Contact& contact, std::string_view category) {
  category = TrimBlanks(category);
  if (category.empty()) return;
  for (const std::string& known : contact.categories)
    if (EqualsIgnoringCase(known, category)) return;
  contact.categories.emplace_back(category);
}

}  // namespace qv
