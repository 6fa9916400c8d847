// Pictures: the strings that govern how a field is shown and typed.
//
// A picture is made of
//   - repeat counts: decimal digits then one character, "40X" = forty X
//     (the count must lie in 1..255);
//   - placeholders, one value character each:
//       X any   B any, never echoed   A non-digit   # and Z digit, "-",
//       decimal separator, blank in a character field (Z: a numeric zero
//       shows as blanks)   U upper case   L lower case   S case inverted
//       at the start of a word;
//   - literals: every other character, shown but not stored ("/" in
//     "##/##/####").
//
// Stored forms: a character field ('C') stores the characters at the
// placeholder positions, literals dropped; a numeric field ('N') stores the
// number right-aligned in the width of the expanded picture with as many
// decimals as the picture has characters after the decimal separator.
#pragma once

#include <cstdint>
#include <string>

#include "screen/window.h"

namespace qv {

// A set of byte values: c is a member when bit c % 8 of byte c / 8 is set.
struct CharSet {
  uint8_t bits[32] = {};
};
CharSet MakeCharSet(const char* members);
void Include(CharSet& set, uint8_t c);
void Exclude(CharSet& set, uint8_t c);
bool Contains(const CharSet& set, uint8_t c);
CharSet Union(const CharSet& a, const CharSet& b);
CharSet Intersection(const CharSet& a, const CharSet& b);

const CharSet& PicturePlaceholders();  // X A # U L S Z B
const CharSet& WordSeparators();       // blank $ ( ) * , - . / : [ \ ]
const CharSet& WordCharacters();       // digits, letters, bytes 128..167
// "0123456789- " and the country decimal separator.
const CharSet& NumericEntryChars();

inline constexpr const char* kBadPicture = "BAD PIC";

// On except while a field is edited: an empty or all-blank character value
// then shows as blanks as wide as its picture.
extern bool BlankEmptyFields;
// The colour that attribute 0 stands for in ShowField; 0 means the "AV="
// colour of the setup.
extern uint8_t DefaultFieldAttribute;

// out holds 256 bytes.  "BAD PIC" when a count lies outside 1..255; a
// count at the very end adds nothing; trailing blanks are dropped.
char* ExpandPicture(char* out, const char* picture);
std::string ExpandPicture(const char* picture);
// Characters after the first decimal separator of an expanded picture.
int DecimalPlaces(const char* expanded);
// Value characters under a picture: its placeholders, plus one for the
// decimal separator of a numeric picture.
int FieldLength(const char* picture, char type);
// Numeric: no "Z".  Others: nothing but digits and placeholders.
bool PictureIsPlain(char type, const char* picture);
bool IsNumericType(char type);

// The display text of a stored value (out holds 256 bytes).  A numeric
// value that is not in its printed form gives "ERR" with the error tone.
// length 0 keeps the whole text, else length characters from start
// (1-based).
char* FormatField(char* out, const char* value, char type, int start, int length,
                  const char* picture);
// Writes a field at (x, y), relative to window when one is given.
// attribute 0: DefaultFieldAttribute; 255: characters only.
void ShowField(int x, int y, const char* value, char type, const char* picture, int start,
               int length, uint8_t attribute, Window* window);

}  // namespace qv
