/*
 * Runs PickFromFile on the categories file with scripted keys and checks the field text it leaves.
 * Pick pads the typed text, queues the steps, makes the call and returns the buffer;
 * CategoryStored then asks key 1 directly whether a name reached the index. The tests take a row
 * from the list, add a category through the form, and have a duplicate refused.
 */
#include "app/lookup.h"

#include <gtest/gtest.h>

#include "browsing_fixture.h"
#include "console/keyboard.h"
#include "lists/record_list.h"
#include "tests/records/test_files.h"
#include "app/screen_state.h"

namespace qv {
namespace {

using namespace qv::testing;

class LookupTest : public BrowsingTest {
 protected:
  void SetUp() override {
    OpenEmpty();
    CurrentScreen = 4;
  }
  // Forty columns exactly: "Cust" gets 36 blanks after it, and a longer text would be cut.
  static std::string Padded(const std::string& text) {
    std::string padded = text;
    padded.resize(40, ' ');
    return padded;
  }
  // The steps are queued before the call because PickFromFile reads its keys while it runs. A step
  // left over means the dialog ended too early.
  std::string Pick(const std::string& typed, std::vector<Step> steps) {
    std::string value = Padded(typed);
    char buffer[64];
    std::strcpy(buffer, value.c_str());
    Feed(std::move(steps));
    std::string status;
    PickFromFile(status, File(kCategoriesFile), 1, buffer);
    EXPECT_EQ(status, "ERROR") << "the field is always edited again";
    EXPECT_EQ(nextStep, script.size());
    return buffer;
  }
  bool CategoryStored(const std::string& name) {
    char key[kKeyBufferSize];
    std::snprintf(key, sizeof key, "%s", Padded(name).c_str());
    int32_t reference = 0;
    LookupKey(*File(kCategoriesFile).KeyHandle(1), reference, key);
    return LastOk;
  }
};

TEST_F(LookupTest, TheListOpensAtTheTypedBeginningAndThePickFillsTheField) {
  int32_t middle = 0;
  // The middle row is read while the list is still open, since Enter closes it.
  const std::string value = Pick(
      "Cust", {ListOpens(), Check([&] { middle = ListRowRecord(CurrentRecordListView().middle); }),
               Key(key::Enter)});
  EXPECT_EQ(value, Padded("Customer"));
  EXPECT_EQ(File(kCategoriesFile).currentRecordNo, middle);
  EXPECT_TRUE(File(kCategoriesFile).recordPresent);
}

TEST_F(LookupTest, EscInTheListOffersTheFormAndTheNewCategoryIsAddedAndTaken) {
  const int32_t before = LiveRecordCount(*File(kCategoriesFile).DataHandle());
  std::vector<Step> steps = {ListOpens(), Key(key::Esc)};
  for (Step s : Typed("Zebra keepers")) steps.push_back(s);
  steps.push_back(Key(key::F10));
  EXPECT_EQ(Pick("Zebra", steps), Padded("Zebra keepers"));
  EXPECT_TRUE(CategoryStored("Zebra keepers"));
  EXPECT_EQ(LiveRecordCount(*File(kCategoriesFile).DataHandle()), before + 1);
}

TEST_F(LookupTest, ACategoryThatExistsIsRefusedAndTheFormStaysOpenUntilEsc) {
  const int32_t before = LiveRecordCount(*File(kCategoriesFile).DataHandle());
  bool refused = false;
  std::vector<Step> steps = {ListOpens(), Key(key::Esc)};
  for (Step s : Typed("Customer")) steps.push_back(s);
  steps.push_back(Key(key::F10));
  steps.push_back(
      Check([&] { refused = ScreenShows("Duplicate not allowed: please Re-Edit(Categories)"); }));
  // The blank answers the refusal message, so the Esc after it reaches the form.
  steps.push_back(Key(' '));
  steps.push_back(Key(key::Esc));
  platform::ClearToneHistory();
  EXPECT_EQ(Pick("Qq", steps), Padded("Qq")) << "the value stays";
  EXPECT_TRUE(refused);
  EXPECT_TRUE(ErrorBeeped());
  EXPECT_EQ(LiveRecordCount(*File(kCategoriesFile).DataHandle()), before);
  EXPECT_FALSE(File(kCategoriesFile).recordPresent && File(kCategoriesFile).currentRecordNo > 0 &&
               CategoryStored("Qq"));
}

}  // namespace
}  // namespace qv
