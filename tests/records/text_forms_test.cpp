// Text between the fields' code page and other programs' UTF-8: the nearest
// form a field shows, and the folded form the search compares.
#include "records/text_forms.h"

#include <gtest/gtest.h>

#include "platform/cp437.h"
#include "records/keys.h"

namespace qv {
namespace {

TEST(TextForms, AFieldShowsTheNearestFormOfAnyName) {
  struct Case {
    const char* utf8;
    const char* shown;  // as UTF-8, for reading
  };
  const Case cases[] = {
      {"Søren Kierkegaard-Ødegård", "Soren Kierkegaard-Odegård"},  // CP437 has å
      {"Müller Façade", "Müller Façade"},                          // CP437 has these
      {"Łukasz Żółć", "Lukasz Zólc"},
      {"Straße", "Straße"},
      {"Иван Щукин", "Ivan Shchukin"},
      {"Объёмь", "Obyom"},  // the hard and soft signs leave nothing
      {"Γιάννης Παπαδόπουλος", "Giannis Papadopoulos"},
      {"Ω", "O"},  // a Greek letter is written in Latin ones
      {"李小龍", "???"},
      {"A – B “c” …", "A - B \"c\" ..."},
      {"tab\there", "tab here"},
      {"\xff bad", "? bad"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(Cp437ToUtf8(NearestCp437(c.utf8)), c.shown);
    EXPECT_EQ(FitsCp437(c.utf8), std::string(c.utf8) == c.shown);
  }
}

TEST(TextForms, FoldedTextIgnoresCaseAndAccents) {
  const auto folded = [](const char* utf8) { return FoldedText(NearestCp437(utf8)); };
  EXPECT_EQ(folded("Gönzalez"), "GONZALEZ");
  EXPECT_EQ(folded("gonzález"), "GONZALEZ");
  EXPECT_EQ(folded("Ærøskøbing Straße"), "AEROSKOBING STRASSE");
  EXPECT_EQ(folded("12-b (x)"), "12-B (X)");
  // Every CP437 byte folds to itself or to upper-case letters.
  for (int byte = 0; byte < 256; ++byte) {
    const std::string_view form = FoldedCharacter(static_cast<uint8_t>(byte));
    ASSERT_FALSE(form.empty()) << byte;
    if (form.size() == 1 && form[0] == static_cast<char>(byte)) continue;
    for (char c : form) EXPECT_TRUE(c >= 'A' && c <= 'Z') << byte;
  }
  EXPECT_EQ(DigitsOf("+1 (555) 123-4 ext. 9"), "155512349");
}

}  // namespace
}  // namespace qv
