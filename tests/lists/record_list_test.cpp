/*
 * Runs the record list on a small index file and compares what it shows with what it should show.
 * A scripted key reader feeds ListRecords, and a hook that runs before each scripted key looks at
 * the list while it is still open. The random test moves a small model along key by key and
 * compares rows, attributes and typed text with it, while the other tests compare with values
 * written out. The record slot, the script and the hook are variables shared by all tests, so
 * SetUp puts the script and hook back and a test stands the index on an entry before it runs the
 * list.
 */
#include "lists/record_list.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "console/keyboard.h"
#include "console/video.h"
#include "engine/data_file.h"
#include "engine/index_file.h"
#include "engine/locking.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/input.h"
#include "platform/speaker.h"
#include "screen/colour_set.h"
#include "screen/window.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// The file number is also the place in slots through which the index, the list and the record
// reader pass the current record number.
constexpr int kFile = 1;
constexpr int kKey = 3;
// The index is created with this key length, and the model cuts its search text to the same
// length.
constexpr int kKeyLength = 10;

// The "application" the list works for: an index of short keys whose
// records are only their record numbers.
struct Entry {
  std::string key;
  int32_t record;
  // Equal keys fall back to the record number, which gives duplicates one fixed order to compare
  // the index against.
  bool operator<(const Entry& other) const {
    return key != other.key ? key < other.key : record < other.record;
  }
};
// One current record number for each file number. The list reaches its element through the
// reference given to SetListRecordSlot, StandOn fills it from the index, and ReadTestRecord takes
// the number from it.
int32_t slots[9] = {};
// Nothing empties this map between tests. A record number used again takes the key of the latest
// Fill.
std::map<int32_t, std::string> keyOfRecord;
int32_t recordRead = 0;
bool emptyLines = false;

// The larger of the two lengths is used, so a text is padded but not shortened; a caller that
// needs an exact width cuts the result itself.
std::string Padded(std::string text, std::size_t width) {
  text.resize(std::max(width, text.size()), ' ');
  return text;
}
std::string LineOf(int32_t record) { return keyOfRecord[record] + "#" + std::to_string(record); }
// The place of the bar matters beyond the heading, because ExpectListMatches expects the same bar
// in rows that hold no record.
const std::string kHeading = std::string("Key \xB3 Record");

// Reading a record is no more than remembering its number. BuildTestLine makes its line from that
// number, so the reader has to run first for the right record to show.
void ReadTestRecord(int file) { recordRead = slots[file]; }
void BuildTestLine(char* out, char kind, int, int) {
  std::string line = kind == 'H' ? kHeading : emptyLines ? "" : LineOf(recordRead);
  std::strcpy(out, line.c_str());
}
void UpperCaseKey(char* out, int, int, const char* in) {
  std::string text(in);
  // The cast to unsigned char is needed because toupper is undefined for the negative values that
  // a plain char may hold.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::strcpy(out, text.c_str());
}

// Keys come from a script; before each one the check of the moment runs.
std::vector<uint8_t> keys;
// This is also the count of keys handed out. The hook runs before the next key is taken, so the
// keys below this position have been dealt with when it looks at the list.
std::size_t nextKey = 0;
std::function<void()> beforeEachKey;
// An exhausted script answers with Esc, so a test that leaves out the closing key still ends its
// list. Codes from 128 up are reported as extended keys.
uint8_t ScriptedReadKey() {
  if (beforeEachKey) beforeEachKey();
  const uint8_t key = nextKey < keys.size() ? keys[nextKey++] : key::Esc;
  Keyboard().lastKeyExtended = key >= 128;
  return key;
}

// Looks for the tone of a refused step, 200, and passes over others. A test clears the history
// before its run, so that an earlier tone cannot satisfy the check.
bool StepBeeped() {
  for (const platform::ToneRecord& tone : platform::ToneHistory())
    if (tone.frequency == 200) return true;
  return false;
}

