#include "services/number_text.h"

#include <cstring>

#include "platform/country.h"
#include "util/numbers.h"
#include "util/strings.h"

namespace qv {

namespace {

// The 0-based place of the first decimal separator, or -1.
int DecimalPointAt(const char* number) {
  return FindChar(platform::Country().decimalSeparator, number);
}

int DecimalsOf(const char* number, int width) {
  const int point = DecimalPointAt(number);
  return point < 0 ? 0 : width - (point + 1);
}

}  // namespace

void NinesComplement(char* dest, const char* number) {
  char copy[kStringBuffer];
  Substring(copy, number, 0, kMaxString);
  const int width = static_cast<int>(std::strlen(copy));
  const int point = DecimalPointAt(copy);
  char nines[kStringBuffer];
  FillString(nines, point < 0 ? width : point, '9');
  FormatReal(dest, ParseReal(nines) - ParseReal(copy), width, DecimalsOf(copy, width));
}

void NumberTextArith(char* a, const char* b, char op) {
  const int width = static_cast<int>(std::strlen(a));
  const int decimals = DecimalsOf(a, width);
  double value = ParseReal(a);
  const double operand = ParseReal(b);
  switch (op) {
    case '+': value += operand; break;
    case '-': value -= operand; break;
    case '*': value *= operand; break;
    case '/':
      // A counter divided by zero keeps its value rather than becoming "inf".
      if (operand != 0.0) value /= operand;
      break;
    default: break;
  }
  // Written back in place: a's own width bounds the result.
  char result[kStringBuffer];
  FormatReal(result, value, width, decimals);
  std::memcpy(a, result, std::strlen(result) + 1);
}

}  // namespace qv
