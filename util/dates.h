// Dates and times.
//
// A stored date is 8 digits in the country date order:
//   order 0  MMDDYYYY     order 1  DDMMYYYY     order 2  YYYYMMDD
// A shorter value is read leniently (see ExpandStoredDate): a value cut at a
// blank in position 7 or 8, and a value of 6 or fewer characters, which is
// taken to have a two-digit year and gets the century of today's date.
//
// A day number counts days from 1 January of year 1 (day 1) with the
// floating-point formulas below; 25 December 1990 is 726841, a Tuesday.  The
// formulas are not exact around 1 January after a century year that is not
// a leap year (1701, 1801, 1901, 2101): there the numbers skip a value and the
// first 18 days of that January convert back one day late.  Dates stored on
// disk and the sort keys built from them depend on these exact numbers, so
// they are kept as they are.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

using DayNumber = int32_t;

// Date order and separators from the country information, read once at
// start-up by DatesInit.  Each separator is one character.
struct CountrySettings {
  int dateOrder = 0;  // 0 month-day-year, 1 day-month-year, 2 year-month-day
  char dateSeparator = '/';
  char timeSeparator = ':';
  char thousandsSeparator = ',';
  char decimalSeparator = '.';
  // What a numeric field accepts: "0123456789- " and the decimal separator.
  std::string numericEntryChars = "0123456789- .";
};

// Start-up, once: country settings, the year/month/day positions of the
// stored form and the century digits of today's year.
void DatesInit();
const CountrySettings& CurrentCountrySettings();
// Tests: read the country settings and today's century again (after
// platform::SetCountry or a new virtual clock).
void ReloadDateSettingsForTests();

// 1-based positions of year (4 digits), month and day (2 digits each) in the
// stored form for the current date order.
struct StoredDatePositions {
  int year, month, day;
};
StoredDatePositions DatePositions();
// The two digits put in front of a two-digit year ("19", "20").
std::string_view CenturyDigits();

// The stored text as the date routines read it: cut at a blank in position 7
// (else 8); a value of 6 or fewer characters then gets the century digits
// inserted at the year position.
std::string ExpandStoredDate(std::string_view stored);

struct DateParts {
  int day = 0, month = 0, year = 0;
};
// Each part read as a number up to its first non-digit (0 when none).
DateParts ReadDateParts(std::string_view stored);
// The stored form (8 characters, country order) of day, month and year;
// blanks of the number formatting become "0".
std::string ComposeStoredDate(int day, int month, int year);

bool IsLeapYear(int year);
bool IsValidDate(std::string_view stored);
// Valid, exactly 8 characters and no blank.
bool IsCompleteDate(std::string_view stored);

DayNumber DateToDayNumber(std::string_view stored);
DateParts DayNumberToDate(DayNumber n);
std::string DayNumberToStoredDate(DayNumber n);
std::string TodayStoredDate();
DayNumber TodayDayNumber();

// 1 Sunday .. 7 Saturday (outside that range for day numbers below 1).
int WeekdayOf(DayNumber n);
int DayOf(DayNumber n);
int MonthOf(DayNumber n);
int YearOf(DayNumber n);
// Table entries, blank-padded to 9 characters; entry 0 is "Invalid  ",
// which is also what an index outside the table gives.
std::string_view MonthNameAt(int month);
std::string_view WeekdayNameAt(int weekday);
std::string_view WeekdayName(DayNumber n);
std::string_view MonthName(DayNumber n);

// "Tuesday, December 25, 1990." padded with blanks to 30 characters.
std::string LongDate(std::string_view stored);
// The 8 stored characters with "/" between the parts, in stored order.
std::string ListDateText(std::string_view stored);
// Index key forms: ascending is the day number left-aligned in 8 characters,
// descending 99999999 minus the day number in 8 columns.
std::string DateSortKey(std::string_view stored);
std::string DateSortKeyDescending(std::string_view stored);

// "HHMMSSCC": hour, minute, second and hundredths of the clock.
std::string CurrentTimeDigits();
// "HHMMSS[CC]" -> "HH:MM:SS[.CC]" with the country separators.
std::string TimeText(std::string_view digits);
// Style 0 "HH:MM:SS" (24-hour, hour blank-padded), 1 "HH:MM am", 2
// "HH:MM:SS pm" (12-hour; hour 0 stays 0).  Other styles give style 0.
std::string TimeOfDayText(int style);
double SecondsSinceMidnight();

}  // namespace qv
