/*
 * Converts between stored date texts, their year, month and day, and running day numbers, and
 * formats dates and times for display and sorting. Stored texts are read through ExpandStoredDate
 * and ReadDateParts and built by ComposeStoredDate, which all take the field positions from one
 * shared settings record. That record is filled from the country settings and today's year on
 * first use, so callers need no set-up call. Weekdays, long dates and sort keys go through the day
 * number, while ListDateText only cuts up the stored text.
 */
#include "util/dates.h"

#include <cmath>
#include <cstdio>

#include "platform/clock.h"
#include "platform/country.h"

namespace qv {
namespace {

// The shared settings. century has room for two digits and a NUL; loading replaces only the
// digits, so the NUL stays.
struct DateModule {
  bool started = false;
  CountrySettings country;
  StoredDatePositions positions{5, 1, 3};
  char century[3] = "19";
};

DateModule& Module() {
  static DateModule module;
  return module;
}

// Year, month and day positions (1-based) of the three stored orders.
StoredDatePositions PositionsFor(int dateOrder) {
  // Order 1 is DDMMYYYY, order 2 is YYYYMMDD, and anything else is MMDDYYYY.
  switch (dateOrder) {
    case 1: return {5, 3, 1};
    case 2: return {1, 5, 7};
    default: return {5, 1, 3};
  }
}

void LoadDateSettings() {
  DateModule& m = Module();
  const platform::CountryInfo& info = platform::Country();
  // An order outside 0 to 2 becomes 0, which keeps dateOrder in step with the default case of
  // PositionsFor.
  m.country.dateOrder = info.dateOrder >= 0 && info.dateOrder <= 2 ? info.dateOrder : 0;
  m.country.dateSeparator = info.dateSeparator;
  m.country.timeSeparator = info.timeSeparator;
  m.country.thousandsSeparator = info.thousandsSeparator;
  m.country.decimalSeparator = info.decimalSeparator;
  m.country.numericEntryChars = std::string("0123456789- ") + info.decimalSeparator;
  m.positions = PositionsFor(m.country.dateOrder);
  char year[16];
  // The first two digits of the current year become the century for short dates, 2024 giving "20".
  // They are not refreshed when the year changes later.
  std::snprintf(year, sizeof year, "%04d", platform::Today().year);
  m.century[0] = year[0];
  m.century[1] = year[1];
}

// printf-style "%*d", then cut to width as the number formatting of the
// library does, so a stored date always keeps its 8 characters.
std::string NumberInWidth(long value, int width) {
  // A value that is too wide loses its last digits: 12345 in width 4 gives "1234".
  char text[32];
  std::snprintf(text, sizeof text, "%*ld", width, value);
  return std::string(text).substr(0, static_cast<std::size_t>(width));
}

// The number at the start of text, read up to the first non-digit.
int LeadingNumber(std::string_view text) {
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
  }
  return value;
}

// position is 1-based. A start past the end gives an empty part, where substr alone could throw,
// so short dates read as 0.
std::string_view Part(std::string_view text, int position, int length) {
  const std::size_t start = static_cast<std::size_t>(position - 1);
  if (start >= text.size()) return {};
  return text.substr(start, static_cast<std::size_t>(length));
}

std::string TrimmedRight(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return std::string(text);
}

constexpr const char* kMonthNames[13] = {
    "Invalid  ", "January  ", "February ", "March    ", "April    ", "May      ", "June     ",
    "July     ", "August   ", "September", "October  ", "November ", "December "};
constexpr const char* kWeekdayNames[8] = {"Invalid  ", "Sunday   ", "Monday   ", "Tuesday  ",
                                          "Wednesday", "Thursday ", "Friday   ", "Saturday "};

}  // namespace

void DatesInit() {
  if (Module().started) return;
  Module().started = true;
  LoadDateSettings();
}

void ReloadDateSettingsForTests() {
  Module().started = true;
  LoadDateSettings();
}

const CountrySettings& CurrentCountrySettings() {
  DatesInit();
  return Module().country;
}

StoredDatePositions DatePositions() {
  DatesInit();
  return Module().positions;
}

std::string_view CenturyDigits() {
  DatesInit();
  return std::string_view(Module().century, 2);
}

// Brings a date with a two-digit year to eight characters. With the century "20" and the month
// first, "010224  " is cut to "010224" and becomes "01022024"; with the year first, "240102"
// becomes "20240102". A text of seven characters gets no century.
std::string ExpandStoredDate(std::string_view stored) {
  std::string text(stored);
  if (text.size() >= 7 && text[6] == ' ')
    text.resize(6);
  else if (text.size() >= 8 && text[7] == ' ')
    text.resize(7);
  if (text.size() <= 6) {
    // Inserting past the end appends, as a counted-string insert does.
    const std::size_t at = static_cast<std::size_t>(DatePositions().year - 1);
    text.insert(at < text.size() ? at : text.size(), CenturyDigits());
  }
  return text;
}

