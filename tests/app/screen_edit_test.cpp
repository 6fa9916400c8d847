// The screen edit loop on the real contact screens: scripts of keys typed
// into EditScreen, with checks of the field the loop stands in, the screen
// and the record at the moments the program waits for a key.
#include "entry/screen_edit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/contact_screens.h"
#include "records/field_tables.h"
#include "app/program.h"
#include "records/schedule_items.h"
#include "app/screen_checks.h"
#include "console/keyboard.h"
#include "entry/field_editor.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/input.h"
#include "screen/window.h"
#include "screen/window_file.h"
#include "util/dates.h"
#include "tests/app/key_script.h"
#include "records/full_name.h"
#include "tests/records/test_files.h"
#include "app/screen_state.h"
#include "app/record_form.h"

namespace qv {
namespace {

using platform::InputEvent;
using namespace qv::testing;

// Past the end of the script: Esc until everything is closed, so that a
// failing script ends instead of waiting.
void FeedScriptThenEsc() {
  // While steps remain, FeedScript runs them. After the last one each call pushes an Esc and
  // leaves nextStep alone, so Edit can still compare nextStep with the size of the script.
  if (nextStep < script.size()) {
    FeedScript();
    return;
  }
  platform::PushInput(InputEvent::Key(key::Esc, 0));
}

std::vector<Step> Type(const std::string& text) { return Typed(text); }
// The loop stands in field n (checked when the editor asks for a key).
Step InField(int n) {
  // The lambda copies n but reads CurrentFieldNo and nextStep when the step runs inside the edit
  // loop, so a failure names the step reached and not the one being built.
  return Check([n] { EXPECT_EQ(CurrentFieldNo, n) << "at step " << nextStep; });
}

std::string Screen() { return platform::RenderText(); }
bool OnScreen(const std::string& text) { return Screen().find(text) != std::string::npos; }

// Gives the field at its full stored width, so expectations carry the padding ("0704    " for the
// eight characters of BIRTHDAY) or compare a substr. The pointer from FindField is used unchecked:
// the name must exist in that file.
std::string Value(int file, const char* name) {
  const FieldVar* f = FindField(file, name);
  return std::string(f->value, f->length);
}
// Writes straight into the record, past the picture and the validation, which is how the tests
// plant bad values. resize pads or cuts to the field's width, so memcpy copies exactly f->length
// bytes: "13" in BIRTHDAY becomes 13 and six blanks, and "" blanks the field.
void Set(int file, const char* name, const std::string& text) {
  FieldVar* f = FindField(file, name);
  std::string padded = text;
  padded.resize(f->length, ' ');
  std::memcpy(f->value, padded.data(), f->length);
}

// Runs EditScreen against the window files of the build, with cleared records, a fixed clock and
// keys from the script. Screen 1 is already up when a test body starts; Edit shows the ones above
// it.
class ScreenEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::StartHeadlessDisplay(25, true);
    // The tests expect this moment back: the calendar opens at December 25, 1990, and 13:47
    // becomes " 147pm" in a new history item.
    platform::UseVirtualClock(1990, 12, 25, 13, 47, 0);
    StartAllModules();
    Include(ExitKeys(), key::AltX);  // as the main loop does
    ScreenWindows().path = std::string(QV_BUILD_DIR) + "/LS.ZVW";
    // A failed ASSERT ends SetUp and skips the test body, so no test edits screens that did not
    // load. TearDown still runs.
    ASSERT_EQ(LoadWindowFile(ScreenWindows()), WindowFileResult::Loaded);
    HelpWindows().path = std::string(QV_BUILD_DIR) + "/LS.ZVH";
    ASSERT_EQ(LoadWindowFile(HelpWindows()), WindowFileResult::Loaded);
    for (int file = 1; file <= kApplicationFileCount; ++file) {
      // The returned length is dropped: the call is made for its effect, before the first Set. The
      // full name test, which has no fixture, makes it for the same files.
      File(file).RecordLength();
      File(file).Clear();
    }
    // Must follow the loop above, whose Clear would wipe the value again.
    Set(1, "MARRIEDYND", "?");
    ShowWindow(Visibility::Shown, ScreenWindow(1));
    script.clear();
    nextStep = 0;
    // Until a test supplies steps the script is empty, and a read that finds no input gets Esc.
    platform::SetStarvedInputHook(FeedScriptThenEsc);
  }
  // The hook goes first, so that no script step can run while the windows close. It belongs to the
  // platform and not to the fixture, and would otherwise outlive the test.
  void TearDown() override {
    platform::SetStarvedInputHook(nullptr);
    CloseWindowSet(HelpWindows());
    CloseWindowSet(ScreenWindows());
  }

