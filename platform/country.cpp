#include "platform/country.h"

#include <clocale>
#include <cstring>
#include <langinfo.h>
#include <locale.h>
#include <string>

namespace qv::platform {
namespace {

// Date order from the locale's date format: which of day, month and year
// comes first, and the first punctuation between them.
void ReadDateFormat(const char* format, CountryInfo& info) {
  std::string order;
  char separator = 0;
  for (const char* p = format; *p; ++p) {
    if (*p == '%' && p[1]) {
      ++p;
      if (*p == 'd' || *p == 'e') order += 'd';
      if (*p == 'm') order += 'm';
      if (*p == 'y' || *p == 'Y') order += 'y';
      if (*p == 'D') order += "mdy", separator = separator ? separator : '/';
      if (*p == 'F') order += "ymd", separator = separator ? separator : '-';
    } else if (!separator && !order.empty() && std::strchr("/-.", *p)) {
      separator = *p;
    }
  }
  if (order.rfind("dm", 0) == 0)
    info.dateOrder = 1;
  else if (order.rfind("y", 0) == 0)
    info.dateOrder = 2;
  else
    info.dateOrder = 0;
  if (separator) info.dateSeparator = separator;
}

CountryInfo ReadFromLocale() {
  CountryInfo info;
  // Read the user's locale without making it the process's own, so that the
  // C library's number formatting keeps using '.' (the number routines put
  // the country separator in themselves).  Only the two categories read
  // are loaded.
  locale_t user = newlocale(LC_TIME_MASK | LC_NUMERIC_MASK, "", static_cast<locale_t>(0));
  if (user == static_cast<locale_t>(0)) return info;
  ReadDateFormat(nl_langinfo_l(D_FMT, user), info);
  const char* timeFormat = nl_langinfo_l(T_FMT, user);
  if (const char* colon = std::strpbrk(timeFormat, ":.")) info.timeSeparator = *colon;
  const char* radix = nl_langinfo_l(RADIXCHAR, user);
  if (radix && radix[0] && !radix[1]) info.decimalSeparator = radix[0];
  const char* thousands = nl_langinfo_l(THOUSEP, user);
  if (thousands && thousands[0] && !thousands[1]) info.thousandsSeparator = thousands[0];
  freelocale(user);
  return info;
}

CountryInfo& Settings() {
  static CountryInfo info = ReadFromLocale();
  return info;
}

}  // namespace

const CountryInfo& Country() { return Settings(); }

void SetCountry(const CountryInfo& info) { Settings() = info; }

}  // namespace qv::platform