DateParts ReadDateParts(std::string_view stored) {
  const std::string text = ExpandStoredDate(stored);
  const StoredDatePositions at = DatePositions();
  DateParts parts;
  parts.year = LeadingNumber(Part(text, at.year, 4));
  parts.month = LeadingNumber(Part(text, at.month, 2));
  parts.day = LeadingNumber(Part(text, at.day, 2));
  return parts;
}

// The parts are padded with blanks and the blanks then turned into zeros: 5 March 2024, month
// first, goes from " 3 52024" to "03052024".
std::string ComposeStoredDate(int day, int month, int year) {
  const StoredDatePositions at = DatePositions();
  std::string text(8, ' ');
  text.replace(static_cast<std::size_t>(at.year - 1), 4, NumberInWidth(year, 4));
  text.replace(static_cast<std::size_t>(at.month - 1), 2, NumberInWidth(month, 2));
  text.replace(static_cast<std::size_t>(at.day - 1), 2, NumberInWidth(day, 2));
  for (char& c : text)
    if (c == ' ') c = '0';
  return text;
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Accepts dates with a two-digit year too, as ReadDateParts expands them. The year itself is not
// checked; it only decides the length of February.
bool IsValidDate(std::string_view stored) {
  const DateParts d = ReadDateParts(stored);
  if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > 31) return false;
  if ((d.month == 4 || d.month == 6 || d.month == 9 || d.month == 11) && d.day > 30) return false;
  if (d.month == 2 && d.day > (IsLeapYear(d.year) ? 29 : 28)) return false;
  return true;
}

// Stricter than IsValidDate: all eight characters must be there, without blanks.
bool IsCompleteDate(std::string_view stored) {
  return stored.size() == 8 && stored.find(' ') == std::string_view::npos && IsValidDate(stored);
}

// Does not validate: 31 February 2024 gives the number of 2 March, and a blank date still gives
// some number. Callers that care check IsValidDate first.
DayNumber DateToDayNumber(std::string_view stored) {
  const DateParts d = ReadDateParts(stored);
  const double day = d.day == 0 ? 1 : d.day;
  // trunc(month * 30.57) approximates the days before the month, as if February had 30 days; the
  // correction below takes off 1 or 2 from March on. For 1 March 2024: 91 + 738870 + 1 - 1 =
  // 738961.
  double n = std::trunc(d.month * 30.57) + std::trunc(d.year * 365.25 - 395.25) + day;
  if (d.month > 2) {
    n -= 1;
    if (!IsLeapYear(d.year)) n -= 1;
  }
  return static_cast<DayNumber>(n);
}

DateParts DayNumberToDate(DayNumber n) {
  DateParts d;
  // The divisor is slightly over a year's length, so early January can land in the previous year;
  // the month check at the end repairs that. 1 January 2024 is 738901, which first gives 2023 and
  // month 13.
  d.year = static_cast<int>(std::trunc(n / 365.26)) + 1;
  double dayOfYear = n + std::trunc(395.25 - d.year * 365.25);
  const int e = IsLeapYear(d.year) ? 1 : 2;
  // Puts back the 1 or 2 days that DateToDayNumber took off after February. For 738961 the value
  // 91 becomes 92, which gives month 3 and day 92 - 91 = 1.
  if (dayOfYear > 91 - e) dayOfYear += e;
  d.month = static_cast<int>(std::trunc(dayOfYear / 30.57));
  d.day = static_cast<int>(dayOfYear - std::trunc(d.month * 30.57));
  if (d.month > 12) {
    d.month = 1;
    d.year += 1;
  }
  return d;
}

std::string DayNumberToStoredDate(DayNumber n) {
  const DateParts d = DayNumberToDate(n);
  return ComposeStoredDate(d.day, d.month, d.year);
}

std::string TodayStoredDate() {
  const platform::CalendarDate today = platform::Today();
  return ComposeStoredDate(today.day, today.month, today.year);
}

DayNumber TodayDayNumber() { return DateToDayNumber(TodayStoredDate()); }

// 1 is Sunday and 7 is Saturday, matching kWeekdayNames: 738961 gives 738960 % 7 + 1 = 6, a
// Friday. Meant for positive day numbers.
int WeekdayOf(DayNumber n) { return (n - 1) % 7 + 1; }
int DayOf(DayNumber n) { return DayNumberToDate(n).day; }
int MonthOf(DayNumber n) { return DayNumberToDate(n).month; }
int YearOf(DayNumber n) { return DayNumberToDate(n).year; }

