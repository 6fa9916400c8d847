// The contacts as a mail alias file, as mutt and neomutt source it: one
// alias per address,
//
//   alias john-smith \"John A. Smith\" <john.smith@acme.example> # Acme Corp
//
// Names: the contact's nickname (A.K.A.) when it has one, else its first
// and last name (else its name),
// in lower-case ASCII letters and digits joined by "-" ("Zoë Ölund" gives
// "zoe-olund"), "contact-N" when nothing is left; a name already given
// takes "-2", "-3" ... (a contact's second address among them), so that
// every alias is one the mail program takes and none is given twice.
// The address is the display name as a quoted string ('"' and '\' escaped)
// and the address in angle brackets, with a backslash before every
// character the alias file's reader would otherwise take for quoting, a
// variable, a command to run, a comment or the end of the command
// (\ " ' ` $ ; #): whatever a name holds, the reader runs nothing and
// expands nothing.  Line ends and other control characters in a name or a
// company become blanks, and the company after the "#" keeps no backquote.
#pragma once

#include <string>
#include <vector>

#include "exchange/mail_contacts.h"

namespace qv {

// The alias lines, in the order of `contacts`, after a comment line that
// says where they came from (`source`).
std::string MailAliasFile(const std::vector<MailContact>& contacts, const std::string& source);
// The alias name a text gives before it is made unique ("" when it has no
// letter or digit).
std::string AliasName(const std::string& utf8);

}  // namespace qv
