/*
 * Converts UTF-8 text to CP437 by the nearest form of each character, and gives CP437 bytes a
 * folded form for searching. Both directions draw on LettersFor, which tries the Latin, Cyrillic
 * and Greek tables and then the punctuation. In its answers an empty string and null differ: empty
 * means the character is dropped, null that it has no form. The fold table is built once from the
 * CP437 code table and then only read.
 */
#include "records/text_forms.h"

#include <array>

#include "platform/cp437.h"

namespace qv {

namespace {

// The plain letters of U+00C0 .. U+017F, "" where there are none; one entry
// per code point.
constexpr std::array<const char*, 0x180 - 0xC0> kLatinLetters = {
    // U+00C0
    "A",
    "A",
    "A",
    "A",
    "A",
    "A",
    "AE",
    "C",
    "E",
    "E",
    "E",
    "E",
    "I",
    "I",
    "I",
    "I",
    // U+00D0
    "D",
    "N",
    "O",
    "O",
    "O",
    "O",
    "O",
    "x",
    "O",
    "U",
    "U",
    "U",
    "U",
    "Y",
    "TH",
    "ss",
    // U+00E0
    "a",
    "a",
    "a",
    "a",
    "a",
    "a",
    "ae",
    "c",
    "e",
    "e",
    "e",
    "e",
    "i",
    "i",
    "i",
    "i",
    // U+00F0
    "d",
    "n",
    "o",
    "o",
    "o",
    "o",
    "o",
    "",
    "o",
    "u",
    "u",
    "u",
    "u",
    "y",
    "th",
    "y",
    // U+0100
    "A",
    "a",
    "A",
    "a",
    "A",
    "a",
    "C",
    "c",
    "C",
    "c",
    "C",
    "c",
    "C",
    "c",
    "D",
    "d",
    // U+0110
    "D",
    "d",
    "E",
    "e",
    "E",
    "e",
    "E",
    "e",
    "E",
    "e",
    "E",
    "e",
    "G",
    "g",
    "G",
    "g",
    // U+0120
    "G",
    "g",
    "G",
    "g",
    "H",
    "h",
    "H",
    "h",
    "I",
    "i",
    "I",
    "i",
    "I",
    "i",
    "I",
    "i",
    // U+0130
    "I",
    "i",
    "IJ",
    "ij",
    "J",
    "j",
    "K",
    "k",
    "k",
    "L",
    "l",
    "L",
    "l",
    "L",
    "l",
    "L",
    // U+0140
    "l",
    "L",
    "l",
    "N",
    "n",
    "N",
    "n",
    "N",
    "n",
    "n",
    "N",
    "n",
    "O",
    "o",
    "O",
    "o",
    // U+0150
    "O",
    "o",
    "OE",
    "oe",
    "R",
    "r",
    "R",
    "r",
    "R",
    "r",
    "S",
    "s",
    "S",
    "s",
    "S",
    "s",
    // U+0160
    "S",
    "s",
    "T",
    "t",
    "T",
    "t",
    "T",
    "t",
    "U",
    "u",
    "U",
    "u",
    "U",
    "u",
    "U",
    "u",
    // U+0170
    "U",
    "u",
    "U",
    "u",
    "W",
    "w",
    "Y",
    "y",
    "Y",
    "Z",
    "z",
    "Z",
    "z",
    "Z",
    "z",
    "s",
};

// Cyrillic U+0410 .. U+044F (А .. я), as Latin letters; the hard and soft
// signs are left out.
constexpr std::array<const char*, 64> kCyrillicLetters = {
    "A", "B", "V", "G", "D", "E",  "Zh", "Z",  "I",  "Y",    "K", "L", "M", "N", "O",  "P",
    "R", "S", "T", "U", "F", "Kh", "Ts", "Ch", "Sh", "Shch", "",  "Y", "",  "E", "Yu", "Ya",
    "a", "b", "v", "g", "d", "e",  "zh", "z",  "i",  "y",    "k", "l", "m", "n", "o",  "p",
    "r", "s", "t", "u", "f", "kh", "ts", "ch", "sh", "shch", "",  "y", "",  "e", "yu", "ya",
};

// Greek U+0391 .. U+03C9 (Α .. ω), as Latin letters; "" at the gaps.
constexpr std::array<const char*, 0x3CA - 0x391> kGreekLetters = {
    "A", "V", "G", "D", "E", "Z", "I", "Th", "I",  "K",  "L",  "M", "N", "X", "O",
    "P", "R", "",  "S", "T", "Y", "F", "Ch", "Ps", "O",  "I",  "Y", "a", "e", "i",
    "i", "y", "a", "v", "g", "d", "e", "z",  "i",  "th", "i",  "k", "l", "m", "n",
    "x", "o", "p", "r", "s", "s", "t", "y",  "f",  "ch", "ps", "o",
};

// Shippable ASCII forms of the punctuation other programs write.
const char* PunctuationForm(char32_t code) {
  switch (code) {
    case 0x2010:
    case 0x2011:
    case 0x2012:
    case 0x2013:
    case 0x2014:
    case 0x2015:
    case 0x2212:
    case 0x00AD: return "-";
    case 0x2018:
    case 0x2019:
    case 0x201A:
    case 0x201B:
    case 0x2032:
    case 0x00B4:
    case 0x02BC: return "'";
    case 0x201C:
    case 0x201D:
    case 0x201E:
    case 0x2033: return "\"";
    case 0x2026: return "...";
    case 0x2002:
    case 0x2003:
    case 0x2009:
    case 0x200A:
    case 0x202F: return " ";
    case 0x20AC: return "EUR";
    case 0x00A9: return "(C)";
    case 0x00AE: return "(R)";
    case 0x2122: return "TM";
    default: return nullptr;
  }
}

// Greek letters with an accent: the plain one.
char32_t WithoutGreekAccent(char32_t code) {
  // The accented capitals stand below U+0391 and three of the small letters above U+03C9, outside
  // kGreekLetters; without this step they would find no letter there.
  switch (code) {
    case 0x0386: return 0x0391;
    case 0x0388: return 0x0395;
    case 0x0389: return 0x0397;
    case 0x038A: return 0x0399;
    case 0x038C: return 0x039F;
    case 0x038E: return 0x03A5;
    case 0x038F: return 0x03A9;
    case 0x03AC: return 0x03B1;
    case 0x03AD: return 0x03B5;
    case 0x03AE: return 0x03B7;
    case 0x03AF: return 0x03B9;
    case 0x03CC: return 0x03BF;
    case 0x03CD: return 0x03C5;
    case 0x03CE: return 0x03C9;
    default: return code;
  }
}

bool IsGreek(char32_t code) { return code >= 0x0370 && code <= 0x03FF; }

// The Latin letters standing for a character CP437 lacks (possibly none at
// all), null when there are none to stand for it.
const char* LettersFor(char32_t code) {
  // The bounds match the table's size, 0x180 - 0xC0 entries, so the index cannot run past its end.
  if (code >= 0xC0 && code < 0x180) return kLatinLetters[code - 0xC0];
  if (code == 0x0218 || code == 0x0219) return code == 0x0218 ? "S" : "s";
  if (code == 0x021A || code == 0x021B) return code == 0x021A ? "T" : "t";
  // The letter Ё and its small form stand outside the run U+0410 to U+044F that the Cyrillic table
  // covers.
  if (code == 0x0401) return "Yo";
  if (code == 0x0451) return "yo";
  if (code >= 0x0410 && code <= 0x044F) return kCyrillicLetters[code - 0x0410];
  code = WithoutGreekAccent(code);
  if (code >= 0x0391 && code <= 0x03C9) {
    const char* letters = kGreekLetters[code - 0x0391];
    // An empty entry here is a gap in the alphabet, such as U+03A2, and becomes null, so
    // NearestCp437 writes "?". The empty Cyrillic entries are passed on as they are and write
    // nothing.
    return *letters ? letters : nullptr;
  }
  return PunctuationForm(code);
}

// The folded form of every CP437 byte, made once.
struct FoldTable {
  std::array<std::string, 256> forms;
  FoldTable() {
    for (int byte = 0; byte < 256; ++byte) {
      std::string& form = forms[static_cast<std::size_t>(byte)];
      const char32_t code = kCp437ToUnicode[static_cast<std::size_t>(byte)];
      // Only accented Latin letters are folded. CP437's Greek signs, line-drawing characters and
      // other symbols have codes outside this range and keep their own byte.
      const char* letters =
          byte >= 0x80 && code >= 0xC0 && code < 0x180 ? LettersFor(code) : nullptr;
      if (byte < 0x80) {
        // Assigned with a count, so byte 0 too gives a form of one character and not an empty one.
        form.assign(1, static_cast<char>(byte >= 'a' && byte <= 'z' ? byte - 32 : byte));
      } else if (letters != nullptr && *letters != '\0') {
        for (const char* c = letters; *c; ++c)
          form += static_cast<char>(*c >= 'a' && *c <= 'z' ? *c - 32 : *c);
      } else {
        form.assign(1, static_cast<char>(byte));
      }
    }
  }
};

}  // namespace

// Takes each character through the same steps: control characters, then CP437's own byte, then
// substitute letters, then "?". "Łódź" becomes "Lódz": CP437 has ó, while Ł and ź are replaced.
// The result can be longer than the input has characters, as "Щ" alone gives "Shch".
std::string NearestCp437(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  char32_t before = 0;
  for (std::size_t pos = 0; pos < utf8.size();) {
    // Decoding moves pos past the character, which is why the loop has no step of its own.
    const char32_t code = DecodeUtf8(utf8, pos);
    // Greek "ου" is written "ou".
    const bool greekOu =
        (code == 0x03C5 || code == 0x03CD) && (before == 0x03BF || before == 0x039F);
    // Set before any of the branches below can leave the round, so the next character is compared
    // with its true neighbour. In "του" the omicron gives "o" and the upsilon after it "u", where
    // the table alone would give "y".
    before = code;
    if (greekOu) {
      out += 'u';
      continue;
    }
    if (code < 0x20 || code == 0x7F) {
      out += ' ';
      continue;
    }
    // CP437's few Greek letters are there as mathematical signs: a Greek
    // name is written in Latin letters throughout.
    const int byte = code == 0xFFFD || IsGreek(code) ? -1 : UnicodeToCp437(code);
    if (byte >= 0) {
      out += static_cast<char>(byte);
    } else if (const char* letters = LettersFor(code)) {
      // For a hard or soft sign this adds an empty string, so the character vanishes without a
      // "?".
      out += letters;
    } else {
      out += '?';
    }
  }
  return out;
}

// Decided by a round trip, so anything replaced on the way gives false: a tab, which comes back as
// a blank, and also a Greek letter that CP437 has as a sign.
bool FitsCp437(std::string_view utf8) { return Cp437ToUtf8(NearestCp437(utf8)) == utf8; }

std::string_view FoldedCharacter(uint8_t cp437) {
  // Built at the first call and kept until the program ends, so the views returned stay valid; a
  // uint8_t cannot index past the 256 forms.
  static const FoldTable table;
  return table.forms[cp437];
}

}  // namespace qv
