// A contact as the exchange formats see it: the fields of the contact's
// screens 1, 2, 4, 5 and 6 as UTF-8 text, without the program's own
// bookkeeping (keys, counters, marks, record numbers of memo chains).
//
// Every text is trimmed of trailing blanks.  Dates (birthday, anniversary)
// hold the stored digits, month first: "MM", "MMDD" or "MMDDYYYY" ("" for
// none).  Memos hold their lines joined by "\n", each line trimmed, trailing
// empty lines dropped.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/field_tables.h"
#include "records/kept_properties.h"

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

  // Beyond the screens' fields (records/kept_properties.h, records/
  // identities.h): the contact's UID ("" for a new contact without one),
  // and, in the card's order, the properties it keeps as a card gave them:
  // those of no field, and the originals of those that filled fields, each
  // of these with the fields it filled (record field names, CTGRY for the
  // categories) and the fingerprint of what they held (FieldsFingerprint).
  // An original stands for its fields while the fingerprint is theirs.
  std::string uid;
  struct Kept {
    KeptProperty property;
    std::vector<std::string> fields;  // empty for a property of no field
    std::string fingerprint;
    bool IsOriginal() const { return !fields.empty(); }
  };
  std::vector<Kept> kept;
  // The vCard version the originals were read from: 4, or 3 (2.1 and 3.0
  // cards); 0 when there are none.
  int keptVersion = 0;

  // A name for messages: the full name, else the parts, else the company.
  std::string DisplayName() const;
  bool HasSecondScreen() const;
  // Nothing the records would hold: no text field, memo or category.
  bool IsEmpty() const;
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

// What the field of that record field name holds ("LAST_NAME", "NOTES"),
// the categories one a line for CTGRY; "" for another name.
std::string FieldText(const Contact& contact, const std::string& recordField);
// A fingerprint of what the named fields of the contact hold (record field
// names: "LAST_NAME", "NOTES", CTGRY for the categories), as 16 hex digits.
std::string FieldsFingerprint(const Contact& contact, const std::vector<std::string>& fields);
// Whether an original's fields still hold what it filled them with.
bool OriginalStands(const Contact& contact, const Contact::Kept& original);

// The e-mail or web addresses a contact keeps (its kept properties named
// EMAIL or URL, not the originals), in its order: the value as text, the
// TYPE values (lower case, without "pref") and whether it is preferred.
struct KeptAddress {
  std::string value;
  std::vector<std::string> types;
  bool preferred = false;
  bool operator==(const KeptAddress&) const = default;
};
std::vector<KeptAddress> KeptAddressesOf(const Contact& contact, std::string_view name);
// Adds one as a kept property of that name (an empty value adds nothing).
void AddKeptAddress(Contact& contact, std::string_view name, const KeptAddress& address);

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

// Telephone numbers and addresses have no type of their own in the records:
// the field a number is kept in gives the type it is written with, and the
// second address's kind gives the types of both addresses.
enum class PhoneKind { Voice, Fax, Mobile, Pager };
enum class Use { Unstated, Work, Home };  // of a telephone or an address

struct PhoneField {
  std::string Contact::*member;
  FieldRef field;
  PhoneKind kind;
  Use use;  // Unstated for the mobile and the pager, which have none
};
// PHONE1 work voice, PHONE2 home voice, FAX1 work fax, FAX2 home fax,
// MOBILEPHONE cell, PAGER pager: the order in which they are written.
const std::vector<PhoneField>& PhoneFields();

struct TypedPhone {
  std::string number;
  PhoneKind kind = PhoneKind::Voice;
  Use use = Use::Unstated;
  int line = 0;  // where it was read, for the messages
  // Set by PlacePhones: the record field the number went into, null when
  // it found none.
  const char* placedIn = nullptr;
};
// What a placement has to say about one value, and where it was read.
using PlacementNote = std::function<void(int line, const std::string& message)>;
// Places the numbers, those of a stated use first: each in the field of its
// kind and use, else in the next free field of its kind (a mobile or pager
// number then in a voice field).  A number kept where its type does not come
// back, and one that finds no free field, is noted.
void PlacePhones(Contact& contact, std::vector<TypedPhone>& phones, const PlacementNote& note);

// An address as the formats carry it.
struct AddressParts {
  std::vector<std::string> lines;  // street lines (PO box and extended first)
  std::string city, region, postalCode, country;
  bool Empty() const;
};
struct TypedAddress {
  AddressParts parts;
  Use use = Use::Unstated;
  bool preferred = false;
  char ownKind = 0;  // this program's mark of its second address: 'H', 'W' or '2'
  int line = 0;
};
// The types each kind of the second address gives: H the second is home
// (the main one work), W the second is work (the main one home), 2 both are
// work.  Without a second screen (kind 0) the main address is work.
struct AddressUses {
  Use main, second;
};
AddressUses AddressUsesOf(char kind);
// Places the main address (the preferred one, else the first) and the
// second (the one marked as such, else the next), and picks the second
// address's kind that keeps the types they came with; what it cannot keep
// (a type, a third address, a second address's country) is noted.  A home
// address alone sets the kind W, so that it is written back as home.
// The lines (TypedAddress::line) of the addresses placed as the main and
// as the second address, 0 for none.
struct AddressPlacement {
  int mainLine = 0, secondLine = 0;
};
AddressPlacement PlaceAddresses(Contact& contact, std::vector<TypedAddress> addresses,
                                const PlacementNote& note);
// The address lines of a contact's main or second address (which has no
// country).
AddressParts MainAddressOf(const Contact& contact);
AddressParts SecondAddressOf(const Contact& contact);

// When a card has no name parts: its formatted name split into salutation,
// first name, middle initial and last name so that the program composes the
// same name again.  A single word is the last name; a middle word of one
// letter (with or without its point) the initial; other middle words join
// the last name from the first one in small letters on ("de la", "van"),
// the first name before it.
void SplitFullName(Contact& contact, std::string_view fullName);

// Adds the category unless the contact has it (case ignored).
void AddCategory(Contact& contact, std::string_view category);

}  // namespace qv
