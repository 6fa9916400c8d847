/*
 * Trims the four name parts of the contact in the buffer and joins them into the fixed-length NAME
 * field.
 */
#include "records/full_name.h"

#include <string>

#include "util/strings.h"

namespace qv {

void ComposeFullName(RecordFile& contacts) {
  const auto trimmed = [&contacts](FieldRef field) {
    char left[kStringBuffer], both[kStringBuffer];
    TrimLeft(left, contacts.Field(field).value);
    return std::string(TrimRight(both, left));
  };
  const std::string salutation = trimmed(contact::SALUTATION);
  const std::string initial = trimmed(contact::MIDDLE_INITIAL);
  std::string name;
  if (!salutation.empty()) name = salutation + " ";
  name += trimmed(contact::FIRST_NAME) + " ";
  if (!initial.empty()) name += initial + ". ";
  name += trimmed(contact::LAST_NAME);
  // Cuts and pads in one step: a 45-character name loses its last 5, a 12-character one gains 28
  // blanks.
  name.resize(kFullNameLength, ' ');
  contacts.SetText(contact::NAME, name);
}

}  // namespace qv