class RecordListTest : public ::testing::Test {
 protected:
  // The routines set here are shared by the whole process and some tests replace them, for one by
  // a null line builder, so they are installed afresh for each test.
  void SetUp() override {
    platform::UseVirtualClock(2026, 12, 22, 9, 30, 0);
    InitEngine();
    WindowsInit();
    KeyboardInit();
    RecordListInit();
    ReadKey = ScriptedReadKey;
    SetListRecordReader(ReadTestRecord);
    SetListLineBuilder(BuildTestLine);
    SetListKeyTransformer(UpperCaseKey);
    SetListRecordSlot([](int file) -> int32_t& { return slots[file]; });
    emptyLines = false;
    keys.clear();
    nextKey = 0;
    beforeEachKey = nullptr;
    // The process id keeps test processes that run side by side from using the same index file.
    path_ = fs::temp_directory_path() / ("qv-list-" + std::to_string(::getpid()) + ".K3");
    fs::remove(path_);
    CreateIndexFile(index_, path_.c_str(), kKeyLength, true);
  }
  void TearDown() override {
    CloseIndexFile(index_);
    fs::remove(path_);
  }
  // Entries go into the index in the order given, while the model gets them sorted. Agreement
  // between the two therefore shows that the index does its own ordering.
  void Fill(const std::vector<Entry>& entries) {
    model_ = entries;
    std::sort(model_.begin(), model_.end());
    for (const Entry& e : entries) {
      char key[kKeyBufferSize];
      std::snprintf(key, sizeof key, "%s", e.key.c_str());
      InsertKey(index_, e.record, key);
      ASSERT_TRUE(LastOk);
      keyOfRecord[e.record] = e.key;
    }
  }
  // Stands the index on the entry at position p of the model.
  void StandOn(int p) {
    // The position starts before the first entry, so reaching p takes p + 1 steps: StandOn(0)
    // makes one. The last step leaves that entry's record number in the slot.
    ResetIndexPosition(index_);
    char key[kKeyBufferSize];
    slots[kFile] = 0;
    for (int i = 0; i <= p; ++i) NextIndexKey(index_, slots[kFile], key);
  }
  // Gives the record number chosen, 0 after Esc, and -1 when the list could not be shown.
  int32_t Run(int left, int top, int width, int height, const char* start = "") {
    return ListRecords(kFile, kKey, start, index_, left, top, width, height);
  }
  static constexpr int kKeyBufferSize = 42;
  fs::path path_;
  IndexFile index_;
  std::vector<Entry> model_;
};

// ---- the model ----

struct ListModel {
  // Borrowed from the fixture's sorted entries, which must outlive the model and stay unchanged
  // while it is in use.
  const std::vector<Entry>* entries = nullptr;
  int current = 0;  // position of the middle row's entry
  int height = 7;
  bool brief = false;
  std::string typed, prefix;

  int Count() const { return static_cast<int>(entries->size()); }
  // The current entry stands on this row: row 4 of 7, or row 11 of 21. With an odd height there
  // are equally many rows above and below it.
  int Middle() const { return height / 2 + 1; }
  // Counts entries visible above the middle, not all that come before the current one. At position
  // 5 with a height of 7 it gives 3.
  int Above() const { return Count() == 0 ? 0 : std::min(current, Middle() - 1); }
  int Below() const {
    return Count() == 0 ? 0 : std::min(Count() - 1 - current, height - Middle());
  }
  // The entry shown on record row r, -1 for an empty row.
  int EntryOnRow(int row) const {
    // With a height of 7 and position 1 current, row 3 gives position 0 and row 4 gives 1. Row 2
    // lies above Middle() - Above() = 3 and is empty.
    const int p = current - (Middle() - row);
    if (Count() == 0 || row < Middle() - Above() || row > Middle() + Below()) return -1;
    return p;
  }
  void Search() {
    // With no typed text left, the search uses the start of the key found last. After 's' has
    // found SANDS the prefix is S, so Backspace searches for S again. That search leaves an empty
    // prefix, and one more Backspace goes to the first entry.
    std::string search = typed.empty() ? prefix : typed;
    for (char& c : search) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    search = search.substr(0, kKeyLength);
    if (Count() == 0) return;
    // INT32_MIN sorts before every other record number, so among equal keys the search lands on
    // the first one.
    auto found = std::lower_bound(entries->begin(), entries->end(), Entry{search, INT32_MIN});
    current = found == entries->end() ? Count() - 1 : static_cast<int>(found - entries->begin());
    prefix = (*entries)[static_cast<std::size_t>(current)].key.substr(0, typed.size());
  }
  // Applies one key; false when the list ends with it.
  bool Apply(uint8_t key) {
    // The typed text is dropped but the prefix stays, so a Backspace after an arrow key still
    // searches for the start of the key found earlier.
    if (key >= 128 || key == key::Enter) typed.clear();
    switch (key) {
      case key::Up:
        if (Above() > 0) --current;
        break;
      case key::Down:
        if (Below() > 0) ++current;
        break;
      case key::PgUp:
        // Ten single steps at most, ending early at the first entry: from position 4 it makes
        // four.
        for (int i = 0; i < 10 && Above() > 0; ++i) --current;
        break;
      case key::PgDn:
        for (int i = 0; i < 10 && Below() > 0; ++i) ++current;
        break;
      case key::AltB: brief = !brief; break;
      // Zooming back goes to 7, so the model fits a list that was opened with that height.
      case key::AltZ: height = height == 21 ? 7 : 21; break;
      case key::Enter: return false;
      case key::Backspace:
        if (!typed.empty()) typed.pop_back();
        Search();
        break;
      default:
        // Any code not named above counts as typed text, so the random test may draw just those
        // keys and printable characters. Beyond 41 characters the text stops growing, though the
        // search runs again.
        if (typed.size() < 41) typed.push_back(static_cast<char>(key));
        Search();
        break;
    }
    return true;
  }
  int32_t Chosen() const {
    return Count() == 0 ? 0 : (*entries)[static_cast<std::size_t>(current)].record;
  }
};

