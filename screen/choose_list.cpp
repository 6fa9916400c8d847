/*
 * Splits a '|'-separated list into items and pads them to one width. ChoiceItems does the
 * splitting and applies the limits, and the other functions build on it, so the box, the joined
 * list and the validity check agree on the items.
 */
#include "screen/choose_list.h"

#include <cstdint>

#include "console/keyboard.h"

namespace qv {
namespace {

std::size_t LongestLength(const std::vector<std::string>& items) {
  std::size_t longest = 0;
  for (const std::string& item : items) longest = item.size() > longest ? item.size() : longest;
  return longest;
}

// The normalised length of n items of the given length.
std::size_t NormalisedLength(std::size_t n, std::size_t length) {
  // Counts the bars between items: 3 items of length 5 take 3 * 6 - 1 = 17. Zero is handled apart
  // because the unsigned subtraction would wrap.
  return n == 0 ? 0 : n * (length + 1) - 1;
}

}  // namespace

// One bar is dropped at each end, so "|A|B|" gives A and B, while "A||B" keeps its empty middle
// item. The width is measured again after each item dropped, since losing the longest one narrows
// the rest.
std::vector<std::string> ChoiceItems(std::string_view list) {
  if (!list.empty() && list.front() == '|') list.remove_prefix(1);
  if (!list.empty() && list.back() == '|') list.remove_suffix(1);
  std::vector<std::string> items;
  if (list.empty()) return items;
  while (static_cast<int>(items.size()) < kMaxChoiceItems) {
    const std::size_t bar = list.find('|');
    items.emplace_back(list.substr(0, bar).substr(0, kMaxChoiceItemLength));
    if (bar == std::string_view::npos) break;
    list.remove_prefix(bar + 1);
  }
  // Drop items from the end until the padded list fits.
  while (NormalisedLength(items.size(), LongestLength(items)) > kMaxNormalisedList)
    items.pop_back();
  return items;
}

std::vector<std::string> NormalisedItems(std::string_view list) {
  std::vector<std::string> items = ChoiceItems(list);
  const std::size_t length = LongestLength(items);
  for (std::string& item : items) item.resize(length, ' ');
  return items;
}

std::string NormaliseList(std::string_view list) {
  const std::vector<std::string> items = NormalisedItems(list);
  std::string joined;
  for (std::size_t i = 0; i < items.size(); ++i) joined += (i == 0 ? "" : "|") + items[i];
  return joined;
}

bool IsChoice(std::string_view list, std::string_view value) {
  for (const std::string& item : NormalisedItems(list)) {
    // Items are compared with their padding: in "YES|NO" the second is "NO" plus a blank, and
    // value must have that blank too. Case is ignored.
    if (item.size() != value.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < item.size() && same; ++i)
      same = UpperChar(static_cast<uint8_t>(item[i])) == UpperChar(static_cast<uint8_t>(value[i]));
    if (same) return true;
  }
  return false;
}

}  // namespace qv
