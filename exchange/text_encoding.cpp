/*
 * Converts text between UTF-8, a few named character sets and the CP437 bytes of the records, and
 * holds small ASCII helpers for reading file formats. UTF-8 is taken apart by DecodeUtf8, which
 * moves the position on, and put together by AppendUtf8. CharsetNamed is the single place where a
 * character set's name is recognised, so the two tests and the conversion agree. No function keeps
 * state between calls.
 */
#include "exchange/text_encoding.h"

#include <algorithm>
#include <array>

#include "platform/cp437.h"

namespace qv {

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Windows-1252 in 80h..9Fh; the rest of the page is ISO-8859-1.  The five
// unassigned codes stay as their C1 control points.
constexpr std::array<char32_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

enum class Charset { Unknown, Utf8, Latin1, Windows1252, Cp437 };

Charset CharsetNamed(std::string_view name) {
  const std::string upper = UpperAscii(TrimBlanks(name));
  if (upper == "UTF-8" || upper == "UTF8" || upper == "US-ASCII" || upper == "ASCII")
    return Charset::Utf8;
  if (upper == "ISO-8859-1" || upper == "ISO8859-1" || upper == "LATIN1" || upper == "LATIN-1")
    return Charset::Latin1;
  if (upper == "WINDOWS-1252" || upper == "CP1252") return Charset::Windows1252;
  if (upper == "IBM437" || upper == "CP437") return Charset::Cp437;
  return Charset::Unknown;
}

}  // namespace

std::size_t FindInvalidUtf8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    const auto lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80) {
      ++pos;
      continue;
    }
    const char32_t code = DecodeUtf8(text, pos);
    // DecodeUtf8 gives U+FFFD for malformed bytes; a real U+FFFD is 3 bytes.
    if (code == 0xFFFD && pos - start != 3) return start;
    // Surrogates have no place in UTF-8, so one that decodes to its code is still refused.
    if (code >= 0xD800 && code <= 0xDFFF) return start;
  }
  return kValidUtf8;
}

std::string ReplaceInvalidUtf8(std::string_view text, char replacement) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const std::size_t bad = FindInvalidUtf8(text);
    if (bad == kValidUtf8) {
      out.append(text);
      break;
    }
    out.append(text.substr(0, bad));
    out += replacement;
    text.remove_prefix(bad + 1);
  }
  return out;
}

std::string DecodeQuotedPrintable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '=') {
      out += text[i];
      continue;
    }
    if (i + 1 < text.size() && (text[i + 1] == '\n' || text[i + 1] == '\r')) {
      ++i;  // soft line break
      // CR LF is one line end, so both bytes go with the "=".
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      continue;
    }
    if (i + 1 == text.size()) break;  // a soft break at the very end
    // high is -1 when fewer than two characters follow, which also keeps the read of text[i + 2]
    // in range. "=E9" gives 14 * 16 + 9 = 233.
    const int high = i + 2 < text.size() ? HexValue(text[i + 1]) : -1;
    const int low = high >= 0 ? HexValue(text[i + 2]) : -1;
    if (low < 0) {
      // Only the "=" is consumed, so what follows is read again in its own right: "=4=41" becomes
      // "=4A".
      out += '=';
      continue;
    }
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

bool KnownCharset(std::string_view charset) { return CharsetNamed(charset) != Charset::Unknown; }
bool IsUtf8Charset(std::string_view charset) { return CharsetNamed(charset) == Charset::Utf8; }

bool CharsetToUtf8(std::string_view bytes, std::string_view charset, std::string& out) {
  const Charset set = CharsetNamed(charset);
  if (set == Charset::Unknown) return false;
  if (set == Charset::Utf8) {
    // Copied without a check: malformed sequences pass through, and FindInvalidUtf8 is there to
    // find them.
    out.assign(bytes);
    return true;
  }
  std::string converted;
  converted.reserve(bytes.size());
  for (unsigned char c : bytes) {
    if (set == Charset::Cp437) {
      // Codes below 80h stay as they are, so line ends and tabs survive, where StoredToUtf8 would
      // turn them into glyphs.
      AppendUtf8(converted, c < 0x80 ? c : kCp437ToUnicode[c]);
    } else if (set == Charset::Windows1252 && c >= 0x80 && c < 0xA0) {
      AppendUtf8(converted, kWindows1252High[c - 0x80]);
    } else {
      // A Latin-1 byte is its own code point, as is a Windows-1252 byte outside 80h to 9Fh.
      AppendUtf8(converted, c);
    }
  }
  out = std::move(converted);
  return true;
}

// A byte of 80h or above fails the quick test whether char is signed or not, being either negative
// or above 7Eh, and so reaches the table.
std::string StoredToUtf8(std::string_view cp437) {
  // Most stored text is plain ASCII, which is its own UTF-8.
  if (std::all_of(cp437.begin(), cp437.end(), [](char c) { return c >= 0x20 && c < 0x7F; }))
    return std::string(cp437);
  std::string out;
  out.reserve(cp437.size());
  // Bytes below 20h are never typed into a field; should one be stored, it
  // keeps its glyph rather than becoming a control character in the file.
  for (unsigned char c : cp437) AppendUtf8(out, c < 0x80 && c >= 0x20 ? c : kCp437ToUnicode[c]);
  return out;
}

// Each decoded character becomes exactly one byte. "a", a tab and a euro sign give "a ?" with
// replaced at 1, since the tab's blank is not counted.
StoredText Utf8ToStored(std::string_view utf8) {
  StoredText result;
  result.bytes.reserve(utf8.size());
  for (std::size_t pos = 0; pos < utf8.size();) {
    const char32_t code = DecodeUtf8(utf8, pos);
    if (code < 0x20 || code == 0x7F) {
      result.bytes += ' ';
      continue;
    }
    const int byte = UnicodeToCp437(code);
    // DecodeUtf8 also answers U+FFFD for malformed bytes, so those are counted as replaced as
    // well.
    if (byte < 0 || code == 0xFFFD) {
      result.bytes += '?';
      ++result.replaced;
      continue;
    }
    result.bytes += static_cast<char>(byte);
  }
  return result;
}

std::optional<int> ParseDecimal(std::string_view digits, int limit) {
  // An empty field is no number rather than 0.
  if (digits.empty()) return std::nullopt;
  int value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    const int digit = c - '0';
    if (value > (limit - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// Only a to z are folded; other bytes, those of accented letters included, must match exactly,
// whatever the locale.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}

std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

// Returns a view into the caller's text, which must outlive it; text of blanks alone gives an
// empty view.
std::string_view TrimBlanks(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace qv
