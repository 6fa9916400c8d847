/*
 * Checks that the bytes of a vCard file become cards with decoded properties, and that trouble is
 * kept at the right level. A property that cannot be read is noted in its card, a broken card is
 * skipped and listed with its line, and a file that is not acceptable is refused as a whole with a
 * line and a message. Most tests read a fixture through ReadVcardFile, which gathers everything in
 * a VcardFile. The last one compares that with ReadVcards, which takes its input in pieces and
 * hands the results to callbacks.
 */
#include "exchange/vcard_reader.h"

#include <gtest/gtest.h>

#include "exchange/text_source.h"
#include "fixture_files.h"
#include "piece_bytes.h"
#include "tests/records/test_files.h"

namespace qv {
namespace {

using testing::ReadFixture;

// A refusal is recorded as a failure but the file is still returned, perhaps without cards, so
// callers check the number of cards before they index. "UTF-8" is the charset for text that names
// none.
VcardFile ReadOrFail(const std::string& fixture) {
  VcardFile file;
  VcardProblem refusal;
  EXPECT_TRUE(ReadVcardFile(ReadFixture(fixture), "UTF-8", file, refusal))
      << fixture << ": " << refusal.message;
  return file;
}

// nth counts from 0 among the properties of that name: it is lowered only when the name matches,
// since && stops before it otherwise. For nth 2 the third match is returned. The pointer leads
// into the card and is good only while the card lives; nullptr means there are too few.
const VcardProperty* Find(const VcardCard& card, const std::string& name, int nth = 0) {
  for (const VcardProperty& property : card.properties)
    if (property.name == name && nth-- == 0) return &property;
  return nullptr;
}

TEST(VcardReader, Version21QuotedPrintableSoftBreaksCharsetsBareParametersAndGroups) {
  const VcardFile file = ReadOrFail("quoted_printable_21.vcf");
  ASSERT_EQ(file.cards.size(), 1u);
  const VcardCard& card = file.cards[0];
  EXPECT_EQ(card.version, "2.1");
  // The value is decoded but not split: the semicolons between the parts of a name are still in
  // it.
  EXPECT_EQ(Find(card, "N")->value, "Müller;Jürgen;;;");
  EXPECT_EQ(Find(card, "FN")->value, "Jürgen Müller");
  EXPECT_EQ(Find(card, "ORG")->value, "Brückenbau");
  // Soft line breaks vanish and join the text, while the encoded line break stays in the value as
  // CRLF.
  EXPECT_EQ(Find(card, "NOTE")->value,
            "Erste Zeile mit einem langen Text, der weich umbrochen wird\r\nZweite Zeile äöü");
  EXPECT_EQ(Find(card, "ADR")->value, ";;Hauptstraße 5;Berlin;;10115;Germany");
  EXPECT_TRUE(Find(card, "TEL", 0)->HasType("work"));
  EXPECT_TRUE(Find(card, "TEL", 1)->HasType("CELL"));
  const VcardProperty* fax = Find(card, "TEL", 2);
  // The group is taken off the name; left on, Find would not have counted this one as a TEL.
  EXPECT_EQ(fax->group, "item1");
  EXPECT_TRUE(fax->HasType("fax"));
  EXPECT_EQ(Find(card, "ADR")->line, 11);
}

TEST(VcardReader, Base64PhotosAreKeptWholeAndThePropertiesAfterThemRead) {
  const VcardFile file = ReadOrFail("photos.vcf");
  ASSERT_EQ(file.cards.size(), 2u);
  for (const VcardCard& card : file.cards) {
    const VcardProperty* photo = Find(card, "PHOTO");
    ASSERT_NE(photo, nullptr);
    // The photo stays as its Base64 text and is not turned into bytes.
    EXPECT_EQ(photo->value.substr(0, 12), "/9j/4AAQSkZJ");
    EXPECT_EQ(photo->value.find(' '), std::string::npos);
    EXPECT_EQ(photo->value.back(), '=') << "every line of it, the unfolded 2.1 ones too";
    ASSERT_NE(Find(card, "TEL"), nullptr);
  }
  // Three lines of 72 characters joined with nothing between them, 216 in all.
  EXPECT_EQ(Find(file.cards[0], "PHOTO")->value.size(), 72u * 3);
  EXPECT_EQ(Find(file.cards[0], "TEL")->value, "555-0101");
  EXPECT_EQ(Find(file.cards[1], "TEL")->value, "555-0202");
  EXPECT_TRUE(file.skippedCards.empty());
}

// "ë" takes two bytes in UTF-8, and a fold may fall between them. The lines therefore have to be
// joined as bytes before the text is checked or converted, or both halves would count as invalid.
TEST(VcardReader, AFoldInsideAUtf8CharacterJoinsItsBytesAgain) {
  const VcardFile file = ReadOrFail("fold_in_utf8.vcf");
  ASSERT_EQ(file.cards.size(), 1u);
  EXPECT_EQ(Find(file.cards[0], "FN")->value, "Zoë Ångström");
  EXPECT_EQ(Find(file.cards[0], "ORG")->value, "Café Nord");
}

// The CRLF file is the measure for the other two. A byte order mark left in place would become
// part of the first line, which would then no longer read as BEGIN:VCARD.
TEST(VcardReader, CrLfLfAndAByteOrderMarkReadTheSame) {
  const VcardFile crlf = ReadOrFail("line_ends_crlf.vcf");
  for (const char* other : {"line_ends_lf.vcf", "byte_order_mark.vcf"}) {
    const VcardFile file = ReadOrFail(other);
    ASSERT_EQ(file.cards.size(), 1u) << other;
    ASSERT_EQ(file.cards[0].properties.size(), crlf.cards[0].properties.size()) << other;
    for (std::size_t i = 0; i < crlf.cards[0].properties.size(); ++i) {
      EXPECT_EQ(file.cards[0].properties[i].name, crlf.cards[0].properties[i].name) << other;
      EXPECT_EQ(file.cards[0].properties[i].value, crlf.cards[0].properties[i].value) << other;
    }
  }
  // Shows that the file used as the measure was really read, as two empty cards would be equal
  // too.
  EXPECT_EQ(Find(crlf.cards[0], "VERSION")->value, "3.0");
}

// ReadOrFail expects success here: a card that cannot be read does not make the file refused.
TEST(VcardReader, UnreadableCardsAreSkippedByTheirLineAndTheOthersRead) {
  const VcardFile truncated = ReadOrFail("truncated_last_card.vcf");
  ASSERT_EQ(truncated.cards.size(), 1u);
  EXPECT_EQ(Find(truncated.cards[0], "FN")->value, "Carla Complete");
  ASSERT_EQ(truncated.skippedCards.size(), 1u);
  EXPECT_EQ(truncated.skippedCards[0].line, 6);
  EXPECT_NE(truncated.skippedCards[0].message.find("cut short"), std::string::npos);

  const VcardFile broken = ReadOrFail("broken_card.vcf");
  ASSERT_EQ(broken.cards.size(), 2u);
  // This card stands after the broken one, so reading has picked up again at the next BEGIN.
  EXPECT_EQ(Find(broken.cards[1], "FN")->value, "Second Good");
  ASSERT_EQ(broken.skippedCards.size(), 1u);
  EXPECT_EQ(broken.skippedCards[0].line, 6);
  EXPECT_NE(broken.skippedCards[0].message.find("line 9"), std::string::npos)
      << broken.skippedCards[0].message;
}

TEST(VcardReader, FilesThatAreNotCardsAreRefusedNamingTheLine) {
  struct Case {
    std::string text;
    int line;
    const char* words;
  };
  // With "NOTE:" in front, the second line is five characters over the limit.
  const std::string longLine =
      "BEGIN:VCARD\nNOTE:" + std::string(kMaxVcardLineLength, 'x') + "\nEND:VCARD\n";
  const Case cases[] = {
      {ReadFixture("not_a_vcard.txt"), 1, "not a vCard"},
      {ReadFixture("nul_byte.vcf"), 3, "NUL"},
      {ReadFixture("invalid_utf8.vcf"), 7, "UTF-8"},
      {longLine, 2, "longer than"},
      {std::string("\xFF\xFE"
                   "B\0E\0",
                   6),
       1, "UTF-16"},
      {"", 1, "not a vCard"},
  };
  for (const Case& c : cases) {
    VcardFile file;
    VcardProblem refusal;
    EXPECT_FALSE(ReadVcardFile(c.text, "UTF-8", file, refusal)) << c.words;
    EXPECT_EQ(refusal.line, c.line) << c.words;
    EXPECT_NE(refusal.message.find(c.words), std::string::npos) << refusal.message;
  }
}

TEST(VcardReader, ADefaultCharsetReadsEightBitCardsAndAnUnknownOneSkipsOnlyItsProperty) {
  VcardFile file;
  VcardProblem refusal;
  // The same fixture is refused above with UTF-8 as the default, so the charset passed in makes
  // the difference.
  ASSERT_TRUE(ReadVcardFile(ReadFixture("invalid_utf8.vcf"), "ISO-8859-1", file, refusal));
  EXPECT_EQ(Find(file.cards[1], "FN")->value, "Bad é Latin-1");
  // The same VcardFile is used again, and cards[0] below is the new card: a read does not add to
  // what an earlier one left.
  ASSERT_TRUE(ReadVcardFile("BEGIN:VCARD\nFN;CHARSET=KOI8-R:x\nN:A;B\nEND:VCARD\n", "UTF-8", file,
                            refusal));
  EXPECT_EQ(Find(file.cards[0], "FN"), nullptr);
  ASSERT_NE(Find(file.cards[0], "N"), nullptr);
  ASSERT_EQ(file.cards[0].problems.size(), 1u);
  EXPECT_EQ(file.cards[0].problems[0].line, 2);
  EXPECT_NE(file.cards[0].problems[0].message.find("KOI8-R"), std::string::npos);
}

// Read in pieces of any size, a file gives the cards, skips, notes and
// refusals it gives when read whole; a line longer than a read block too.
TEST(VcardReader, ReadingInPiecesGivesWhatReadingWholeGives) {
  std::vector<std::string> texts;
  for (const std::string& name : testing::FixturesEndingIn(".vcf"))
    texts.push_back(ReadFixture(name));
  // Combines a line of 200000 characters, a fold after it and an end of file without a line end.
  // It must stay the last text, as the check at the end takes texts.back().
  texts.push_back("BEGIN:VCARD\r\nNOTE:" + std::string(200000, 'n') + "\r\n x\r\nEND:VCARD");
  // Puts the whole outcome in one string, so a single comparison covers it and a failure shows the
  // difference. Cards are included after a refusal too, so both ways must have delivered the same
  // ones up to that point.
  const auto describe = [](bool read, const VcardFile& file, const VcardProblem& refusal) {
    std::string all = read ? "read\n" : "refused " + std::to_string(refusal.line) + refusal.message;
    for (const VcardCard& card : file.cards)
      for (const VcardProperty& property : card.properties)
        all += std::to_string(property.line) + property.name + ":" + property.value + "\n";
    for (const VcardProblem& problem : file.skippedCards) all += "skip " + problem.message + "\n";
    for (const VcardProblem& problem : file.notes) all += "note " + problem.message + "\n";
    return all;
  };
  for (const std::string& text : texts) {
    VcardFile whole;
    VcardProblem wholeRefusal;
    const bool read = ReadVcardFile(text, "UTF-8", whole, wholeRefusal);
    VcardFile pieces;
    VcardProblem piecesRefusal;
    testing::PieceBytes trickle(text);
    // The callbacks sort the results into the same lists that ReadVcardFile fills. The order
    // within each list is compared, but not how cards, skips and notes were mixed.
    const VcardReceiver receiver{
        [&](VcardCard&& card) { pieces.cards.push_back(std::move(card)); },
        [&](const VcardProblem& problem) { pieces.skippedCards.push_back(problem); },
        [&](const VcardProblem& problem) { pieces.notes.push_back(problem); },
    };
    const bool readInPieces = ReadVcards(trickle, "UTF-8", receiver, piecesRefusal);
    EXPECT_EQ(describe(readInPieces, pieces, piecesRefusal), describe(read, whole, wholeRefusal))
        << text.substr(0, 80);
  }
  VcardFile file;
  VcardProblem refusal;
  ASSERT_TRUE(ReadVcardFile(texts.back(), "UTF-8", file, refusal));
  // Equality of the two ways would also hold if both were wrong, so the value itself is checked
  // once: the line break and the blank of the fold are gone and the "x" follows directly. BEGIN is
  // not kept as a property, which makes NOTE the first.
  EXPECT_EQ(file.cards[0].properties[0].value, std::string(200000, 'n') + "x");
}

}  // namespace
}  // namespace qv