std::string WindowRow(int row, int width, std::string* attributes = nullptr) {
  // The zeroed buffers leave an end mark for widths up to 255. Both are handed back as C strings,
  // so an attribute of zero would cut the attributes short.
  char characters[256] = {}, attrs[256] = {};
  ReadCells(1, row, width, characters, attrs, TopWindow());
  if (attributes) *attributes = attrs;
  return characters;
}

// Everything a user sees of the list, against the model.
void ExpectListMatches(const ListModel& model, const std::string& where) {
  const RecordListView view = CurrentRecordListView();
  // A wrong height ends the comparison here, because the loop over the rows below relies on it.
  ASSERT_EQ(view.height, model.height) << where;
  EXPECT_EQ(view.middle, model.Middle()) << where;
  EXPECT_EQ(view.above, model.Above()) << where;
  EXPECT_EQ(view.below, model.Below()) << where;
  EXPECT_EQ(view.brief, model.brief) << where;
  EXPECT_EQ(std::string(view.typed), model.typed) << where;
  // An empty row keeps the heading's bar and is otherwise spaces. It is made 255 wide so that it
  // can be cut to any window width.
  std::string blank = Padded(kHeading, 255);
  for (char& c : blank)
    if (c != '\xB3') c = ' ';
  EXPECT_EQ(WindowRow(1, view.width), Padded(kHeading, 255).substr(0, view.width)) << where;
  for (int row = 1; row <= model.height; ++row) {
    const int p = model.EntryOnRow(row);
    const Entry* e = p >= 0 ? &(*model.entries)[static_cast<std::size_t>(p)] : nullptr;
    EXPECT_EQ(ListRowRecord(row), e ? e->record : 0) << where << " row " << row;
    const std::string text = !e ? blank : model.brief ? Padded(e->key, 78) : LineOf(e->record);
    std::string attributes;
    // Window row 1 is the heading, so record row r is read from window row r + 1.
    const std::string shown = WindowRow(row + 1, view.width, &attributes);
    ASSERT_EQ(shown, Padded(text, 255).substr(0, view.width)) << where << " row " << row;
    const uint8_t expected =
        row == model.Middle() ? FieldAttributes().edit : FieldAttributes().active;
    EXPECT_EQ(static_cast<uint8_t>(attributes[0]), expected) << where << " row " << row;
  }
  // The typed text stands on the bottom frame.
  Window* w = TopWindow();
  const uint8_t* screen = platform::VideoMemory();
  // Rows and columns count from 1, and a cell takes two bytes with the character first. A window
  // with viewY 5 and viewHeight 9 has its bottom frame on row 14, whose cells start at byte (14 -
  // 1) * 80 * 2 = 2080.
  const int frameRow = w->viewY + w->viewHeight;
  for (std::size_t i = 0; i < model.typed.size() && i < 10; ++i)
    EXPECT_EQ(screen[((frameRow - 1) * 80 + w->viewX - 1 + static_cast<int>(i)) * 2],
              model.typed[i])
        << where;
}

