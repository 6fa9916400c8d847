// The full name of a contact, kept in NAME of the contact's record so that
// every list and sub-record shows one form of it.
#pragma once

#include "records/application_files.h"

namespace qv {

inline constexpr int kFullNameLength = 40;

// NAME of the contact in the contacts' buffer, from SALUTATION, FIRST_NAME,
// MIDDLE_INITIAL and LAST_NAME, each trimmed of blanks on both sides:
// "Salutation First M. Last", the salutation and its blank left out when
// empty, the initial and its ". " when empty; padded with blanks or cut to
// 40.  The program calls it after a contact is added or edited, the import
// for every contact it adds.
void ComposeFullName(RecordFile& contacts);

}  // namespace qv
