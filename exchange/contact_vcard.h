// Contacts as vCards (4.0, or 3.0 for older address books) and back.
//
// What each field becomes:
//   N           last name; first name; middle initial; salutation
//   FN          the full name (the company when there is none)
//   ORG TITLE   company, title;  NICKNAME the A.K.A.
//   TEL         (4.0: VALUE=text) PHONE1 TYPE=work,voice, PHONE2 TYPE=home,voice,
//               FAX1 TYPE=work,fax, FAX2 TYPE=home,fax, mobile TYPE=cell, pager
//               TYPE=pager; 4.0 writes a number with tel: parameters
//               ("+1-555-0100;EXT=102") as a tel: address
//   ADR         the main address (preferred) and the second address with
//               X-QV-KIND=H|W|2; TYPE: the second address is home for H and
//               work for W and 2, the main one then work, home, work (work
//               without a second screen); an empty address is not written
//   BDAY        the birthday; "--MMDD" (4.0) or "--MM-DD" (3.0) without a
//               year, "--MM" for a month alone
//   ANNIVERSARY the wedding anniversary (3.0: X-ANNIVERSARY)
//   X-QV-MARRIED     married, divorced, ... as the letter Y N D W ?
//   RELATED     4.0: TYPE=spouse the spouse; in group "referral" the
//               referral; in groups "assoc1".."assoc3" the associates
//   3.0:        X-SPOUSE, X-QV-REFERRAL, assocN.X-QV-ASSOCIATE
//   assocN.X-QV-TITLE, assocN.X-QV-PHONE, assocN.X-QV-FAX   the associates'
//               title, telephone and fax (both versions)
//   CATEGORIES  the contact's categories
//   NOTE        the notes of screen 1; NOTE;X-QV-SCREEN=5 and =6 the notes
//               of screens 5 and 6 (subjects in X-QV-SUBJECT5, -6),
//               NOTE;X-QV-SCREEN=2 the other-notes line of screen 2
//   UID         the contact's own (records/identities.h); ContactUid, made
//               from the contact number, for a contact read without one
// What the contact keeps (Contact::kept) is written first, in the card's
// order: the properties of no field as the card gave them, and the card's
// own form of each property that filled fields while its fields hold what
// it gave them (the fields' properties above are then left out).
// Reading takes cards of other programs too: telephones and addresses by
// their TYPEs (2.1 style included) into the fields that write them back so
// (contact.h), RELATED and X-SPOUSE, the anniversaries and spouses of other
// address books (X-MS-..., X-EVOLUTION-..., X-KADDRESSBOOK-..., grouped
// X-ABDATE and X-ABRELATEDNAMES with their X-ABLabel), a name made from FN
// when N is missing, and NOTEs without a screen (joined on screen 1).
// Every property is kept: one that fills fields as their original, the
// rest as they came (a value past kKeptValueLimit is left out, and noted by
// the card's line and name).
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "exchange/contact.h"
#include "exchange/vcard_reader.h"

namespace qv {

enum class VcardVersion { V3, V4 };

// A property of no field is kept with the contact as the card gave it (an
// e-mail address, a photo, an X- property): up to this many characters of
// value (a photo as its base64 text); a longer one is left out, and said.
inline constexpr std::size_t kKeptValueLimit = 128 * 1024;

// The UID of old made from a contact number (the same in every database):
// written for a contact read without its own, and not taken from a card.
std::string ContactUid(long number);
// One card, CR LF line ends, folded at 75 octets.
std::string ContactToVcard(const Contact& contact, VcardVersion version);

// What reading a card passed over.
struct CardNotes {
  std::vector<std::string> messages;             // values that had no place
  std::map<std::string, int> unknownProperties;  // by property name
  int binaryValues = 0;
};
// The contact a card describes (source: "line N" of its BEGIN).
Contact CardToContact(const VcardCard& card, CardNotes& notes);

// What the fields of a contact write on their own: an original that they
// write just as it would be written in the version of its card (a card of
// this program's read back, many properties of any card) adds nothing to
// them, and an import does not keep it; the other version then writes the
// fields' own form of it, as for any field.
class WrittenByFields {
 public:
  WrittenByFields(const Contact& contact, VcardVersion version);
  bool Writes(const KeptProperty& original) const;

 private:
  VcardVersion version_;
  std::set<std::string> lines_;  // unfolded
};

// For a contact read from elsewhere (a CSV row) whose fields hold text the
// code page lacks: the properties its card has for those fields are kept
// as their originals (Contact::kept), as a card's own would be, so that the
// text comes back as it was while the fields hold its nearest form.
void KeepOriginalsOfUnfitFields(Contact& contact);

}  // namespace qv
