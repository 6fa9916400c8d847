// The content lines that vCard and iCalendar files share: "NAME;PARAM=x:value"
// lines ended by CR LF, folded so that no line is longer than 75 octets (the
// continuation starts with one blank), and text values with backslash
// escapes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qv {

inline constexpr std::size_t kFoldWidth = 75;

// Appends the line, folded, and its CR LF.  A fold never falls inside a
// UTF-8 sequence, so every physical line stays valid UTF-8.
void AppendFoldedLine(std::string& out, std::string_view line);

// A text value with "\" "," ";" and line ends escaped ("\\" "\," "\;" "\n").
std::string EscapeText(std::string_view text);
// The same with only the characters in `which` escaped (line ends always),
// appended to `out`.
inline constexpr std::string_view kTextEscapes = "\\,;";
void AppendEscaped(std::string& out, std::string_view text, std::string_view which);
// Components joined by `separator`, each escaped (N, ADR, CATEGORIES).
std::string JoinEscaped(const std::vector<std::string>& parts, char separator);

// The reverse: "\n" and "\N" become a line end, "\x" becomes x.
std::string UnescapeText(std::string_view value);
// Splits at every `separator` not escaped by a backslash, then unescapes
// each part.
std::vector<std::string> SplitEscaped(std::string_view value, char separator);

}  // namespace qv
