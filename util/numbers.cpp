/*
 * Formats integers and reals into caller buffers and reads them back from text. Formatting builds
 * the full number, pads it on the left and lets StoreCut shorten it to the width; parsing accepts
 * the leading valid part and gives 0 when there is none. Reals go through to_chars and from_chars,
 * which ignore the locale, and the country separator is swapped in or out around them.
 */
#include "util/numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>

#include "platform/country.h"
#include "util/strings.h"

namespace qv {

namespace {

// Needs room for the width plus the terminator, at most 256 bytes. A zero or negative width stores
// an empty string.
char* StoreCut(char* out, std::string_view text, int width) {
  const std::size_t length = std::min<std::size_t>(
      text.size(), static_cast<std::size_t>(std::clamp(width, 0, kMaxString)));
  text.copy(out, length);
  out[length] = '\0';
  return out;
}

std::string RightJustify(std::string_view text, int width) {
  // Without a surplus the text is returned whole; shortening it is left to StoreCut.
  const int surplus = std::min(width, kMaxString) - static_cast<int>(text.size());
  return surplus > 0 ? std::string(static_cast<std::size_t>(surplus), ' ') + std::string(text)
                     : std::string(text);
}

// The value of a number text that std::from_chars found out of range: an
// overflow when the exponent is positive or there is none, else an underflow.
double OutOfRangeValue(std::string_view text) {
  const bool negative = !text.empty() && text[0] == '-';
  const std::size_t exponent = text.find_first_of("eE");
  const bool underflow =
      exponent != std::string_view::npos && exponent + 1 < text.size() && text[exponent + 1] == '-';
  // "1e400" gives infinity, "-1e400" minus infinity and "1e-400" zero.
  const double magnitude = underflow ? 0.0 : HUGE_VAL;
  return negative ? -magnitude : magnitude;
}

}  // namespace

char* FormatLong(char* out, int32_t value, int width) {
  const std::string digits = std::to_string(value);
  return StoreCut(out, RightJustify(digits, width), width);
}

char* FormatReal(char* out, double x, int width, int decimals) {
  // Large enough for the widest double (309 digits) with 255 decimals.
  char buffer[640];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::fixed,
                                    std::clamp(decimals, 0, kMaxString));
  // If the conversion fails the text is empty, and the result is blanks in the given width.
  std::string text(buffer, result.ec == std::errc{} ? result.ptr : buffer);
  const char separator = platform::Country().decimalSeparator;
  if (separator != '.') {
    const std::size_t point = text.find('.');
    if (point != std::string::npos) text[point] = separator;
  }
  // The cut comes last, after the separator is in place: 1234.5 with 2 decimals is " 1234.50" in
  // width 8 but "1234." in width 5.
  return StoreCut(out, RightJustify(text, width), width);
}

double ParseReal(const char* s) {
  char text[kStringBuffer];
  RemoveBlanks(text, s);
  const char separator = platform::Country().decimalSeparator;
  for (char* c = text; *c != '\0'; ++c)
    if (*c == separator) *c = '.';
  std::string_view view(text);
  while (!view.empty() && (view.front() == '\t' || view.front() == '\n' || view.front() == '\r' ||
                           view.front() == '\v' || view.front() == '\f'))
    view.remove_prefix(1);
  // from_chars takes no '+'; the C conversion does (but not "+-").
  if (!view.empty() && view.front() == '+') {
    view.remove_prefix(1);
    // Once the plus is gone, from_chars would accept the minus and read "+-5" as -5; this makes it
    // 0.
    if (!view.empty() && view.front() == '-') return 0.0;
  }
  double value = 0.0;
  const auto result = std::from_chars(view.data(), view.data() + view.size(), value);
  // In this case from_chars leaves value untouched, so the result is worked out from the matched
  // characters, which end at result.ptr.
  if (result.ec == std::errc::result_out_of_range)
    return OutOfRangeValue(
        std::string_view(view.data(), static_cast<std::size_t>(result.ptr - view.data())));
  return result.ec == std::errc{} ? value : 0.0;
}

int32_t ParseLong(const char* s) {
  std::size_t i = 0;
  while (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r' || s[i] == '\v' ||
         s[i] == '\f')
    ++i;
  const bool negative = s[i] == '-';
  if (s[i] == '-' || s[i] == '+') ++i;
  int64_t value = 0;
  // One above the largest 32-bit value, so that after negation -2147483648 can still be reached.
  // Capping at each digit keeps the 64-bit value from overflowing however long the text is:
  // "99999999999" ends as 2147483647.
  constexpr int64_t kBeyond = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  for (; s[i] >= '0' && s[i] <= '9'; ++i) value = std::min(value * 10 + (s[i] - '0'), kBeyond);
  if (negative) value = -value;
  return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

int32_t MaxLong(int32_t a, int32_t b) { return a > b ? a : b; }
int32_t MinLong(int32_t a, int32_t b) { return a < b ? a : b; }

double Truncate(double x) { return std::trunc(x); }

double RoundHalfUp(double x) {
  const double whole = std::trunc(x);
  // For negative x the difference is zero or below, so floor decides: 2.5 gives 3, while -2.4
  // gives -3.
  return x - whole >= 0.5 ? whole + 1.0 : std::floor(x);
}

}  // namespace qv
