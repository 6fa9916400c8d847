// Choice lists: one string of items separated by "|", e.g. "Made|Rcvd|Tried".
// A leading and a trailing "|" are ignored.
//
// The normalised form pads every item with blanks to the longest item's
// length and joins them with "|" (no bar at either end), so that item k
// (1-based) starts at (k - 1) * (itemLength + 1).  A list holds at most 25
// items of at most 79 characters and its normalised form at most 255
// characters: longer items are cut, and items past those limits are left
// out, so every list that reaches a choose box has a bounded size.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qv {

inline constexpr int kMaxChoiceItems = 25;
inline constexpr int kMaxChoiceItemLength = 79;
inline constexpr int kMaxNormalisedList = 255;

// The items of a list as written (not padded), within the limits above.
std::vector<std::string> ChoiceItems(std::string_view list);
std::string NormaliseList(std::string_view list);
// The items of the normalised list, each padded to the common length.
std::vector<std::string> NormalisedItems(std::string_view list);
// True when value equals an item of the normalised list, padding included,
// in any letter case: with "Made|Rcvd", "rcvd" is a choice, "Rcv" is not.
bool IsChoice(std::string_view list, std::string_view value);

}  // namespace qv
