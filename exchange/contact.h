// A contact as the exchange formats see it: the fields of the contact's
// screens 1, 2, 4, 5 and 6 as UTF-8 text, without the program's own
// bookkeeping (keys, counters, marks, record numbers of memo chains).
//
// Every text is trimmed of trailing blanks.  Dates (birthday, anniversary)
// hold the stored digits, month first: "MM", "MMDD" or "MMDDYYYY" ("" for
// none).  Memos hold their lines joined by "\n", each line trimmed, trailing
// empty lines dropped.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/field_tables.h"

namespace qv {

struct Associate {
  std::string name, title, phone, fax;
};

struct Contact {
  long number = 0;     // the contact number on export; 0 for a new contact
  std::string source;  // where an imported contact came from ("line 12")

  // Screen 1.
  std::string company, salutation, firstName, middleInitial, lastName;
  std::string fullName;  // composed by the program from the name parts
  std::string aka, title;
  std::string phone1, phone2, fax1, fax2;
  std::string address1, address2, address3, city, state, zip, country;
  std::string birthday, maritalStatus, anniversary, spouse;
  std::string notes;
  // Screen 2.
  std::string secondKind;  // "H" home, "W" work, "2" second work address
  std::string address12, address22, address32, city2, state2, zip2;
  std::string mobile, pager, referral, otherNotes;
  Associate associates[3];
  // Screen 4.
  std::vector<std::string> categories;
  // Screens 5 and 6.
  std::string subject5, notes5, subject6, notes6;

  // A name for messages: the full name, else the parts, else the company.
  std::string DisplayName() const;
  bool HasSecondScreen() const;
  bool operator==(const Contact& other) const;
};

// One text field of a contact and where it is kept: the record field (of
// file 1 or 2, or 5 and 6 for the notes' subjects) and its name, and the
// column name of the tool's own CSV files.
struct ContactField {
  FieldRef field;
  const char* recordField;  // the field's name, as the field table gives it
  const char* column;
  std::string Contact::*member;  // null for an associate's field
  int associate;                 // 1..3 for an associate's field
  std::string Associate::*associateMember;

  std::string& Of(Contact& contact) const;
  const std::string& Of(const Contact& contact) const;
};
// The text fields in the order of the tool's own CSV columns (the memos and
// the categories are not among them).
const std::vector<ContactField>& ContactFields();

// The memo fields: record field and its name, own CSV column, member.
struct ContactMemo {
  FieldRef field;
  const char* recordField;
  const char* column;
  std::string Contact::*member;
};
const std::vector<ContactMemo>& ContactMemos();

// Dates as the exchange formats write them.  The stored form is month first:
// "MM" (a month alone), "MMDD" (no year) or "MMDDYYYY".
//   ISO / vCard 3.0: "1970-02-28", "--02-28", "--02"
//   vCard 4.0:       "19700228",   "--0228",  "--02"
std::string StoredDateToIso(std::string_view stored, bool basic);
// Reads any of the forms above, a date-time ("1970-02-28T00:00:00Z"), and
// the month/day/year of spreadsheet exports ("2/28/1970", "0/0/00" for
// none).  "" for an empty value, nullopt for a value that is no such date.
std::optional<std::string> ParseExchangeDate(std::string_view text);

// Places telephone numbers into the contact's fields: voice numbers into
// PHONE1 then PHONE2, faxes into FAX1 then FAX2, a mobile and a pager into
// their own fields (then the voice fields).  False when every field that
// could take it is full.
enum class PhoneKind { Voice, Fax, Mobile, Pager };
bool PlacePhone(Contact& contact, const std::string& number, PhoneKind kind);

// An address as the formats carry it.
struct AddressParts {
  std::vector<std::string> lines;  // street lines (PO box and extended first)
  std::string city, region, postalCode, country;
  bool Empty() const;
};
// The main address (screen 1) or the second (screen 2, with its kind).
// Main: false when it is taken.  A second address has no country: a country
// that differs from the main one's is added as a last line.
bool PlaceMainAddress(Contact& contact, const AddressParts& address);
bool PlaceSecondAddress(Contact& contact, const AddressParts& address, char kind);
// The address lines of a contact's main or second address.
AddressParts MainAddressOf(const Contact& contact);
AddressParts SecondAddressOf(const Contact& contact);

// When a card has no name parts: its formatted name split into first,
// middle initial and last name ("Ann", "B", "Carter"; a single word is the
// last name).
void SplitFullName(Contact& contact, std::string_view fullName);

// Adds the category unless the contact has it (case ignored).
void AddCategory(Contact& contact, std::string_view category);

}  // namespace qv