class ListAgainstModel : public RecordListTest, public ::testing::WithParamInterface<int> {};

TEST_P(ListAgainstModel, RandomKeysShowWhatTheModelShows) {
  const int count = GetParam();
  // The seed depends on the index size alone, so a failing case repeats with the same entries and
  // keys.
  std::mt19937 random(static_cast<unsigned>(1000 + count));
  SCOPED_TRACE("seed " + std::to_string(1000 + count));
  std::vector<Entry> entries;
  const char letters[] = "ABCS";
  for (int i = 0; i < count; ++i) {
    std::string key;
    const int length = 1 + static_cast<int>(random() % 3);
    for (int j = 0; j < length; ++j) key += letters[random() % 4];
    // Some keys are repeated on purpose: duplicates list in record order.
    if (i > 0 && random() % 5 == 0) key = entries[random() % entries.size()].key;
    entries.push_back({key, 100 + i});
  }
  Fill(entries);
  // Letters come in both cases because the search has to ignore case. An Enter drawn early ends
  // the round there, and the rest of the script stays unread.
  const std::vector<uint8_t> choices = {
      key::Up, key::Down, key::PgUp,      key::PgDn, 'a',       'b',     's',       'S',
      'c',     'C',       key::Backspace, key::AltB, key::AltZ, key::Up, key::Down, key::Enter};
  for (int round = 0; round < 12; ++round) {
    ListModel model;
    model.entries = &model_;
    model.current = count == 0 ? 0 : static_cast<int>(random() % static_cast<unsigned>(count));
    if (count > 0)
      StandOn(model.current);
    else
      ResetIndexPosition(index_);
    keys.clear();
    nextKey = 0;
    for (int k = 0; k < 40; ++k) keys.push_back(choices[random() % choices.size()]);
    keys.push_back(key::Enter);
    std::size_t checked = 0;
    bool running = true;
    // The hook refers to variables of this round, so it must not be called once the round is over.
    // The next round replaces it, and SetUp clears it for the next test.
    beforeEachKey = [&] {
      // Keys up to nextKey have been handled: move the model along.
      while (checked < nextKey) running = model.Apply(keys[checked++]) && running;
      ExpectListMatches(model,
                        "round " + std::to_string(round) + " after key " + std::to_string(checked));
    };
    const int32_t result = Run(10, 3, 50, 7);
    // The key that ends the list is handled after the hook's last call. The model has to catch up
    // with it before the two choices are compared.
    while (checked < nextKey && model.Apply(keys[checked++])) {
    }
    EXPECT_EQ(result, model.Chosen()) << "round " << round;
  }
}

// The sizes cover an empty index, one and two entries, as many entries as the window has rows, and
// far more than even the zoomed window shows.
INSTANTIATE_TEST_SUITE_P(IndexSizes, ListAgainstModel, ::testing::Values(0, 1, 2, 7, 500));

TEST_F(RecordListTest, GeometryIsAdjustedToTheScreen) {
  Fill({{"A", 1}, {"B", 2}});
  const struct {
    int left, top, width, height;
    int expectLeft, expectTop, expectWidth, expectHeight;
  } cases[] = {
      {20, 10, 40, 8, 20, 10, 44, 7},  // even height down by one, width up to the help line
      {20, 10, 60, 3, 20, 10, 60, 5},  // too low
      {2, 2, 78, 30, 2, 2, 78, 21},    // taller than the screen allows
      {1, 1, 90, 9, 2, 2, 78, 9},      // corner and width inside the screen
      {70, 22, 44, 9, 2, 2, 44, 9},    // past the right and bottom edges
  };
  for (const auto& c : cases) {
    StandOn(0);
    RecordListView seen;
    keys = {key::Esc};
    nextKey = 0;
    // The view is copied while the list is open, after its geometry has been adjusted.
    beforeEachKey = [&] { seen = CurrentRecordListView(); };
    EXPECT_EQ(Run(c.left, c.top, c.width, c.height), 0) << "Esc";
    EXPECT_EQ(seen.left, c.expectLeft);
    EXPECT_EQ(seen.top, c.expectTop);
    EXPECT_EQ(seen.width, c.expectWidth);
    EXPECT_EQ(seen.height, c.expectHeight);
    EXPECT_EQ(seen.middle, c.expectHeight / 2 + 1);
  }
}

