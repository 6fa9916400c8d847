#include "records/schedule_items.h"

#include <cstring>
#include <string>

#include "screen/choose_box.h"
#include "util/dates.h"

namespace qv {
namespace {

constexpr ItemKind kKinds[] = {
    {"Call:   ", "Made   |Rcvd   |Tried  |Cxled  ", "Made|Received|Tried|Cancelled"},
    {"Meeting:", "Held   |Skipped|Cxled  ", "Held|Skipped|Cancelled"},
    {"ToDo:   ", "Done   |Skipped|Cxled  ", "Done|Skipped|Cancelled"},
};
constexpr std::size_t kKindLength = 8;
constexpr std::size_t kOutcomeLength = 7;

// The kind field accepts its choices in any letter case, so the kind is
// recognised in any case too.  The kinds are plain ASCII; the keyboard's
// UpperChar is no use here, as it leaves every character alone after an
// extended key (Del, F10), which is just when a kind is looked up.
char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  return true;
}

}  // namespace

const ItemKind* FindItemKind(std::string_view wht) {
  wht = wht.substr(0, kKindLength);
  for (const ItemKind& kind : kKinds)
    if (SameIgnoringCase(wht, kind.kind)) return &kind;
  return nullptr;
}

bool IsOutcomeOf(const ItemKind& kind, std::string_view outcome) {
  outcome = outcome.substr(0, kOutcomeLength);
  const std::string_view list = kind.outcomes;
  for (std::size_t at = 0; at + kOutcomeLength <= list.size(); at += kOutcomeLength + 1)
    if (list.substr(at, kOutcomeLength) == outcome) return true;
  return false;
}

bool ChooseOutcome(RecordFile& history) {
  const ItemKind* kind = FindItemKind(history.Text(history::WHT));
  if (kind == nullptr) return false;
  std::string picked;
  ChooseBox(kind->outcomes, kind->descriptions, picked);
  if (!picked.empty()) history.SetText(history::RSLT, picked);
  return true;
}

bool CheckOutcome(RecordFile& history) {
  const ItemKind* kind = FindItemKind(history.Text(history::WHT));
  if (kind != nullptr && IsOutcomeOf(*kind, history.Text(history::RSLT))) return true;
  return ChooseOutcome(history);
}

ItemTime ItemTimeAt(int hour, int minute) {
  ItemTime t;
  const int twelveHour = hour > 12 ? hour - 12 : hour;
  t.hour = twelveHour < 10 ? " " + std::to_string(twelveHour) : std::to_string(twelveHour);
  t.tensOfMinutes = std::to_string(minute / 10);
  t.minutes = std::to_string(minute % 10);
  t.amPm = hour > 11 ? "pm" : "am";
  return t;
}

void SetNewHistoryItemDefaults(RecordFile& history) {
  const std::string digits = CurrentTimeDigits();  // HHMMSSCC
  const ItemTime t = ItemTimeAt(std::stoi(digits.substr(0, 2)), std::stoi(digits.substr(2, 2)));
  history.SetText(history::WHDY, TodayStoredDate());
  history.SetText(history::HR, t.hour);
  history.SetText(history::TMIN, t.tensOfMinutes);
  history.SetText(history::MIN, t.minutes);
  history.SetText(history::AM, t.amPm);
}

}  // namespace qv
