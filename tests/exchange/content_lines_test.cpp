/*
 * Checks the text layer with pairs of opposite operations: folding against unfolding, escaping
 * against splitting, and stored CP437 text against UTF-8. The one-way decoders, for
 * quoted-printable and named charsets, are held to fixed results. Lengths and offsets count bytes,
 * not characters, hence the mix of one-, two- and three-byte characters in the inputs.
 */
#include "exchange/content_lines.h"

#include <gtest/gtest.h>

#include "exchange/text_encoding.h"

namespace qv {
namespace {

// Splits folded output back into its physical lines (without CR LF).
std::vector<std::string> PhysicalLines(const std::string& out) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < out.size()) {
    // The text must end in CR LF, which the folding test asserts before it calls this. Otherwise
    // find would give npos, and adding 2 would wrap round to 1.
    const std::size_t end = out.find("\r\n", start);
    lines.push_back(out.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

TEST(FoldedLines, NoLineIsLongerThan75OctetsNoFoldSplitsACharacterAndUnfoldingGivesTheLine) {
  // In the Japanese case FN: and 40 letters take 43 octets. The 32 left hold ten three-byte
  // characters and two spare octets, so the first fold must come by octet 73.
  const std::string cases[] = {
      "NOTE:" + std::string(300, 'a'),
      // Two-byte characters from the 71st octet on: a fold at 75 would
      // fall between the bytes of one of them.
      "NOTE:" + std::string(66, 'x') + "ééééééééééééééééééééééééééééééééééééééé",
      "FN:" + std::string(40, 'y') + "日本語のテキストがここに続きます日本語のテキスト",
      "SHORT:value", "EXACT:" + std::string(69, 'z'),  // 75 octets: no fold
  };
  for (const std::string& line : cases) {
    std::string out;
    AppendFoldedLine(out, line);
    ASSERT_EQ(out.substr(out.size() - 2), "\r\n");
    std::string unfolded;
    const std::vector<std::string> lines = PhysicalLines(out);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_LE(lines[i].size(), kFoldWidth) << line;
      EXPECT_EQ(FindInvalidUtf8(lines[i]), kValidUtf8) << "a fold split a character in " << line;
      if (i > 0) {
        ASSERT_EQ(lines[i][0], ' ');
        // Drops just the one space that the fold put in; a further space would belong to the
        // value.
        unfolded += lines[i].substr(1);
      } else {
        unfolded = lines[i];
      }
    }
    EXPECT_EQ(unfolded, line);
  }
  // The loop only bounds the length from above; this shows that a line of exactly the limit is not
  // folded needlessly.
  std::string exact;
  AppendFoldedLine(exact, cases[4]);
  EXPECT_EQ(PhysicalLines(exact).size(), 1u);
}

TEST(TextValues, EscapingAndSplittingAreInverses) {
  // The empty last part leaves a trailing separator, which must split back into an empty part.
  const std::vector<std::string> parts = {"Smith, Jr.", "a;b", "back\\slash", "two\nlines", ""};
  const std::string joined = JoinEscaped(parts, ';');
  EXPECT_EQ(joined, "Smith\\, Jr.;a\\;b;back\\\\slash;two\\nlines;");
  EXPECT_EQ(SplitEscaped(joined, ';'), parts);
  EXPECT_EQ(UnescapeText("a\\Nb\\,c"), "a\nb,c");
  // A backslash at the very end keeps the last part.
  EXPECT_EQ(SplitEscaped("a;b\\", ';'), (std::vector<std::string>{"a", "b\\"}));
}

TEST(TextEncoding, InvalidUtf8IsFoundWhereItStarts) {
  struct Case {
    std::string text;
    std::size_t invalidAt;
  };
  // The offset is that of the character's first byte: in "caf\xE9!" the byte at 3 announces a
  // longer character that "!" does not continue.
  const Case cases[] = {
      {"plain", kValidUtf8},
      {"caf\xC3\xA9", kValidUtf8},
      {"caf\xE9!", 3},
      {"\xC3", 0},
      {"ab\xC0\xAF", 2},               // over-long "/"
      {"\xED\xA0\x80", 0},             // a surrogate
      {"ok\xEF\xBF\xBD", kValidUtf8},  // a real U+FFFD
  };
  for (const Case& c : cases) EXPECT_EQ(FindInvalidUtf8(c.text), c.invalidAt) << c.text;
}

TEST(TextEncoding, QuotedPrintableAndCharsetsBecomeUtf8) {
  // Soft breaks vanish with CR LF and with a bare LF. The byte FC stays as it is, since the
  // charset is converted in a separate step.
  EXPECT_EQ(DecodeQuotedPrintable("J=FCrgen=\r\n M=3D=\nX"), "J\xFCrgen M=X");
  EXPECT_EQ(DecodeQuotedPrintable("50=% off="), "50=% off");
  std::string out;
  // Byte 80 tells the two charsets apart: a control character in ISO 8859-1, the euro sign in
  // Windows-1252.
  ASSERT_TRUE(CharsetToUtf8("J\xFCrgen \x80", "iso-8859-1", out));
  EXPECT_EQ(out, "J\xC3\xBCrgen \xC2\x80");
  ASSERT_TRUE(CharsetToUtf8("\x80 \x93q\x94", "Windows-1252", out));
  EXPECT_EQ(out, "€ “q”");
  ASSERT_TRUE(CharsetToUtf8("\x81\xE1", "CP437", out));
  EXPECT_EQ(out, "üß");
  EXPECT_FALSE(CharsetToUtf8("x", "KOI8-R", out));
}

TEST(TextEncoding, StoredTextRoundTripsAndReportsWhatCp437Lacks) {
  const std::string stored = "M\x81ller \x9B \xE1 \xFB";  // Müller ¢ ß √
  EXPECT_EQ(StoredToUtf8(stored), "Müller ¢ ß √");
  EXPECT_EQ(Utf8ToStored("Müller ¢ ß √").bytes, stored);
  // Two letters, Ł and ź, become "?" and are counted; ó exists as A2. The tab turns into a space
  // without being counted.
  const StoredText lacking = Utf8ToStored("Łódź\tok");
  EXPECT_EQ(lacking.bytes,
            "?\xA2"
            "d? ok");
  EXPECT_EQ(lacking.replaced, 2);
}

}  // namespace
}  // namespace qv
