// The choose box: a framed list beside the field being edited from which
// the user picks one value of a short fixed list, with the arrow keys and
// Enter or by the first letter of a choice.
//
// A choice has two forms (screen/choose_list.h): the stored list holds the
// values as they go into the record, the shown list (optional) longer
// wording for the box; item k of one belongs to item k of the other.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

using ChooseHelpFunction = void (*)();

struct ChooseBoxSettings {
  // Whether Esc ends the box without a choice; off for field choices.
  bool escapeAllowed = false;
  // With escapeAllowed: the key that ended the last box, for the caller.
  uint8_t lastKey = 0;
};
ChooseBoxSettings& ChooseSettings();

// Run on F1 in the box; the services' start-up installs the choose help.
// Without it F1 does nothing.  Returns the hook it replaces.
ChooseHelpFunction SetChooseHelpHook(ChooseHelpFunction hook);

// Start-up, once: keyboard, cursor and window start-ups; Esc not allowed.
void ChooseInit();

// Runs the box next to the hardware cursor.  Returns the number of the item
// chosen (1-based) with its stored form in value, or 0 with value emptied
// (Esc, an empty list, or no room for the box).
int ChooseBox(std::string_view storedList, std::string_view shownList, std::string& value);

// The box for a field that holds no valid choice: value receives the
// stored item (empty when none) and status "ERROR", so that the field's
// check fails and the screen edit loop edits the field again.
void ChooseValue(std::string& status, std::string_view storedList, std::string_view shownList,
                 std::string& value);

}  // namespace qv
