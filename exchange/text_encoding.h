// Text as other programs write it, turned into the program's own form and
// back: UTF-8 checks, quoted-printable values, the few character sets that
// address-book files name, and the CP437 text of the stored records.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

inline constexpr std::size_t kValidUtf8 = std::string_view::npos;

// The offset of the first byte that does not start or continue a well-formed
// UTF-8 sequence (over-long forms and surrogates included), or kValidUtf8.
std::size_t FindInvalidUtf8(std::string_view text);
// The text with each byte that FindInvalidUtf8 would stop at replaced.
std::string ReplaceInvalidUtf8(std::string_view text, char replacement);

// Quoted-printable to bytes: "=XY" becomes the byte XY, a soft line break
// ("=" at the end of a line) is removed; an "=" not followed by two hex
// digits is kept as it stands, as lenient readers do.
std::string DecodeQuotedPrintable(std::string_view text);

// Converts text in the named character set (case ignored: UTF-8, US-ASCII,
// ISO-8859-1 / LATIN1, WINDOWS-1252 / CP1252, IBM437 / CP437) to UTF-8.
// False, and out untouched, for a character set it does not know.
bool CharsetToUtf8(std::string_view bytes, std::string_view charset, std::string& out);
bool KnownCharset(std::string_view charset);
// UTF-8 or its subset US-ASCII: bytes that need no conversion.
bool IsUtf8Charset(std::string_view charset);

// Stored CP437 text to UTF-8; the caller trims the padding first.
std::string StoredToUtf8(std::string_view cp437);

// UTF-8 to stored CP437.  Characters CP437 lacks become "?", control
// characters (tabs, line ends) blanks; `replaced` counts the first kind, so
// that an import can say what it changed.
struct StoredText {
  std::string bytes;
  int replaced = 0;
};
StoredText Utf8ToStored(std::string_view utf8);

// A number of decimal digits only, at most `limit`; nullopt for anything
// else (no sign, no blank, no overflow), so that no number read from a file
// can throw or wrap around.
std::optional<int> ParseDecimal(std::string_view digits, int limit);

// Case-insensitive ASCII comparison and upper- and lower-casing, for names
// in formats.
bool EqualsIgnoringCase(std::string_view a, std::string_view b);
std::string UpperAscii(std::string_view text);
std::string LowerAscii(std::string_view text);
std::string_view TrimBlanks(std::string_view text);

}  // namespace qv
