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
//   kind 'O'  the original of a property the card gave that fills fields of
//             the contact: name and value as for 'P', extra
//             "FIELD,FIELD=fingerprint;" followed by the head, the fields it
//             filled and a fingerprint of what they held once it was stored.
//             While the fields still hold that, the original stands for them
//             (an export writes it as the card gave it, in any script and
//             with all its parameters); once one of them is edited, the
//             fields' own text wins.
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

// The entry of the record in file 9's buffer (a record read by the caller,
// as a walk over the file's key 1 does).
KeptEntry KeptEntryInBuffer(RecordFile& file);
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

// The original of a property that filled `fields` (record field names, as
// "LAST_NAME"), with the fingerprint of their stored values; and back
// (false for another kind, or an extra that is none of these).
KeptEntry OriginalEntry(const KeptProperty& property, const std::vector<std::string>& fields,
                        const std::string& fingerprint);
bool OriginalOf(const KeptEntry& entry, KeptProperty& property, std::vector<std::string>& fields,
                std::string& fingerprint);

// The e-mail address shown for the contact: the preferred one of its kept
// e-mail addresses, else the first; "" for none.  UTF-8.
std::string PreferredEmail(const std::vector<KeptEntry>& entries);

}  // namespace qv
