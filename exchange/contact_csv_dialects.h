// Contacts as rows of the CSV files two common address books import:
// Google Contacts' columns ("First Name" ... "E-mail 1 - Label",
// "E-mail 1 - Value", several values of one cell separated by " ::: ") and
// Outlook's ("Title" the salutation, "Business Street" ... "E-mail
// Address", "E-mail 2 Address", "Web Page").  Each carries what the other
// program has a column for: the names, company and title, the addresses and
// telephones with their types, the birthday and anniversary, the spouse,
// the referral, the categories, the notes of screen 1, the e-mail and web
// addresses (Outlook: three and one, the preferred e-mail address first);
// Google also the nickname and the associates.  CsvContactReader reads both
// back.
#pragma once

#include <string>
#include <vector>

#include "exchange/contact.h"
#include "exchange/contact_csv.h"

namespace qv {

// For CsvDialect::Google or CsvDialect::Outlook (the own columns are
// ContactCsvHeader and ContactToCsvRow).
std::vector<std::string> DialectCsvHeader(CsvDialect dialect);
std::vector<std::string> ContactToDialectCsvRow(const Contact& contact, CsvDialect dialect);

}  // namespace qv
