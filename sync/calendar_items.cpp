/*
 * Reads one parsed event or to-do into a CalendarEntry, taking its properties by name and undoing
 * the text escapes. The kind is settled first, because both the outcome and the trimmed
 * description depend on it. Whether the item is history comes next, and only history items are
 * given an outcome. The date is read last and is the one part that can fail; an item with no date
 * property takes the caller's `today`. The helpers keep no state between calls, and the kind and
 * outcome pointers they pass around lead to constant tables.
 */
#include "sync/calendar_items.h"

#include <ctime>
#include <vector>

#include "exchange/content_lines.h"
#include "exchange/text_encoding.h"

namespace qv::sync {
namespace {

// Stored kinds are padded to 8 characters. Code that compares them goes through string_view, so
// the text counts and not the pointer.
constexpr const char* kCall = "Call:   ";
constexpr const char* kMeeting = "Meeting:";
constexpr const char* kTodo = "ToDo:   ";

// The kinds by the words the export writes in CATEGORIES and in front of
// the SUMMARY.
struct KindWords {
  const char* stored;
  const char* category;
  const char* summaryWord;
};
// The order decides when an item fits several kinds: CATEGORIES "Meeting,Call" gives a call,
// because that row is tried first.
constexpr KindWords kKinds[] = {
    {kCall, "Call", "Call"}, {kMeeting, "Meeting", "Meeting"}, {kTodo, "To-do", "ToDo"}};

// Outcomes by the words the export writes after "Outcome: ".
struct OutcomeWords {
  const char* stored;
  const char* words;
  // Null when the outcome suits every kind.
  const char* kind;
};
constexpr OutcomeWords kOutcomes[] = {
    {"Made   ", "Made", kCall},    {"Rcvd   ", "Received", kCall},
    {"Tried  ", "Tried", kCall},   {"Cxled  ", "Cancelled", nullptr},
    {"Held   ", "Held", kMeeting}, {"Skipped", "Skipped", nullptr},
    {"Done   ", "Done", kTodo},
};

// The first property of that name, or null. Names are compared exactly, so ask in upper case, as
// ParseContentLine stores them. The pointer is good only while the component's properties stay
// unchanged.
const ContentLine* Line(const Component& component, std::string_view name) {
  for (const ContentLine& line : component.properties)
    if (line.name == name) return &line;
  return nullptr;
}

std::string TextOf(const Component& component, std::string_view name) {
  const ContentLine* line = Line(component, name);
  return line == nullptr ? "" : UnescapeText(line->value);
}

// The value of a parameter (";NAME=value" in canonical form), quotes taken
// off; "" when the line has none.
std::string Parameter(const ContentLine& line, std::string_view name) {
  // The leading ";" keeps the name from matching the tail of a longer parameter name.
  const std::string key = ";" + std::string(name) + "=";
  const std::size_t at = line.parameters.find(key);
  if (at == std::string::npos) return "";
  std::size_t from = at + key.size();
  std::size_t end;
  if (from < line.parameters.size() && line.parameters[from] == '"') {
    ++from;
    end = line.parameters.find('"', from);
  } else {
    end = line.parameters.find(';', from);
  }
  // An end of npos takes everything that is left, so the last parameter needs no ";" behind it.
  // From ;ALTREP="a;b";X=1 the result for ALTREP is a;b, since a quoted value runs to its closing
  // quote.
  return line.parameters.substr(from, end == std::string::npos ? end : end - from);
}

std::vector<std::string> Categories(const Component& component) {
  std::vector<std::string> all;
  for (const ContentLine& line : component.properties)
    if (line.name == "CATEGORIES")
      for (std::string& one : SplitEscaped(line.value, ',')) all.push_back(std::move(one));
  return all;
}

bool Has(const std::vector<std::string>& words, std::string_view word) {
  for (const std::string& one : words)
    if (EqualsIgnoringCase(TrimBlanks(one), word)) return true;
  return false;
}

// The colon must follow the word at once: "Call: Ada" matches "Call", "Callback: Ada" does not.
// The size test comes first so that text[word.size()] exists.
bool StartsWithWord(std::string_view text, std::string_view word) {
  return text.size() > word.size() && EqualsIgnoringCase(text.substr(0, word.size()), word) &&
         text[word.size()] == ':';
}

const char* KindOf(const Component& main, const std::vector<std::string>& categories,
                   const std::string& summary) {
  // All categories are tried before the summary is looked at, so CATEGORIES "Meeting" wins over a
  // SUMMARY "Call: ...".
  for (const KindWords& kind : kKinds)
    if (Has(categories, kind.category)) return kind.stored;
  for (const KindWords& kind : kKinds)
    if (StartsWithWord(summary, kind.summaryWord)) return kind.stored;
  return main.name == "VTODO" ? kTodo : kMeeting;
}

// The date plays no part: an event long past stays scheduled unless its category or status says
// otherwise.
bool IsHistory(const Component& main, const std::vector<std::string>& categories) {
  if (Has(categories, "History")) return true;
  const std::string status = UpperAscii(TrimBlanks(TextOf(main, "STATUS")));
  if (main.name == "VTODO")
    return status == "COMPLETED" || status == "CANCELLED" || Line(main, "COMPLETED") != nullptr;
  return status == "CANCELLED";
}

const char* OutcomeOf(const Component& main, const char* kind) {
  const std::string description = TextOf(main, "DESCRIPTION");
  // The last "Outcome: " counts, in case the notes above it hold the same words. Everything behind
  // it, blanks trimmed, must be one known word; further text there sends the choice on to the
  // STATUS. The 9 below is the length of "Outcome: ".
  const std::size_t at = description.rfind("Outcome: ");
  if (at != std::string::npos) {
    const std::string_view words = TrimBlanks(std::string_view(description).substr(at + 9));
    // A word that belongs to another kind is passed over: "Held" on a call is not taken, and the
    // call ends as "Made   " unless its STATUS says otherwise.
    for (const OutcomeWords& outcome : kOutcomes)
      if (EqualsIgnoringCase(words, outcome.words) &&
          (outcome.kind == nullptr || std::string_view(outcome.kind) == kind))
        return outcome.stored;
  }
  const std::string status = UpperAscii(TrimBlanks(TextOf(main, "STATUS")));
  if (status == "CANCELLED") return "Cxled  ";
  if (status == "TENTATIVE" && std::string_view(kind) == kCall) return "Tried  ";
  if (std::string_view(kind) == kCall) return "Made   ";
  if (std::string_view(kind) == kMeeting) return "Held   ";
  return "Done   ";
}

// "Call: Send the offer - Ada Lovelace, Acme" -> "Send the offer".
std::string DescriptionOf(std::string summary, const char* kind, const std::string& contact) {
  // The word is removed only when it names the kind chosen. A meeting by category with the SUMMARY
  // "Call: Ada" keeps the whole text.
  for (const KindWords& words : kKinds)
    if (std::string_view(words.stored) == kind && StartsWithWord(summary, words.summaryWord)) {
      summary.erase(0, std::string_view(words.summaryWord).size() + 1);
      if (!summary.empty() && summary[0] == ' ') summary.erase(0, 1);
    }
  const std::string tail = " - " + contact;
  // An item without a description may read "Call: - Ada". Taking off "Call:" and one blank leaves
  // "- Ada", which lacks the blank that starts the tail, hence the second test.
  if (!contact.empty() && summary.size() >= tail.size() &&
      summary.compare(summary.size() - tail.size(), tail.size(), tail) == 0)
    summary.resize(summary.size() - tail.size());
  else if (!contact.empty() && summary == "- " + contact)
    summary.clear();
  return std::string(TrimBlanks(summary));
}

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // The month must be 1 to 12, as it indexes the table; ReadWhen tests that before calling.
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// Gives -1 when a character is no digit or the text ends too soon, so callers can pass a short
// value without checking its length first.
int Digits(std::string_view text, std::size_t at, std::size_t count) {
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (i >= text.size() || text[i] < '0' || text[i] > '9') return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// "20240305", "20240305T100000", "20240305T100000Z".
bool ReadWhen(const ContentLine& line, CalendarEntry& entry) {
  const std::string_view value = TrimBlanks(line.value);
  entry.year = Digits(value, 0, 4);
  entry.month = Digits(value, 4, 2);
  entry.day = Digits(value, 6, 2);
  // The -1 from Digits fails these range tests too, so "2024" is turned down at its month.
  if (entry.year < 1 || entry.month < 1 || entry.month > 12 || entry.day < 1 ||
      entry.day > DaysInMonth(entry.year, entry.month))
    return false;
  // 13 characters are the date, the "T", hours and minutes. Seconds are not read.
  entry.timed = value.size() >= 13 && value[8] == 'T';
  // Without a time the value must be the 8 digits alone; a "T" with too few characters behind it
  // also ends here, as a failure.
  if (!entry.timed) return value.size() == 8;
  entry.hour = Digits(value, 9, 2);
  entry.minute = Digits(value, 11, 2);
  if (entry.hour < 0 || entry.hour > 23 || entry.minute < 0 || entry.minute > 59) return false;
  if (value.back() == 'Z') {
    // Kept in local time, as the program's items are.
    std::tm utc = {};
    utc.tm_year = entry.year - 1900;
    utc.tm_mon = entry.month - 1;
    utc.tm_mday = entry.day;
    utc.tm_hour = entry.hour;
    utc.tm_min = entry.minute;
    // timegm takes the fields as UTC, where mktime would take them as local time. The date is
    // copied back along with the time because the day can change: 20240305T233000Z is 00:30 on 6
    // March one hour east of UTC.
    const std::time_t when = timegm(&utc);
    std::tm local = {};
    localtime_r(&when, &local);
    entry.year = local.tm_year + 1900;
    entry.month = local.tm_mon + 1;
    entry.day = local.tm_mday;
    entry.hour = local.tm_hour;
    entry.minute = local.tm_min;
  }
  return true;
}

}  // namespace

// The entry is cleared first, so one object can serve for many items. After a false return it is
// partly filled and not to be used; `error` is written only then.
bool ReadCalendarEntry(const Component& main, const CivilDate& today, CalendarEntry& entry,
                       std::string& error) {
  entry = CalendarEntry{};
  const std::vector<std::string> categories = Categories(main);
  const std::string summary = TextOf(main, "SUMMARY");
  const char* kind = KindOf(main, categories, summary);
  entry.kind = kind;
  entry.history = IsHistory(main, categories);
  if (entry.history) entry.outcome = OutcomeOf(main, kind);
  if (const ContentLine* contact = Line(main, "CONTACT")) {
    entry.contactName = UnescapeText(contact->value);
    entry.contactUid = Parameter(*contact, "ALTREP");
  }
  entry.description = DescriptionOf(summary, kind, entry.contactName);
  const ContentLine* when = nullptr;
  if (main.name == "VTODO") when = Line(main, "DUE");
  if (when == nullptr) when = Line(main, "DTSTART");
  if (when == nullptr) {
    entry.year = today.year;
    entry.month = today.month;
    entry.day = today.day;
    // The entry stays untimed, as the reset left it.
    return true;
  }
  if (!ReadWhen(*when, entry)) {
    error = "its " + when->name + " \"" + when->value + "\" is no date";
    return false;
  }
  return true;
}

}  // namespace qv::sync
