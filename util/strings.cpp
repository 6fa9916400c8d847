/*
 * Bounded operations on caller-owned C strings. View measures the input without copying it, the
 * operation builds its result in separate storage, and Store writes that back with its NUL.
 * Because input is copied before output is written, both may share a buffer. PascalToC and
 * CharToString bypass this path and write directly.
 */
#include "util/strings.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

namespace qv {

namespace {

// The string as this module sees it: never more than 255 characters, so an
// unterminated or overlong input cannot lead a read or a write astray.
std::string_view View(const char* s) {
  // The limit is tested before the byte is read, so at most 255 bytes are touched.
  std::size_t length = 0;
  while (length < kMaxString && s[length] != '\0') ++length;
  return {s, length};
}

// Copies the result into the caller's buffer, cut at 255 characters.  The
// result is always built in a separate string first, so `out` may alias an
// input.
char* Store(char* out, std::string_view result) {
  const std::size_t length = std::min<std::size_t>(result.size(), kMaxString);
  // An empty view may carry a null pointer, which memmove must not receive even for zero bytes.
  if (length > 0) std::memmove(out, result.data(), length);
  out[length] = '\0';
  return out;
}

std::size_t ClampPosition(int position) {
  return position < 0 ? 0 : static_cast<std::size_t>(position);
}

}  // namespace

// A negative start becomes 0 without shortening count: start -2, count 3 on "abcdef" gives "abc".
char* Substring(char* out, const char* s, int start, int count) {
  const std::string_view text = View(s);
  const std::size_t from = ClampPosition(start);
  if (from >= text.size() || count <= 0) return Store(out, {});
  return Store(out, std::string(text.substr(from, static_cast<std::size_t>(count))));
}

char* ConcatList(char* out, std::initializer_list<const char*> parts) {
  std::string joined;
  for (const char* part : parts) {
    if (part == nullptr) break;
    joined += View(part);
    // Once 255 characters are gathered, later parts cannot show in the result and are not read.
    if (joined.size() >= kMaxString) break;
  }
  return Store(out, joined);
}

void DeleteChars(char* s, int start, int count) {
  std::string text(View(s));
  const std::size_t from = ClampPosition(start);
  // Nothing to delete leaves the buffer unwritten; a count past the end removes just the tail.
  if (count <= 0 || from >= text.size()) return;
  text.erase(from, static_cast<std::size_t>(count));
  Store(s, text);
}

void InsertString(const char* sub, char* s, int pos) {
  const std::string_view insert = View(sub);
  if (insert.empty()) return;
  std::string text(View(s));
  // A position past the end appends, where std::string::insert would throw.
  text.insert(std::min(ClampPosition(pos), text.size()), insert);
  Store(s, text);
}

// An empty sub is found at 0, even in an empty s.
int FindString(const char* sub, const char* s) {
  const std::size_t found = View(s).find(View(sub));
  return found == std::string_view::npos ? -1 : static_cast<int>(found);
}

int FindChar(char c, const char* s) {
  const std::size_t found = View(s).find(c);
  return found == std::string_view::npos ? -1 : static_cast<int>(found);
}

char* CharToString(char* out, char c) {
  out[0] = c;
  out[1] = '\0';
  return out;
}

// A string already at 255 characters stays as it was, since Store cuts the added one.
void AppendChar(char* s, char c) {
  std::string text(View(s));
  text += c;
  Store(s, text);
}

void PascalToC(char* s) {
  const std::size_t length = static_cast<unsigned char>(s[0]);
  // Source and destination overlap by all but one byte, so this needs memmove; length was saved
  // because the move overwrites the prefix.
  std::memmove(s, s + 1, length);
  s[length] = '\0';
}

char* CopyCount(char* out, const char* s, int start, int count) {
  return Substring(out, s, start, count);
}

char* FillString(char* out, int count, char c) {
  // Clamping first keeps a negative count from becoming a huge size.
  return Store(out, std::string(std::clamp(count, 0, kMaxString), c));
}

char* RemoveBlanks(char* out, const char* s) {
  std::string text(View(s));
  std::erase(text, ' ');
  return Store(out, text);
}

char* TrimRight(char* out, const char* s) {
  std::string_view text = View(s);
  const std::size_t last = text.find_last_not_of(' ');
  return Store(out, std::string(last == std::string_view::npos ? std::string_view{}
                                                               : text.substr(0, last + 1)));
}

char* TrimLeft(char* out, const char* s) {
  std::string_view text = View(s);
  const std::size_t first = text.find_first_not_of(' ');
  return Store(
      out, std::string(first == std::string_view::npos ? std::string_view{} : text.substr(first)));
}

char* PadString(char* out, const char* s, int width, bool left) {
  std::string text(View(s));
  const int surplus = std::min(width, kMaxString) - static_cast<int>(text.size());
  // Text already as wide as width is returned whole, not cut to it.
  if (surplus <= 0) return Store(out, text);
  const std::string blanks(static_cast<std::size_t>(surplus), ' ');
  return Store(out, left ? text + blanks : blanks + text);
}

char* CenterString(char* out, const char* s, int width) {
  std::string text(View(s));
  const int surplus = std::min(width, kMaxString) - static_cast<int>(text.size());
  if (surplus <= 0) return Store(out, text);
  // "abc" in width 8 has surplus 5: 2 blanks after, 3 before.
  const int after = surplus / 2;
  const int before = surplus - after;
  return Store(out, std::string(static_cast<std::size_t>(before), ' ') + text +
                        std::string(static_cast<std::size_t>(after), ' '));
}

// An empty string counts as blank.
bool IsBlank(const char* s) { return View(s).find_first_not_of(' ') == std::string_view::npos; }

char* ComplementString(char* out, const char* s) {
  std::string text(View(s));
  for (char& c : text) c = static_cast<char>(255 - static_cast<unsigned char>(c));
  return Store(out, text);
}

void InsertBeforeText(char c, char* s) {
  std::string text(View(s));
  const std::size_t first = text.find_first_not_of(' ');
  // With no text to stand before, c goes at the end: two blanks become two blanks and c.
  text.insert(first == std::string::npos ? text.size() : first, 1, c);
  Store(s, text);
}

}  // namespace qv