// A month outside 1 to 12 selects entry 0, "Invalid". Names come padded to nine characters.
std::string_view MonthNameAt(int month) {
  return kMonthNames[month >= 1 && month <= 12 ? month : 0];
}

std::string_view WeekdayNameAt(int weekday) {
  return kWeekdayNames[weekday >= 1 && weekday <= 7 ? weekday : 0];
}

std::string_view WeekdayName(DayNumber n) { return WeekdayNameAt(WeekdayOf(n)); }
std::string_view MonthName(DayNumber n) { return MonthNameAt(MonthOf(n)); }

std::string LongDate(std::string_view stored) {
  const DayNumber n = DateToDayNumber(stored);
  const DateParts d = DayNumberToDate(n);
  std::string text = TrimmedRight(WeekdayName(n)) + ", " + TrimmedRight(MonthNameAt(d.month)) +
                     " " + NumberInWidth(d.day, 2) + ", " + std::to_string(d.year) + ".";
  // 30 is the length of the longest text with a four-digit year, such as "Wednesday, September 30,
  // 2024.".
  if (text.size() < 30) text.append(30 - text.size(), ' ');
  return text;
}

std::string ListDateText(std::string_view stored) {
  // Padding to eight characters keeps the cuts below within the text; "010224" shows as "01/02/24"
  // and two blanks.
  std::string digits(stored.substr(0, 8));
  digits.resize(8, ' ');
  if (DatePositions().year == 1)
    return digits.substr(0, 4) + "/" + digits.substr(4, 2) + "/" + digits.substr(6, 2);
  return digits.substr(0, 2) + "/" + digits.substr(2, 2) + "/" + digits.substr(4, 4);
}

// The day number, left-aligned in eight characters: "738961  ". Text order equals date order while
// the numbers have the same count of digits.
std::string DateSortKey(std::string_view stored) {
  std::string key;
  for (char c : NumberInWidth(DateToDayNumber(stored), 6))
    if (c != ' ') key += c;
  if (key.size() < 8) key.append(8 - key.size(), ' ');
  return key;
}

std::string DateSortKeyDescending(std::string_view stored) {
  // Subtracting from 99999999 makes later dates sort first; 738961 gives "99261038".
  return NumberInWidth(99999999L - DateToDayNumber(stored), 8);
}

std::string CurrentTimeDigits() {
  const platform::ClockTime t = platform::Now();
  char text[32];
  std::snprintf(text, sizeof text, "%02d%02d%02d%02d", t.hour % 100, t.minute % 100, t.second % 100,
                t.hundredths % 100);
  return text;
}

// Takes HHMMSS, or the eight digits of CurrentTimeDigits: "13050742" with ':' and '.' gives
// "13:05:07.42".
std::string TimeText(std::string_view digits) {
  const char separator = CurrentCountrySettings().timeSeparator;
  std::string text = std::string(Part(digits, 1, 2)) + separator + std::string(Part(digits, 3, 2)) +
                     separator + std::string(Part(digits, 5, 2));
  if (digits.size() > 6)
    text += CurrentCountrySettings().decimalSeparator + std::string(Part(digits, 7, 2));
  return text;
}

// Style 1 is the 12-hour clock without seconds, style 2 the same with seconds, and any other style
// the 24-hour clock.
std::string TimeOfDayText(int style) {
  const platform::ClockTime t = platform::Now();
  const char separator = CurrentCountrySettings().timeSeparator;
  char text[32];
  if (style == 1 || style == 2) {
    const char* half = t.hour > 11 ? " pm" : " am";
    const int hour = t.hour > 12 ? t.hour - 12 : t.hour;
    if (style == 1)
      std::snprintf(text, sizeof text, "%2d%c%02d%s", hour, separator, t.minute, half);
    else
      std::snprintf(text, sizeof text, "%2d%c%02d%c%02d%s", hour, separator, t.minute, separator,
                    t.second, half);
    return text;
  }
  std::snprintf(text, sizeof text, "%2d%c%02d%c%02d", t.hour, separator, t.minute, separator,
                t.second);
  return text;
}

// Starts again at 0 at midnight, so a difference taken across midnight comes out negative.
double SecondsSinceMidnight() {
  const platform::ClockTime t = platform::Now();
  return t.hour * 3600.0 + t.minute * 60.0 + t.second + t.hundredths / 100.0;
}

}  // namespace qv