  // Shows screens 2 up to the one wanted, as SetUp has shown screen 1, then runs the script from
  // its first step. A firstField of 0 leaves the choice to the loop: screen 1 then starts in field
  // 3, screen 7 in field 9. May be called several times in a test; the records keep their values
  // in between.
  void Edit(int screen, int firstField, std::vector<Step> steps) {
    for (int s = 2; s <= screen; ++s) ShowWindow(Visibility::Shown, ScreenWindow(s));
    script = std::move(steps);
    nextStep = 0;
    EditScreen(screen, firstField, 0);
    // Steps left over mean that the loop ended too early. The Escs fed after the script are not
    // counted, so a script may run out while the loop is still open.
    EXPECT_EQ(nextStep, script.size()) << "the edit ended before its script";
  }
};

// Lets the vector that Type returns stand between braced lists of single steps, in the order
// given.
std::vector<Step> Join(std::initializer_list<std::vector<Step>> parts) {
  std::vector<Step> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Checks the wrap on two screens because the first editable field differs: field 23 of screen 2
// leads to 1, field 24 of screen 1 leads to 3.
TEST_F(ScreenEditTest, EnterOnTheLastFieldWrapsToTheFirst) {
  Edit(2, 23, {InField(23), Key(key::Enter), InField(1), Key(key::Esc)});
  EXPECT_EQ(LastExitKey, key::Esc);
  // Screen 1: past the memo (no memo editor here) and the two computed
  // marks to the company.
  Edit(1, 24,
       {InField(24), Key(key::Enter), InField(3),
        Check([] { EXPECT_TRUE(OnScreen("Esc - Abort, F10 - Accept, F1 - Help")); }),
        Key(key::Esc)});
  EXPECT_FALSE(OnScreen("Esc - Abort, F10 - Accept, F1 - Help")) << "the help line closes";
}

// Both values are impossible dates: February has no 30th and there is no month 13. The first F10
// stops in field 21; F5 blanks it, and the second F10 gets as far as field 23. With that blanked
// too, the third F10 ends the edit.
TEST_F(ScreenEditTest, F10ValidatesEveryLaterFieldAndStopsOnTheFirstInvalidOne) {
  Set(1, "BIRTHDAY", "0230");
  Set(1, "MARRIED", "13");
  Edit(1, 0,
       Join({{InField(3)},
             Type("Acme"),
             {Key(key::F10), InField(21),
              Check([] { EXPECT_TRUE(OnScreen("Month/Day INVALID - blank YEAR ok! (F1)")); }),
              Key(key::F5), Key(key::F10), InField(23), Key(key::F5), Key(key::F10)}}));
  EXPECT_EQ(LastExitKey, key::F10);
  EXPECT_EQ(Value(1, "BIRTHDAY"), "        ");
  // The blank after Acme shows that nothing is left behind the typed text.
  EXPECT_EQ(Value(1, "COMPANY").substr(0, 5), "Acme ");
  EXPECT_FALSE(OnScreen("Month/Day INVALID")) << "the note goes when the field is left";
}

// The value 13 is no month. Up leaves the field with it and shows no message, Down comes back to
// it, and Enter then refuses to leave.
TEST_F(ScreenEditTest, UpSkipsTheValidationThatEnterApplies) {
  Set(1, "BIRTHDAY", "13");
  Edit(1, 21,
       {InField(21), Key(key::Up), InField(20),
        Check([] { EXPECT_FALSE(OnScreen("Month/Day INVALID")); }), Key(key::Down), InField(21),
        Key(key::Enter), InField(21),
        Check([] { EXPECT_TRUE(OnScreen("Month/Day INVALID - blank YEAR ok! (F1)")); }),
        Key(key::Esc)});
  EXPECT_EQ(LastExitKey, key::Esc);
}

// Two Escs are needed: the first closes the help and is not passed on to the edit loop, which
// still stands in field 3; the second ends the edit.
TEST_F(ScreenEditTest, F1ShowsTheFieldsHelpAndReturnsToTheField) {
  Edit(1, 3,
       {InField(3), Key(key::F1), Check([] {
          EXPECT_TRUE(OnScreen("Company")) << Screen();
          EXPECT_TRUE(OnScreen("Edit Menu"));
        }),
        Key(key::Esc), InField(3), Check([] { EXPECT_FALSE(OnScreen("Edit Menu")); }),
        Key(key::Esc)});
}

TEST_F(ScreenEditTest, AnEndingKeyWithoutMeaningValidatesAndStaysInTheField) {
  // AltF1 + 1 is computed as an int, so the cast brings it back to the element type of the list.
  for (uint8_t k : {key::PgUp, key::PgDn, key::F3, key::F4, key::F6, key::F7, key::F8, key::F9,
                    key::AltX, key::ShiftF1, static_cast<uint8_t>(key::AltF1 + 1)}) {
    SCOPED_TRACE(static_cast<int>(k));
    // Planted again in each round, because the F5 of the round before blanked the field. The key
    // is thus tried once on an invalid value and once on a blank one, and stays in field 21 both
    // times.
    Set(1, "BIRTHDAY", "13");
    Edit(1, 21,
         {InField(21), Key(k), InField(21),
          Check([] { EXPECT_TRUE(OnScreen("Month/Day INVALID")); }), Key(key::F5), Key(k),
          InField(21), Check([] { EXPECT_FALSE(OnScreen("Month/Day INVALID")); }), Key(key::Esc)});
    nextStep = 0;
  }
}

TEST_F(ScreenEditTest, AStoredValueOutsideItsPictureCanBeCorrected) {
  // Written by another program: bytes the picture would refuse.
  FieldVar* birthday = FindField(1, "BIRTHDAY");
  // Eight bytes, the whole width of BIRTHDAY. The literal is split after \xFF because a hex escape
  // takes in all the hex digits that follow, and the 5 would become part of it.
  std::memcpy(birthday->value,
              "1x\xFF"
              "5\x01   ",
              8);
  Edit(1, 21,
       Join({{InField(21), Key(key::Enter), InField(21),
              Check([] { EXPECT_TRUE(OnScreen("Month/Day INVALID")); }), Key(key::F5)},
             Type("0704"),
             {Key(key::Enter), InField(22), Key(key::Esc)}}));
  EXPECT_EQ(Value(1, "BIRTHDAY"), "0704    ");
}

// Matches the hook's signature and ignores both arguments, so whatever field is asked about is
// skipped.
bool EveryFieldExcluded(int, int) { return true; }

TEST_F(ScreenEditTest, AScreenWithoutEditableFieldsEndsAtOnceWithTheMessage) {
  // The hook is global and the setter returns the one it replaces. It is put back at the end, or
  // later tests in the same process would find no editable field.
  const SkipEntryFunction screensOwn = SetSkipEntryHook(EveryFieldExcluded);
  Edit(2, 0,
       {Check([] {
          EXPECT_TRUE(OnScreen("No fields may be edited due to Security or Skip conditions"));
        }),
        Key(key::Enter)});
  // The Enter in the script answers the message; the loop itself reports Esc, so a caller sees an
  // edit that was abandoned.
  EXPECT_EQ(LastExitKey, key::Esc);
  SetSkipEntryHook(screensOwn);
}

// A lower-case w is accepted and moves on to field 23 without Enter. X is no valid letter and
// opens the choices, where D picks one; the loop then stays in field 22 until Enter.
TEST_F(ScreenEditTest, MarriedAcceptsAnyCaseAndOtherwiseOffersTheChoices) {
  Edit(1, 22,
       {InField(22), Key('w'), InField(23), Key(key::Up), InField(22), Key('X'), Check([] {
          EXPECT_TRUE(OnScreen("Choose"));
          EXPECT_TRUE(OnScreen("Widow/er"));
        }),
        Key('D'), InField(22), Check([] {
          EXPECT_FALSE(OnScreen("Widow/er"));
          const Window* w = ScreenWindow(1);
          // A cell takes two bytes, the character first, and row and column count from 1. On a
          // canvas 80 wide, row 11 column 48 would be byte (10 * 80 + 47) * 2 = 1694.
          EXPECT_EQ(w->buffer[((11 - 1) * w->canvasWidth + 48 - 1) * 2], 'D')
              << "the pick waits for Enter";
        }),
        Key(key::Enter), InField(23), Key(key::Esc)});
  EXPECT_EQ(Value(1, "MARRIEDYND"), "D");
}

// The calendar pauses before each key and drops a key typed during the
// pause; its keys come twice here, so that the scripts hold whether or not
// the pause drops one (the second key then lands in the field, which the
// scripts leave with Esc either way).
std::vector<Step> CalendarKey(uint8_t k) { return {Key(k), Key(k)}; }

// Leaving the kind forward with a blank date opens the calendar, at today on the virtual clock.
// Enter takes that day, stored as month, day and year: 12251990.
TEST_F(ScreenEditTest, ANewScheduledItemOffersTheCalendarForItsDate) {
  Edit(3, 2,
       Join({{InField(2)},
             Type("Call:"),
             {Key(key::Enter),
              Check([] { EXPECT_TRUE(OnScreen("December 25, 1990:")) << Screen(); })},
             CalendarKey(key::Enter),
             {Key(key::Esc)}}));
  EXPECT_EQ(Value(3, "WHDY"), "12251990");
  // Esc in the calendar leaves the date as it is.
  Set(3, "WHDY", "");
  // The record still holds the kind typed above, so Enter alone goes on to the calendar. If the
  // second Esc is not dropped it ends the edit; if it is, the feeder's own Esc does.
  Edit(3, 2,
       Join({{InField(2), Key(key::Enter),
              Check([] { EXPECT_TRUE(OnScreen("December 25, 1990:")); })},
             CalendarKey(key::Esc)}));
  EXPECT_EQ(Value(3, "WHDY"), "        ");
  // Going back from the date to the kind offers no calendar.
  Edit(3, 4,
       {InField(4), Key(key::Up), InField(2),
        Check([] { EXPECT_FALSE(OnScreen("December 25, 1990:")); }), Key(key::Esc)});
}

// Calls EditScreen directly because Edit passes a row offset of 0, and this test needs 5.
TEST_F(ScreenEditTest, AListScreenEditsTheRowOfItsRecord) {
  ShowWindow(Visibility::Shown, ScreenWindow(2));
  ShowWindow(Visibility::Shown, ScreenWindow(3));
  script = Join({{InField(2)}, Type("ToDo:"), {Key(key::Esc)}});
  nextStep = 0;
  EditScreen(3, 2, 5);
  const Window* w = ScreenWindow(3);
  // Reads a character from the window's buffer by column and row counted from 1, skipping the
  // attribute byte of the pair.
  const auto cell = [w](int column, int row) {
    return static_cast<char>(w->buffer[((row - 1) * w->canvasWidth + column - 1) * 2]);
  };
  // Row 6 of the list (row offset 5) is screen row 12; row 7 stays empty.
  EXPECT_EQ(std::string({cell(3, 12), cell(4, 12), cell(5, 12), cell(6, 12), cell(7, 12)}),
            "ToDo:");
  // Offset 5 gave row 12, so offset 0 is row 12 - 5 = 7. Text here would mean that the offset was
  // ignored.
  EXPECT_EQ(cell(3, 7), ' ');
  EXPECT_EQ(Value(3, "WHT"), "ToDo:   ");
}

// Started at 0, the loop passes the earlier fields and stands in 9. Up reaches 7 and then 6, so
// field 8 is stepped over on the way back.
TEST_F(ScreenEditTest, HistoryPassesOverDateAndTimeForwardAndReachesThemBackward) {
  Set(7, "JUMP", "N");
  Edit(7, 0, {InField(9), Key(key::Up), InField(7), Key(key::Up), InField(6), Key(key::Esc)});
  EXPECT_EQ(Value(7, "JUMP"), "N");
}

// Made is no outcome of a meeting, so Enter opens the choices instead of leaving. H puts in Held,
// which still waits in field 10; the second Enter finds it valid and moves to 11.
TEST_F(ScreenEditTest, AnOutcomeOutsideItsKindOpensThatKindsOutcomes) {
  Set(7, "WHT", "Meeting:");
  Set(7, "RSLT", "Made");
  Edit(7, 10,
       {InField(10), Key(key::Enter), Check([] {
          EXPECT_TRUE(OnScreen("Skipped"));
          EXPECT_TRUE(OnScreen("Cancelled"));
          EXPECT_FALSE(OnScreen("Received"));
        }),
        Key('H'), InField(10), Key(key::Enter), InField(11), Key(key::Esc)});
  EXPECT_EQ(Value(7, "RSLT"), "Held   ");
}

// SetUp cleared the kind, so there is no list of outcomes to offer: the loop shows the error and
// stays in field 10.
TEST_F(ScreenEditTest, AnOutcomeWithoutAKindIsAnInvalidInput) {
  Set(7, "RSLT", "Made");
  Edit(7, 10,
       {InField(10), Key(key::Enter), InField(10),
        Check([] { EXPECT_TRUE(OnScreen("*** Error - Invalid Input ***")); }), Key(key::Esc)});
}

TEST_F(ScreenEditTest, F2OpensTheCalendarAtTheFieldsDateAndStoresThePick) {
  Set(1, "BIRTHDAY", "07041976");
  Edit(1, 21,
       Join({{InField(21), Key(key::F2), Check([] { EXPECT_TRUE(OnScreen("July 4, 1976:")); })},
             CalendarKey(key::Esc)}));
  EXPECT_EQ(Value(1, "BIRTHDAY"), "07041976");
  // A partial date is no date for the calendar: it opens at today, and a
  // pick replaces the field.
  Set(1, "BIRTHDAY", "0704");
  Edit(
      1, 21,
      Join({{InField(21), Key(key::F2), Check([] { EXPECT_TRUE(OnScreen("December 25, 1990:")); })},
            CalendarKey(key::Enter),
            {Key(key::Esc)}}));
  EXPECT_EQ(Value(1, "BIRTHDAY"), "12251990");
  // In a field that is no date the calendar stores nothing.
  Edit(1, 3,
       Join({{InField(3), Key(key::F2), Check([] { EXPECT_TRUE(OnScreen("December 25, 1990:")); })},
             CalendarKey(key::Enter),
             {Key(key::Esc)}}));
  // npos means that no character other than a blank was found: the date picked did not reach the
  // company.
  EXPECT_EQ(Value(1, "COMPANY").find_first_not_of(' '), std::string::npos);
}

// Editing file 4 reads from the contact in file 1, so the contact's fields must be set before
// Edit. The test does not set IS4OPEN itself: the mark comes from the edit.
TEST_F(ScreenEditTest, TheCategoryScreenCopiesTheContactsNameAndCompany) {
  Set(1, "COMPANY", "Acme");
  Set(1, "NAME", "John Smith");
  Set(1, "OPEN4COUNT", "    2");
  Edit(4, 0, {InField(4), Key(key::Esc)});
  EXPECT_EQ(Value(4, "COMPANY").substr(0, 5), "Acme ");
  EXPECT_EQ(Value(4, "NAME").substr(0, 11), "John Smith ");
  EXPECT_EQ(Value(1, "IS4OPEN"), "\xFB");
}

TEST(ScreenChecks, PartialAndFullDates) {
  platform::UseVirtualClock(1990, 12, 25, 10, 0, 0);
  DatesInit();
  // Without a year, 0229 passes, since some years have that day. With one the leap year rule
  // decides: 02291900 fails and 02292000 passes. A year has two or four digits, so 1225199 is
  // neither kind of date. Trailing blanks are ignored, a blank inside is not.
  const struct {
    const char* value;
    bool partial, full;
  } cases[] = {
      {"", true, false},          {"12", true, false},        {"13", false, false},
      {"0229", true, false},      {"0230", false, false},     {"0431", false, false},
      {"1231", true, false},      {"1", false, false},        {"123", false, false},
      {"12345", false, false},    {"122590", true, true},     {"1225199", false, false},
      {"12251990", true, true},   {"02291900", false, false}, {"02292000", true, true},
      {"12 51990", false, false}, {"1225    ", true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsPartialDate(c.value), c.partial) << c.value;
    EXPECT_EQ(IsFullDate(c.value), c.full) << c.value;
  }
}

// Runs without the fixture, so it makes the RecordLength calls itself. The initial gains a period,
// blanks around the parts are dropped, and missing parts leave no double blank.
TEST(ScreenChecks, FullNameWithAndWithoutSalutationAndInitial) {
  for (int file = 1; file <= kApplicationFileCount; ++file) File(file).RecordLength();
  const struct {
    const char *salutation, *first, *initial, *last, *name;
  } cases[] = {
      {"Dr", "John", "", "Smith", "Dr John Smith"},
      {"", " John ", "Q", " Smith", "John Q. Smith"},
      {"Ms", "Ann", "B", "Lee", "Ms Ann B. Lee"},
      {"", "", "", "", " "},
  };
  for (const auto& c : cases) {
    Set(1, "SALUTATION", c.salutation);
    Set(1, "FIRST_NAME", c.first);
    Set(1, "MIDDLE_INITIAL", c.initial);
    Set(1, "LAST_NAME", c.last);
    ComposeFullName(File(kContactFile));
    std::string expected = c.name;
    expected.resize(40, ' ');
    EXPECT_EQ(Value(1, "NAME"), expected);
  }
  Set(1, "SALUTATION", "Ms");
  Set(1, "MIDDLE_INITIAL", "B");
  Set(1, "FIRST_NAME", "Maximilian");
  Set(1, "LAST_NAME", "Vandersteenhoven-Oberlausitz");
  ComposeFullName(File(kContactFile));
  // "Ms Maximilian B. " takes 17 characters, which leaves 40 - 17 = 23 for the last name:
  // Vandersteenhoven-Oberla.
  EXPECT_EQ(Value(1, "NAME"), "Ms Maximilian B. Vandersteenhoven-Oberla") << "cut to 40";
}

// Kinds are looked up at their stored width of eight: letter case is ignored, but the colon is
// required. Outcomes are compared at seven characters, so "Rcvd" without its padding is refused.
TEST(ScheduleItems, OutcomesOfEachKind) {
  const ItemKind* call = FindItemKind("Call:   ");
  const ItemKind* meeting = FindItemKind("Meeting:");
  const ItemKind* todo = FindItemKind("todo:   ");
  ASSERT_TRUE(call && meeting && todo);
  EXPECT_EQ(FindItemKind("        "), nullptr);
  EXPECT_EQ(FindItemKind("Call    "), nullptr);
  EXPECT_TRUE(IsOutcomeOf(*meeting, "Skipped"));
  EXPECT_TRUE(IsOutcomeOf(*todo, "Skipped"));
  EXPECT_FALSE(IsOutcomeOf(*call, "Skipped"));
  EXPECT_TRUE(IsOutcomeOf(*call, "Rcvd   "));
  EXPECT_FALSE(IsOutcomeOf(*call, "Rcvd"));
  EXPECT_FALSE(IsOutcomeOf(*meeting, "Made   "));
}

TEST(ScheduleItems, NewItemTimes) {
  // The hour is right-aligned in two places on a 12-hour clock: 13 gives " 1" pm and 12 stays 12
  // pm, but half past midnight gives " 0" am and not 12. The minutes are split into digits, 47
  // into 4 and 7.
  const struct {
    int hour, minute;
    const char *hr, *tmin, *min, *am;
  } cases[] = {
      {13, 47, " 1", "4", "7", "pm"}, {12, 5, "12", "0", "5", "pm"},
      {0, 30, " 0", "3", "0", "am"},  {9, 59, " 9", "5", "9", "am"},
      {11, 0, "11", "0", "0", "am"},  {21, 15, " 9", "1", "5", "pm"},
      {22, 10, "10", "1", "0", "pm"}, {23, 59, "11", "5", "9", "pm"},
  };
  for (const auto& c : cases) {
    const ItemTime t = ItemTimeAt(c.hour, c.minute);
    EXPECT_EQ(t.hour, c.hr) << c.hour << ":" << c.minute;
    EXPECT_EQ(t.tensOfMinutes, c.tmin);
    EXPECT_EQ(t.minutes, c.min);
    EXPECT_EQ(t.amPm, c.am);
  }
}

TEST_F(ScreenEditTest, NewHistoryItemTakesTodayAndTheClock) {
  SetNewHistoryItemDefaults(File(7));
  EXPECT_EQ(Value(7, "WHDY"), "12251990");
  EXPECT_EQ(Value(7, "HR") + Value(7, "TMIN") + Value(7, "MIN") + Value(7, "AM"), " 147pm");
}

TEST_F(ScreenEditTest, ChooseOutcomeOnlyForAKind) {
  EXPECT_FALSE(ChooseOutcome(File(7))) << "a blank kind opens nothing";
  Set(7, "WHT", "Call:");
  Set(7, "RSLT", "Cxled");
  // Assigned without resetting nextStep, which is still 0 from SetUp because no step has run yet.
  script = {Check([] { EXPECT_TRUE(OnScreen("Received")); }), Key('R')};
  EXPECT_TRUE(ChooseOutcome(File(7)));
  // The choice shows Received, but the record takes the short form, padded to seven.
  EXPECT_EQ(Value(7, "RSLT"), "Rcvd   ");
  EXPECT_TRUE(CheckOutcome(File(7))) << "an outcome of the kind passes at once";
  EXPECT_EQ(nextStep, script.size());
}

TEST_F(ScreenEditTest, TheRecordFormEditsEveryFieldOfTheFile) {
  script = Join({{Check([] { EXPECT_TRUE(OnScreen("CATEGORIES : ")) << Screen(); })},
                 Type("Golf"),
                 {Key(key::Down), Key(key::F10)}});
  // An arbitrary number, set to show that the form puts back the caller's field number after using
  // its own.
  CurrentFieldNo = 7;
  EXPECT_TRUE(EditRecordForm(File(8)));
  EXPECT_EQ(Value(8, "CATEGORIES").substr(0, 5), "Golf ");
  EXPECT_EQ(CurrentFieldNo, 7);
  EXPECT_FALSE(OnScreen("CATEGORIES : "));
  script = {Key(key::Esc)};
  // Edit is not used here, so the position must be reset by hand, or the new script would count as
  // finished.
  nextStep = 0;
  EXPECT_FALSE(EditRecordForm(File(8)));
  EXPECT_EQ(LastExitKey, key::Esc);
}

}  // namespace
}  // namespace qv
