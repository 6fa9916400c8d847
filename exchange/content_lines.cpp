/*
 * Builds and takes apart the text of content lines. Writing goes through AppendEscaped, which
 * EscapeText and JoinEscaped share, and a line is folded last, because the fold width counts the
 * escaped octets. Reading splits first and unescapes each part afterwards; nothing here unfolds,
 * so values must arrive unfolded.
 */
#include "exchange/content_lines.h"

#include <optional>

namespace qv {

namespace {

bool ContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

void AppendFoldedLine(std::string& out, std::string_view line) {
  // The first physical line holds 75 octets, each continuation 74 after its
  // blank.
  std::size_t room = kFoldWidth;
  while (line.size() > room) {
    // line[cut] would be the first octet of the next physical line, so the cut moves back until
    // that octet starts a character. A two-byte character at offsets 74 and 75 makes the cut 74
    // and goes whole onto the continuation.
    std::size_t cut = room;
    while (cut > 0 && ContinuationByte(line[cut])) --cut;
    if (cut == 0) cut = room;  // not UTF-8 at all: cut where the width ends
    out.append(line.substr(0, cut));
    out += "\r\n ";
    line.remove_prefix(cut);
    room = kFoldWidth - 1;
  }
  out.append(line);
  out += "\r\n";
}

std::string EscapeText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendEscaped(out, text, kTextEscapes);
  return out;
}

namespace {

// The characters escaped: those of `which`, and line ends.
struct EscapeTable {
  explicit EscapeTable(std::string_view which) {
    for (const char c : which) escaped[static_cast<unsigned char>(c)] = true;
    escaped[static_cast<unsigned char>('\r')] = escaped[static_cast<unsigned char>('\n')] = true;
  }
  bool escaped[256] = {};
};

}  // namespace

void AppendEscaped(std::string& out, std::string_view text, std::string_view which) {
  // Text values, most of what is escaped, share one table.
  static const EscapeTable textTable(kTextEscapes);
  // Filled only for another set of characters; it must outlive `escaped`, which points into it.
  std::optional<EscapeTable> own;
  const EscapeTable& table = which == kTextEscapes ? textTable : own.emplace(which);
  const bool* escaped = table.escaped;
  // Runs of characters that need nothing go in whole.
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (!escaped[static_cast<unsigned char>(c)]) continue;
    out.append(text.substr(run, i - run));
    if (c == '\r' || c == '\n') {
      // CR LF counts as one line end and gives a single \n, as a lone CR or LF does.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += "\\n";
    } else {
      out += '\\';
      out += c;
    }
    run = i + 1;
  }
  out.append(text.substr(run));
}

std::string JoinEscaped(const std::vector<std::string>& parts, char separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += separator;
    AppendEscaped(out, parts[i], kTextEscapes);
  }
  return out;
}

std::string UnescapeText(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    // A backslash at the very end has nothing to escape and stays as it is.
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    const char next = value[++i];
    out += next == 'n' || next == 'N' ? '\n' : next;
  }
  return out;
}

std::vector<std::string> SplitEscaped(std::string_view value, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i < value.size(); ++i) {
    // Passes over the escaped character, so a\,b,c splits at the second comma only; UnescapeText
    // then makes the first part a,b.
    if (value[i] == '\\') {
      ++i;
      continue;
    }
    if (value[i] == separator) {
      parts.push_back(UnescapeText(value.substr(start, i - start)));
      start = i + 1;
    }
  }
  // What follows the last separator is a part too, so an empty value gives one empty part.
  parts.push_back(UnescapeText(value.substr(start)));
  return parts;
}

}  // namespace qv
