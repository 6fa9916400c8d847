// The contacts as a mail program sees them: who they are (a name and a
// comment, the company) and the e-mail addresses it can use, for qvio's
// query (mutt's and neomutt's query_command) and its alias file.
//
// The search reads the contacts file and the kept properties file
// (records/kept_properties.h) each in one pass of large reads, so that it
// answers on every key of a To: field even at 100,000 contacts: a contact
// matches when its full name, its first and last name together, its
// company, its nickname (A.K.A.) or one of its e-mail addresses contains
// the text, in the folded form (letter case and accents aside,
// records/keys.h) on both sides.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qv {

struct MailContact {
  long number = 0;        // the contact number
  std::string name;       // UTF-8: the full name, else first and last name, else the company
  std::string shortName;  // UTF-8: first and last name, else the name
  std::string nickname;   // UTF-8: the A.K.A.
  std::string company;    // UTF-8
  // The addresses a mail program can take, the preferred one first, then in
  // the contact's order.
  std::vector<std::string> addresses;
};

// An address as a mail program takes it: one "@" with something on both
// sides, valid UTF-8, and nothing that would end it or start another
// (blanks, double quotes, brackets, commas, semicolons, colons,
// backslashes, control characters).
bool UsableMailAddress(std::string_view address);

struct MailSearch {
  std::vector<MailContact> contacts;  // those with an address, by first and last name
  int searched = 0;                   // contacts looked at
  // Addresses left out because a mail program could not take them, each
  // as "contact 12: <address>".
  std::vector<std::string> unusable;
};

// The contacts that match `text` (UTF-8; empty matches every contact), each
// with its usable addresses; those without one are not listed.
// REQUIRES: the application files are open.
MailSearch FindMailContacts(std::string_view text);

// The text in the form the search compares: UTF-8 turned into the code
// page's nearest form, then folded.
std::string FoldedQuery(std::string_view utf8);

}  // namespace qv