TEST_F(RecordListTest, TheSecondEntryCurrentLeavesTwoEmptyRowsAboveTheFirst) {
  Fill({{"A", 1}, {"B", 2}, {"C", 3}});
  StandOn(1);
  keys = {key::Enter};
  std::vector<int32_t> rows;
  std::string help, helpAttributes;
  beforeEachKey = [&] {
    for (int row = 1; row <= 7; ++row) rows.push_back(ListRowRecord(row));
    help = WindowRow(9, 44, &helpAttributes);
  };
  EXPECT_EQ(Run(20, 10, 44, 7), 2);
  // Record 2 is current and takes row 4, record 1 stands above it on row 3 and record 3 below on
  // row 5, so rows 1 and 2 stay empty.
  EXPECT_EQ(rows, (std::vector<int32_t>{0, 0, 1, 2, 3, 0, 0}));
  EXPECT_EQ(help, "Alt: B>rief Z>oom R>esize M>ove \x11\xC4\xD9 = Select")
      << "the help line, 44 wide";
  EXPECT_EQ(static_cast<uint8_t>(helpAttributes[0]), FieldAttributes().edit);
}

// The list at (20, 10), 44 x 7: the heading on screen row 10, record row r
// on row 10 + r, the middle row (4) on row 14.
int clickStep = 0;
std::vector<int32_t> middleRecords;
void ClickThroughTheList() {
  const auto click = [](int row) {
    platform::PushInput(platform::InputEvent::Mouse(1, 0, 30, row));
  };
  // The hook runs when the input has run dry, so the previous click has taken effect by now.
  // Recording comes before the next click for that reason.
  middleRecords.push_back(ListRowRecord(4));
  switch (clickStep++) {
    case 0: click(11); break;  // an empty row: nothing
    case 1: click(9); break;   // the frame: nothing
    case 2: click(12); break;  // row 2 comes to the middle
    case 3: click(14); break;  // the middle row is taken
    default: platform::PushInput(platform::InputEvent::Key(27, 1));
  }
}

TEST_F(RecordListTest, AClickBringsARowToTheMiddleAndAClickThereTakesIt) {
  Fill({{"A", 1}, {"B", 2}, {"C", 3}, {"D", 4}, {"E", 5}});
  StandOn(2);
  // The scripted reader would bypass the mouse, so this test reads through StandardReadKey, which
  // takes the pushed events.
  ReadKey = StandardReadKey;
  Keyboard().mousePresent = true;
  clickStep = 0;
  middleRecords.clear();
  platform::SetStarvedInputHook(ClickThroughTheList);
  const int32_t chosen = Run(20, 10, 44, 7);
  // The hook is removed so that it cannot push clicks into a later test.
  platform::SetStarvedInputHook(nullptr);
  EXPECT_EQ(chosen, 1);
  EXPECT_EQ(middleRecords, (std::vector<int32_t>{3, 3, 3, 1}));
}

TEST_F(RecordListTest, F1ShowsTheListsKeysUntilAKey) {
  Fill({{"A", 1}, {"B", 2}});
  StandOn(0);
  // The three screens are the list before F1, the help before Enter, and the list again before
  // Esc. The result 0 comes from Esc and shows that Enter did not choose a record.
  keys = {key::F1, key::Enter, key::Esc};
  std::vector<std::string> screens;
  beforeEachKey = [&] { screens.push_back(platform::RenderText()); };
  EXPECT_EQ(Run(20, 10, 44, 7), 0) << "the Enter went to the help";
  ASSERT_EQ(screens.size(), 3u);
  EXPECT_EQ(screens[0].find("List of Records Help"), std::string::npos);
  EXPECT_NE(screens[1].find("List of Records Help"), std::string::npos) << screens[1];
  EXPECT_NE(screens[1].find("a second click takes it"), std::string::npos);
  EXPECT_EQ(screens[2], screens[0]) << "the list as it was";
}

