// Arithmetic on number texts: the fixed-width numeric fields of a record,
// right-justified, with the country decimal separator.  Results keep the
// width and the number of decimals of the text they replace.
#pragma once

namespace qv {

// dest := 10^n - 1 - number, with n the characters of number before its
// decimal point (all of them when there is none; blanks count), in number's
// width and decimals.  Index keys use it to sort numbers in descending order.
// dest holds 256 bytes.
void NinesComplement(char* dest, const char* number);
// a := a op b for op '+', '-', '*' or '/', written back in a's width and
// decimals (a wider result keeps its first characters).  Any other op, and a
// division by zero, leave a's value as it was, reformatted.
void NumberTextArith(char* a, const char* b, char op);

}  // namespace qv
