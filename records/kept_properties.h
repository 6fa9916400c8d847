// What a contact keeps beyond the fields of its screens: "QVPROPS.DAT"
// (file 9, records/field_tables.h), one record per entry, in the contact's
// order.  Nothing a card carries has to be thrown away for want of a field:
// e-mail addresses, web addresses, messaging handles, the telephones and
// addresses past the fixed fields, photos and every other property are kept
// as the card gave them, and where a field holds a value in the code page's
// nearest form the original text is kept beside it.
//
// An entry is
//   kind 'P'  a property: value the property's value (UTF-8, with the
//             escapes the card wrote), extra its head as a vCard writes it,
//             "group.NAME;PARAM=a,b;OTHER=c" (group and parameters only
//             when it has them; a parameter value with ",", ";" or ":" in
//             double quotes), name the property's name;
//   kind 'O'  the original of a field's text: name the field ("LS1.FIRST_NAME",
//             the data file's name without ".DAT" and the field's), value the
//             original UTF-8 text, extra the form the field was given from it
//             (CP437).  While the field holds exactly that form, the original
//             stands for it; once the field is edited to anything else, the
//             field's own text wins.
// A record holds RECORD_NO (the contact), ORDER (1, 2, ... in the contact's
// order), KIND, NAME (cut to 40 characters: the whole name is in extra),
// VALUE_LENGTH and EXTRA_LENGTH, and the value followed by the extra: their
// first 171 bytes in TEXT, the rest in the memo chain MORE.  Key 1 (nodup) is
// RECORD_NO + ORDER; key 2 holds each kept e-mail address (a 'P' entry named
// EMAIL) in folded form, so that the search finds a contact by any of its
// addresses in any letter case.
//
// Texts are UTF-8 without control characters (a line break is the "\n" of
// the card's escapes): a control character given is kept as a blank.
//
// Every change runs in the caller's update; the functions use file 9's
// record buffer and leave it cleared, and LastOk as they found it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "records/application_files.h"

namespace qv {

struct KeptEntry {
  char kind = 'P';
  std::string name, value, extra;
  bool operator==(const KeptEntry&) const = default;
};

// The contact's entries, in their order.
std::vector<KeptEntry> ReadKeptEntries(RecordFileSet& files, long contactNumber);
// The contact's entries become `entries`, in that order.
void WriteKeptEntries(RecordFileSet& files, long contactNumber,
                      const std::vector<KeptEntry>& entries);

// A kept property as a card has it.
struct KeptParameter {
  std::string name;  // upper case
  std::vector<std::string> values;
  bool operator==(const KeptParameter&) const = default;
};
struct KeptProperty {
  std::string group;  // "" without a group
  std::string name;   // upper case
  std::vector<KeptParameter> parameters;
  std::string value;
  bool operator==(const KeptProperty&) const = default;

  // The TYPE values in lower case, in order.
  std::vector<std::string> Types() const;
  bool HasType(std::string_view type) const;  // case ignored
  // PREF=1 (any PREF value of 1 to 100 counts), or a TYPE of "pref".
  bool Preferred() const;
};
KeptEntry EntryOf(const KeptProperty& property);
// The property an entry of kind 'P' holds; false for another kind or an
// extra that is no property head.
bool PropertyOf(const KeptEntry& entry, KeptProperty& property);

// The name the original of a field is kept under: "LS1.FIRST_NAME".
std::string OriginalName(FieldRef field);
// The original text kept for the field, when the field (trailing blanks
// aside) still holds the form derived from it; empty otherwise.
std::string OriginalFor(const std::vector<KeptEntry>& entries, FieldRef field,
                        std::string_view fieldText);
// Entries kept for fields of `file` whose field no longer holds the form
// derived from the original are dropped (an edit wins over the original).
// file's buffer holds the contact's record of that file.  Returns whether
// any was dropped; the caller's update holds the change.
bool DropEditedOriginals(RecordFileSet& files, const RecordFile& file, long contactNumber);

// The e-mail address shown for the contact: the preferred one of its kept
// e-mail addresses, else the first; "" for none.  UTF-8.
std::string PreferredEmail(const std::vector<KeptEntry>& entries);

}  // namespace qv