TEST_F(RecordListTest, PgDnWithFourBelowScrollsFourTimesThenBeeps) {
  Fill({{"A", 1}, {"B", 2}, {"C", 3}, {"D", 4}, {"E", 5}});
  StandOn(0);
  keys = {key::PgDn};
  int checks = 0;
  beforeEachKey = [&] {
    // The second call comes after PgDn has been handled. At the start four entries follow the
    // current one but just three fit below it, so the fourth has to scroll into view on the way.
    if (++checks == 2) {
      EXPECT_EQ(CurrentRecordListView().below, 0);
      EXPECT_EQ(ListRowRecord(4), 5);
      EXPECT_TRUE(StepBeeped());
    }
  };
  platform::ClearToneHistory();
  EXPECT_EQ(Run(20, 10, 44, 7), 0);
}

TEST_F(RecordListTest, TypedTextFindsTheFirstKeyAtOrAfterItAndBackspaceSearchesAgain) {
  Fill({{"JONES", 1}, {"SANDS", 2}, {"SMALL", 3}, {"SMITH", 4}, {"TAYLOR", 5}});
  StandOn(0);
  // The searches run S, SM, S, SZ and SZZ and find records 2, 3, 2, 5 and 5. The first middle
  // seen, record 1, is the start position.
  keys = {'s', 'm', key::Backspace, 'z', 'z', key::Enter};
  std::vector<int32_t> middles;
  beforeEachKey = [&] { middles.push_back(ListRowRecord(CurrentRecordListView().middle)); };
  EXPECT_EQ(Run(20, 10, 44, 7), 5);
  // Typing beyond every key shows the last entry.
  EXPECT_EQ(middles, (std::vector<int32_t>{1, 2, 3, 2, 5, 5}));
}

TEST_F(RecordListTest, AnEmptyDisplayLineSwitchesToKeysOnlyWhereSidewaysScrollingBeeps) {
  Fill({{"ALPHA", 1}, {"BETA", 2}});
  emptyLines = true;
  StandOn(0);
  keys = {key::Right, key::Left, key::Enter};
  bool brief = false;
  std::string middle;
  beforeEachKey = [&] {
    brief = CurrentRecordListView().brief;
    middle = ListRowText(CurrentRecordListView().middle);
  };
  platform::ClearToneHistory();
  EXPECT_EQ(Run(20, 10, 44, 7), 1);
  EXPECT_TRUE(brief);
  EXPECT_EQ(middle.substr(0, 6), "ALPHA ");
  EXPECT_TRUE(StepBeeped());
  // The view can still be read after the list has closed. Right and Left were both refused, so the
  // offset is still 1.
  EXPECT_EQ(CurrentRecordListView().offset, 1);
}

TEST_F(RecordListTest, SidewaysScrollingStopsAtTheEndsOfTheLine) {
  Fill({{"A", 1}});
  StandOn(0);
  // Right once, Tab to the far end, Right refused there; Shift-Tab back.
  keys = {key::Right, key::CtrlRight};
  // From offset 12 the far end at 211 is 199 columns away, so thirty Tabs reach it if each moves
  // at least seven. The Right that follows must then be refused.
  for (int i = 0; i < 30; ++i) keys.push_back(key::Tab);
  keys.push_back(key::Right);
  std::vector<int> offsets;
  beforeEachKey = [&] { offsets.push_back(CurrentRecordListView().offset); };
  platform::ClearToneHistory();
  Run(20, 10, 44, 7);
  ASSERT_GE(offsets.size(), 4u);
  EXPECT_EQ(offsets[1], 2);
  EXPECT_EQ(offsets[2], 12);
  EXPECT_EQ(offsets.back(), 255 - 44) << "the last column shown is the line's 254th";
  EXPECT_TRUE(StepBeeped());
}

