// Country settings from the locale (LC_TIME for dates, LC_NUMERIC for numbers).
#pragma once

namespace qv::platform {

struct CountryInfo {
  int dateOrder = 0;  // 0 month-day-year, 1 day-month-year, 2 year-month-day
  char dateSeparator = '/';
  char timeSeparator = ':';
  char thousandsSeparator = ',';
  char decimalSeparator = '.';
};

// Read once; the C/POSIX locale gives the US settings.
const CountryInfo& Country();
// Tests: replace the settings.
void SetCountry(const CountryInfo& info);

}  // namespace qv::platform
