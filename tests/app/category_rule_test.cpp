// The category of screen 4 checked against the shipped categories file: a
// category of the file passes; another opens the list of categories at
// what was typed, the pick goes into the field, and an Esc in the list's
// form for a new category leaves the user in the field.
#include <gtest/gtest.h>

#include "browsing_fixture.h"
#include "console/keyboard.h"
#include "entry/field_editor.h"
#include "entry/screen_edit.h"
#include "app/screen_state.h"

namespace qv {
namespace {

using namespace qv::testing;

class CategoryRuleTest : public BrowsingTest {
 protected:
  void SetUp() override {
    OpenEmpty();
    CurrentScreen = 4;
    for (int screen = 1; screen <= 4; ++screen) ShowWindow(Visibility::Shown, ScreenWindow(screen));
  }
  void Edit(std::vector<Step> steps) {
    Feed(std::move(steps));
    EditScreen(4, 4, 0);
    EXPECT_EQ(nextStep, script.size()) << "the edit ended before its script";
  }
  static Step InField(int n) {
    return Check([n] { EXPECT_EQ(CurrentFieldNo, n); });
  }
};

TEST_F(CategoryRuleTest, ACategoryOfTheFilePasses) {
  std::vector<Step> steps = Typed("Customer");
  // Enter passes the field; past the last entry the edit wraps to it
  // again, with no list over the screen.
  steps.insert(steps.end(),
               {Key(key::Enter), InField(4),
                Check([] { EXPECT_EQ(TopWindow(), ScreenEdit().helpLine); }), Key(key::Esc)});
  Edit(steps);
}

TEST_F(CategoryRuleTest, AnotherOpensTheListAndThePickIsConfirmedInTheField) {
  std::vector<Step> steps = Typed("Cust");
  steps.insert(steps.end(),
               {Key(key::Enter), ListOpens(), Key(key::Enter), InField(4),
                Check([this] { EXPECT_EQ(FieldText(4, "CTGRY").substr(0, 9), "Customer "); }),
                Key(key::Enter), InField(4), Key(key::Esc)});
  Edit(steps);
}

TEST_F(CategoryRuleTest, EscInTheFormForANewCategoryStaysInTheField) {
  std::vector<Step> steps = Typed("Zebra");
  // Esc in the list offers the form; Esc there too: back in the field.
  steps.insert(steps.end(), {Key(key::Enter), ListOpens(), Key(key::Esc), Key(key::Esc), InField(4),
                             Key(key::Esc)});
  Edit(steps);
  EXPECT_EQ(LastExitKey, key::Esc);
}

}  // namespace
}  // namespace qv