TEST_F(RecordListTest, ZoomTwiceReturnsAndResizeAndMoveChangeTheGeometryTheyReturnTo) {
  std::vector<Entry> entries;
  // Letters repeat after 26 entries, so A to D have two keys each and take positions 0 to 7.
  // Position 10 is then G6, which is record 7.
  for (int i = 0; i < 30; ++i)
    entries.push_back({std::string(1, static_cast<char>('A' + i % 26)) + std::to_string(i), i + 1});
  Fill(entries);
  StandOn(10);
  const int32_t middleRecord = slots[kFile];
  // Enter ends the resizing and Esc the moving, and both keep the change. Entry n of the three
  // vectors is the state before key n, so 3 shows the resize box and 7 the move box.
  keys = {key::AltZ, key::AltZ,  key::AltR, key::Up,  key::Right, key::Enter,
          key::AltM, key::Right, key::Down, key::Esc, key::Enter};
  std::vector<RecordListView> views;
  std::vector<int32_t> middles;
  std::vector<std::string> screens;
  beforeEachKey = [&] {
    screens.push_back(platform::RenderText());
    views.push_back(CurrentRecordListView());
    middles.push_back(ListRowRecord(CurrentRecordListView().middle));
  };
  EXPECT_EQ(Run(20, 6, 44, 9), middleRecord);
  ASSERT_GE(views.size(), 5u);
  EXPECT_EQ(views[1].width, 78);
  EXPECT_EQ(views[1].height, 21);
  EXPECT_EQ(views[2].left, 20);
  EXPECT_EQ(views[2].height, 9) << "Alt-Z twice";
  const RecordListView& last = views.back();
  EXPECT_EQ(last.height, 7) << "resize: one step up";
  EXPECT_EQ(last.middle, 4);
  EXPECT_EQ(last.width, 45) << "resize: one step right";
  EXPECT_EQ(last.left, 21) << "move: one column right";
  EXPECT_EQ(last.top, 7) << "move: one row down";
  for (int32_t m : middles) EXPECT_EQ(m, middleRecord) << "the current record stays in the middle";
  // The boxes of the two modes, while they run.
  EXPECT_NE(screens[3].find(" Resize "), std::string::npos) << screens[3];
  EXPECT_NE(screens[3].find("Use ←→↑↓"), std::string::npos);
  EXPECT_NE(screens[3].find("◄─┘ when finished."), std::string::npos);
  EXPECT_NE(screens[7].find(" Move "), std::string::npos) << screens[7];
}

TEST_F(RecordListTest, WithoutTheApplicationsRoutinesTheListIsNotShown) {
  Fill({{"A", 1}});
  StandOn(0);
  SetListLineBuilder(nullptr);
  EXPECT_EQ(Run(20, 10, 44, 7), -1);
  EXPECT_EQ(TopWindow(), nullptr);
}

TEST_F(RecordListTest, ARecordReadUnderAnotherUsersLockBlinks) {
  Fill({{"A", 1}, {"B", 2}});
  StandOn(0);
  // The flag is set anew at each read, so it is up for record 2 alone. The list has to look at it
  // before it reads the next record.
  SetListRecordReader([](int file) {
    recordRead = slots[file];
    StatusFieldLocked = recordRead == 2;
  });
  keys = {key::Enter};
  std::string attributes;
  int32_t second = 0;
  beforeEachKey = [&] {
    WindowRow(6, 44, &attributes);
    second = ListRowRecord(5);
  };
  EXPECT_EQ(Run(20, 10, 44, 7), 1);
  // A record read under a lock is listed with its number negated, and the blink bit 0x80 is added
  // to its row's attribute.
  EXPECT_EQ(second, -2);
  EXPECT_EQ(static_cast<uint8_t>(attributes[0]), FieldAttributes().active | 0x80);
  StatusFieldLocked = false;
}

TEST(RecordLine, FieldsFollowInTableOrderWithoutMemosOrHiddenFieldsAndStopAt252) {
  // The memo is left out for its kind, and Top because its 5 is above the 1 passed in the call.
  // Each field that remains is preceded by a space, a bar and a space, the first one too.
  const RecordLineField fields[] = {{'C', 0, "5X", "Smith"},
                                    {'M', 0, "76*9", "\x01\x00\x00\x00"},
                                    {'C', 5, "3X", "Top"},
                                    {'N', 0, "3#", " 42"}};
  char line[256];
  BuildRecordLine(line, fields, 4, 1);
  EXPECT_EQ(std::string(line), " \xB3 Smith \xB3  42");
  std::string wide(80, 'W');
  const RecordLineField many[] = {{'C', 0, "80X", wide.c_str()},
                                  {'C', 0, "80X", wide.c_str()},
                                  {'C', 0, "80X", wide.c_str()},
                                  {'C', 0, "80X", wide.c_str()}};
  // Each field takes 3 + 80 = 83 characters, so three fill 249 and the fourth would lead to 332.
  // The limit of 252 leaves room for the fourth separator but not for its text.
  BuildRecordLine(line, many, 4, 0);
  EXPECT_EQ(std::strlen(line), 252u);
}

}  // namespace
}  // namespace qv
