/*
 * Turns a picture and a stored value into the text seen on the screen, and supplies the byte sets
 * that classify characters. ExpandPicture writes the repeat counts out, and the measuring and
 * formatting functions rely on its result. ShowField settles the colour, then sends the value down
 * one of three paths: masked, straight from the stored bytes, or through FormatField.
 * BlankEmptyFields and DefaultFieldAttribute are module-wide and read at each call, so a temporary
 * change has to be put back.
 */
#include "entry/pictures.h"

#include <algorithm>
#include <cstring>

#include "util/dates.h"
#include "screen/colour_set.h"
#include "util/numbers.h"
#include "util/sound.h"
#include "util/strings.h"

namespace qv {

bool BlankEmptyFields = true;
uint8_t DefaultFieldAttribute = 0;

// A null pointer gives the empty set. The cast keeps bytes from 128 up from becoming negative
// indexes where char is signed.
CharSet MakeCharSet(const char* members) {
  CharSet set;
  for (const char* p = members; p && *p; ++p) Include(set, static_cast<uint8_t>(*p));
  return set;
}
// Byte 65 ('A') lands in bits[8] as bit 1: 65 / 8 = 8, 65 % 8 = 1.
void Include(CharSet& set, uint8_t c) { set.bits[c / 8] |= static_cast<uint8_t>(1u << (c % 8)); }
void Exclude(CharSet& set, uint8_t c) { set.bits[c / 8] &= static_cast<uint8_t>(~(1u << (c % 8))); }
bool Contains(const CharSet& set, uint8_t c) { return (set.bits[c / 8] >> (c % 8)) & 1; }
CharSet Union(const CharSet& a, const CharSet& b) {
  CharSet out;
  for (int i = 0; i < 32; ++i) out.bits[i] = a.bits[i] | b.bits[i];
  return out;
}
CharSet Intersection(const CharSet& a, const CharSet& b) {
  CharSet out;
  for (int i = 0; i < 32; ++i) out.bits[i] = a.bits[i] & b.bits[i];
  return out;
}

const CharSet& PicturePlaceholders() {
  static const CharSet set = MakeCharSet("XA#ULSZB");
  return set;
}

const CharSet& WordSeparators() {
  static const CharSet set = MakeCharSet(" $()*,-./:[\\]");
  return set;
}

const CharSet& WordCharacters() {
  static const CharSet set = [] {
    CharSet s = MakeCharSet("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    for (int c = 128; c <= 167; ++c) Include(s, static_cast<uint8_t>(c));
    return s;
  }();
  return set;
}

// Built at the first call and then kept, so the country settings must be in place before it.
const CharSet& NumericEntryChars() {
  static const CharSet set = MakeCharSet(CurrentCountrySettings().numericEntryChars.c_str());
  return set;
}

bool IsNumericType(char type) { return type == 'N'; }

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
char DecimalSeparator() { return CurrentCountrySettings().decimalSeparator; }

}  // namespace

std::string ExpandPicture(const char* picture) {
  std::string out;
  for (const char* p = picture ? picture : ""; *p;) {
    if (!IsDigit(*p)) {
      out += *p++;
      continue;
    }
    int count = 0;
    while (IsDigit(*p)) {
      if (count <= 255) count = count * 10 + (*p - '0');  // anything past 255 is bad anyway
      ++p;
    }
    if (!*p) break;  // a count at the very end adds nothing
    if (count < 1 || count > 255) return kBadPicture;
    // The count covers only the next character, literal or not: "2#/" becomes "##/". A digit is
    // read as a count, so it cannot serve as a literal.
    out.append(count, *p++);
  }
  if (out.size() > static_cast<std::size_t>(kMaxString)) out.resize(kMaxString);
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

char* ExpandPicture(char* out, const char* picture) {
  const std::string expanded = ExpandPicture(picture);
  std::memcpy(out, expanded.c_str(), expanded.size() + 1);
  return out;
}

// Needs the expanded form: with a point as separator, "#.4#" as written would count 2, while its
// expansion "#.####" gives 4.
int DecimalPlaces(const char* expanded) {
  const char* point = std::strchr(expanded, DecimalSeparator());
  return point ? static_cast<int>(std::strlen(point + 1)) : 0;
}

// "##/##/####" gives 8; a numeric "###.##" gives 5 + 1 = 6 where the point is the separator.
int FieldLength(const char* picture, char type) {
  const std::string expanded = ExpandPicture(picture);
  int length = 0;
  for (char c : expanded) length += Contains(PicturePlaceholders(), static_cast<uint8_t>(c));
  if (IsNumericType(type) && expanded.find(DecimalSeparator()) != std::string::npos) ++length;
  return length;
}

// The raw picture is enough, since a repeat count hides nothing: "40X" is plain, "2#/2#" is not
// because of its slash.
bool PictureIsPlain(char type, const char* picture) {
  if (IsNumericType(type)) return std::strchr(picture, 'Z') == nullptr;
  for (const char* p = picture; *p; ++p)
    if (!IsDigit(*p) && !Contains(PicturePlaceholders(), static_cast<uint8_t>(*p))) return false;
  return true;
}

char* FormatField(char* out, const char* value, char type, int start, int length,
                  const char* picture) {
  const std::string expanded = ExpandPicture(picture);
  const int width = static_cast<int>(expanded.size());
  std::string text;
  if (IsNumericType(type)) {
    char printed[kStringBuffer];
    const double number = ParseReal(value);
    FormatReal(printed, number, width, DecimalPlaces(expanded.c_str()));
    // The stored text must equal its own reprint byte for byte, so a wrong width or number of
    // decimals is refused even if the number can be read.
    if (std::strcmp(printed, value) != 0) {
      Beep(BeepKind::Warning);
      text = "ERR";
    } else if (expanded.find('Z') != std::string::npos && number == 0) {
      text.assign(width, ' ');
    } else {
      text = value;
    }
  } else if (BlankEmptyFields && IsBlank(value)) {
    // Without this case a blank date under "##/##/####" would still show its two slashes.
    text.assign(width, ' ');
  } else {
    const char* next = value;
    // A value that runs out before the placeholders do ends the text with
    // its last character; one that fills them all keeps the literals after
    // it ("U." shows "Q.").
    const auto isPlaceholder = [](char c) {
      return Contains(PicturePlaceholders(), static_cast<uint8_t>(c));
    };
    for (std::size_t i = 0; i < expanded.size(); ++i) {
      const char c = expanded[i];
      // The test includes position i itself, so next never moves past the terminating zero. "1225"
      // under "##/##/####" gives "12/25" and stops before the second slash, because placeholders
      // still follow it.
      const bool placeholderFollows =
          std::any_of(expanded.begin() + i, expanded.end(), isPlaceholder);
      if (!*next && placeholderFollows) break;
      text += isPlaceholder(c) ? *next++ : c;
    }
  }
  if (length != 0)
    text = text.substr(std::min<std::size_t>(std::max(start, 1) - 1, text.size()), length);
  Substring(out, text.c_str(), 0, kMaxString);
  return out;
}

void ShowField(int x, int y, const char* value, char type, const char* picture, int start,
               int shownLength, uint8_t attribute, Window* window) {
  if (attribute == 0)
    attribute = DefaultFieldAttribute ? DefaultFieldAttribute : FieldAttributes().active;
  // Must come after the test for 0 above: the other way round, 255 would become 0 and then take
  // the default colour.
  if (attribute == 255) attribute = 0;  // characters only: the cells keep their colours
  char formatted[kStringBuffer];
  const char* text = formatted;
  std::size_t length = 0;
  // One B anywhere masks the whole value, with one blank for each stored character.
  if (std::strchr(picture, 'B')) {
    length = std::min<std::size_t>(std::strlen(value), sizeof formatted);
    std::memset(formatted, ' ', length);
  } else if (PictureIsPlain(type, picture)) {
    // Points into value without copying. "ABCDEF" with start 3 and shownLength 2 skips 2, leaves
    // 4, is cut to 2 and shows "CD".
    const std::size_t size = std::strlen(value);
    const std::size_t skip = std::min<std::size_t>(start < 1 ? 0 : start - 1, size);
    text = value + skip;
    length = size - skip;
    if (shownLength != 0) length = std::min<std::size_t>(length, shownLength);
  } else {
    text = FormatField(formatted, value, type, start, shownLength, picture);
    length = std::strlen(text);
  }
  WritePlainText(text, static_cast<int>(length), attribute, x, y, window);
}

}  // namespace qv
