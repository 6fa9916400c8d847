// The box of what the current contact keeps beyond the fields of its
// screens (records/kept_properties.h): its e-mail addresses, web addresses,
// messaging handles, telephones and addresses past the fixed fields, and
// every other property an imported card brought, one a line under the
// contact's UID.  F4 on the menu bar opens it from any screen (the hint
// lines name it), as does Record > E-mail and web.
//
//   Up, Down, PgUp, PgDn, Home, End   the bar through the lines
//   Ins     a new entry: kind (E-mail, Web, Messaging, Phone or Other, whose
//           property name is typed), type (home, work, other, ...),
//           preferred (Y or N) and value, in a form kept with F10
//   Enter   the same form for the entry under the bar (a photo or logo
//           cannot be typed: only deleted)
//   Del     the entry under the bar, after "Delete this entry {Y/Esc} ?"
//   Esc     closes the box
// Each add, change and delete is stored at once, as one update.  An entry
// made preferred takes the mark from the others of its kind.  A value
// typed is kept as UTF-8; one whose text the code page cannot show is shown
// in its nearest form, and kept as it was unless the user changes it.
#pragma once

namespace qv {

inline constexpr const char* kKeptBoxTitle = " E-mail, web and more ";
inline constexpr const char* kDeleteEntryQuestion = "Delete this entry {Y/Esc} ?";

// The box for the current contact; a beep when there is none.
void KeptPropertiesBox();

}  // namespace qv
