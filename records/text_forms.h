// Text in the two forms the program meets it in: CP437, the code page of
// every field, the screen and the keyboard, and UTF-8, the text of other
// programs' cards and of what a contact keeps beyond its fields.
//
// A field can hold only what CP437 has.  Where a value has more, the field
// holds its nearest form and the contact keeps the original beside it
// (records/kept_properties.h): the nearest form of a character is the
// character itself when CP437 has it, else the plain letters of a Latin
// letter with its accents taken off ("ø" is "o", "Ł" is "L", "ß" stays),
// of a Greek or Cyrillic letter written in Latin letters ("Ж" is "Zh"),
// the ASCII form of a dash, quote or ellipsis, and "?" for any other.
// Control characters (tabs, line ends) become blanks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

// UTF-8 in, CP437 out, as above.  Malformed bytes give "?".
std::string NearestCp437(std::string_view utf8);
// Whether every character of the UTF-8 text is one CP437 has (so that
// NearestCp437 gives it back unchanged).
bool FitsCp437(std::string_view utf8);
// One CP437 character in the search's folded form: a letter in upper case
// without its accents ("é" and "É" give "E", "ß" gives "SS", "æ" "AE");
// any other character as it is.
std::string_view FoldedCharacter(uint8_t cp437);

}  // namespace qv
