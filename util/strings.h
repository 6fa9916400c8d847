// String operations in the style of a counted-string language.
//
// Every string is a NUL-terminated byte string of at most 255 characters
// (kMaxString).  Positions are 0-based.  An output buffer `out` is supplied
// by the caller and must hold 256 bytes; every operation that makes a string
// returns `out`, and no operation writes more than 255 characters and the
// NUL, whatever its arguments.  In-place operations expect their string in a
// buffer of 256 bytes and cut a longer result at 255 characters.  `out` may
// be the same buffer as an input.  "Blank" means the space character.
#pragma once

#include <cstddef>
#include <initializer_list>

namespace qv {

inline constexpr int kMaxString = 255;
inline constexpr int kStringBuffer = kMaxString + 1;

char* Substring(char* out, const char* s, int start, int count);
// The strings joined in order, cut at 255 characters.  A null part ends the
// list, as the terminating null of the variadic form always did.
char* ConcatList(char* out, std::initializer_list<const char*> parts);
template <typename... Parts>
char* Concat(char* out, Parts... parts) {
  return ConcatList(out, {static_cast<const char*>(parts)...});
}
void DeleteChars(char* s, int start, int count);
void InsertString(const char* sub, char* s, int pos);
int FindString(const char* sub, const char* s);  // -1 if none
int FindChar(char c, const char* s);             // -1 if none
char* CharToString(char* out, char c);
void AppendChar(char* s, char c);
// A length-prefixed string (first byte = length, up to 255) becomes
// NUL-terminated in place; the buffer must hold length + 1 bytes.
void PascalToC(char* s);
char* CopyCount(char* out, const char* s, int start, int count);
char* FillString(char* out, int count, char c);
char* RemoveBlanks(char* out, const char* s);
char* TrimRight(char* out, const char* s);
char* TrimLeft(char* out, const char* s);
// Padded with blanks to width: on the right when left is true, else on the left.
char* PadString(char* out, const char* s, int width, bool left);
// An odd surplus puts the extra blank on the left.
char* CenterString(char* out, const char* s, int width);
bool IsBlank(const char* s);
// Every byte c becomes 255 - c, so that the text sorts in reverse order.
// A byte FFh becomes NUL and so ends the result early.
char* ComplementString(char* out, const char* s);
void InsertBeforeText(char c, char* s);

}  // namespace qv
