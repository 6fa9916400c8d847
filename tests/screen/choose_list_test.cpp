/*
 * Checks how a list of choices held in one string, with '|' between items, is split, padded to
 * equal width and cut to its limits, and how a value is matched against the padded items.
 */
#include "screen/choose_list.h"

#include <gtest/gtest.h>

#include <string>

namespace qv {
namespace {

TEST(ChooseListTest, NormalisePadsItemsToTheLongest) {
  struct Case {
    const char* list;
    const char* normalised;
  };
  // A bar at either end adds no item, while an empty item between two bars stays as padding.
  const Case cases[] = {
      {"A|Bb|Ccc", "A  |Bb |Ccc"},
      {"|A|Bb|Ccc|", "A  |Bb |Ccc"},
      {"Made   |Rcvd   |Tried  |Cxled  ", "Made   |Rcvd   |Tried  |Cxled  "},
      {"One", "One"},
      {"A||B",
       "A|"
       " |B"},
      {"", ""},
      {"|", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(NormaliseList(c.list), c.normalised) << c.list;
}

TEST(ChooseListTest, ListsBeyondTheLimitsAreCut) {
  std::string many;
  for (int i = 0; i < 30; ++i) many += std::string(1, static_cast<char>('A' + i % 26)) + "|";
  EXPECT_EQ(ChoiceItems(many).size(), 25u);

  EXPECT_EQ(ChoiceItems(std::string(100, 'x') + "|y")[0].size(), 79u);
  // Ten items of 30 characters would need 309 characters: only 8 fit in 255.
  std::string wide;
  for (int i = 0; i < 10; ++i) wide += std::string(30, static_cast<char>('a' + i)) + "|";
  // Eight items take 8 * 30 + 7 bars = 247 characters; a ninth would make 278.
  EXPECT_EQ(ChoiceItems(wide).size(), 8u);
  EXPECT_LE(NormaliseList(wide).size(), 255u);
}

TEST(ChooseListTest, IsChoiceIgnoresCaseButNotPadding) {
  EXPECT_TRUE(IsChoice("Made|Rcvd", "rcvd"));
  EXPECT_FALSE(IsChoice("Made|Rcvd", "Rcv"));
  EXPECT_TRUE(IsChoice("Call:|Meeting:", "call:   "));  // padded to "Meeting:"
  EXPECT_FALSE(IsChoice("Call:|Meeting:", "call:"));
  EXPECT_FALSE(IsChoice("", ""));
  // "No" is padded to the width of "Yes", so the value needs its blank.
  EXPECT_TRUE(IsChoice("|Yes|No|", "NO "));
}

}  // namespace
}  // namespace qv
