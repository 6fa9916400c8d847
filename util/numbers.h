// Number formatting and conversion.  Real numbers are written and read with
// the country decimal separator (platform/country.h) and never depend on the
// process locale.  Output buffers hold 256 bytes; results are at most 255
// characters.
#pragma once

#include <cstdint>

namespace qv {

// Right-justified in width, then cut to width characters (a number wider
// than width loses its last digits, it is not widened).
char* FormatLong(char* out, int32_t value, int width);
// Fixed notation with `decimals` decimals (0..255), right-justified in width
// and cut to width; the decimal point is the country's.
char* FormatReal(char* out, double x, int width, int decimals);
// Blanks removed and the country decimal separator read as the point; the
// leading valid part of the text is converted, 0 when there is none.
double ParseReal(const char* s);
// Leading blanks, optional sign, digits; 0 when there are none.  A value
// beyond the 32-bit range gives the nearest 32-bit value.
int32_t ParseLong(const char* s);
int32_t MaxLong(int32_t a, int32_t b);
int32_t MinLong(int32_t a, int32_t b);
// The whole-number part, toward zero.
double Truncate(double x);
// A fractional part of 0.5 or more (same sign as x) rounds up, anything
// else down; for the non-negative values callers pass, rounding half up.
double RoundHalfUp(double x);

}  // namespace qv
