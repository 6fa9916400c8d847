// The validation rules of the contact screens, applied when a field is
// left forward.  A failing rule has shown its message (a beep and a note
// beside the screen's window, which stays until the field is left) or run
// a choose box whose pick is now in the field; the field is then edited
// again.
#pragma once

#include <string_view>

namespace qv {

inline constexpr const char* kPartialDateMessage = "Month/Day INVALID - blank YEAR ok! (F1)";
inline constexpr const char* kScheduleDateMessage =
    "INVALID DATE (Push F1 for Help, F2 for Calendar).";
inline constexpr const char* kHistoryDateMessage =
    "INVALID DATE (Push F1 for help, F2 for Calendar).";
inline constexpr const char* kDescriptionMessage = "Please enter some sort of a description !";
inline constexpr const char* kInvalidInputMessage = "*** Error - Invalid Input ***";

// Choice lists of the fields that hold one of a few values.
inline constexpr const char* kMarriedChoices = "Y|N|D|W|?";
inline constexpr const char* kMarriedDescriptions = "Yes|No|Divorced|Widow/er|Unknown";
inline constexpr const char* kAddressKindChoices = "H|W|2";
inline constexpr const char* kAddressKindDescriptions = "Home|Work|Work2";
inline constexpr const char* kItemKindChoices = "Call:|Meeting:|ToDo:";
inline constexpr const char* kHourChoices = " 1| 2| 3| 4| 5| 6| 7| 8| 9|10|11|12";
inline constexpr const char* kTensOfMinutesChoices = "0|1|2|3|4|5";
inline constexpr const char* kMinuteChoices = "0|1|2|3|4|5|6|7|8|9";
inline constexpr const char* kAmPmChoices = "am|pm";

// BIRTHDAY and MARRIED, month first: blank; 2 digits (a month); 4 (month
// and day, February 29 allowed); 6 (two-digit year of the 1900s) or 8 (a
// complete date).  Trailing blanks do not count.
bool IsPartialDate(std::string_view value);
// WHDY: a complete date in the country order; 6 digits get "19" before the
// year's two digits.
bool IsFullDate(std::string_view value);

// The rule of field fieldNo of screen (numbers of the screens' edit
// tables) on the current record; true when valid, and for fields without a
// rule.  Installed as the screen edit loop's validation.
bool ValidateScreenField(int screen, int fieldNo);

}  // namespace qv
