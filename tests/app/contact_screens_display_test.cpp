// The contact screens painted from a known record, checked cell by cell
// over the screen backgrounds of the shipped window file: every field at
// its place and width in its colour, the screen marks, and every other cell
// of the background left as it was drawn.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/contact_screens.h"
#include "records/field_tables.h"
#include "app/program.h"
#include "records/screen_layout.h"
#include "entry/screen_edit.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "screen/colour_set.h"
#include "screen/window.h"
#include "screen/window_file.h"
#include "tests/records/test_files.h"
#include "app/screen_state.h"

namespace qv {
namespace {

constexpr uint8_t kActive = 0x2E, kInactive = 0x3B;
constexpr char kMark = static_cast<char>(0xFB);

void Set(int file, const char* name, const std::string& text) {
  FieldVar* field = FindField(file, name);
  ASSERT_NE(field, nullptr) << name;
  std::string padded = text;
  padded.resize(field->length, ' ');
  std::memcpy(field->value, padded.data(), field->length);
}

// A value that fills the whole field and tells where it came from: the
// field's name, then the row, then letters.
std::string Filler(const FieldVar& field, int row) {
  std::string text = std::string(field.name) + std::to_string(row);
  for (int i = 0; static_cast<int>(text.size()) < field.length; ++i)
    text += static_cast<char>('a' + i % 26);
  return text.substr(0, field.length);
}

// Every text field of the file filled, dates and flags given real values.
void FillRecord(int file, int row) {
  FieldTable& table = File(file).Table();
  for (int i = 0; i < table.fieldCount; ++i) {
    const FieldVar& f = table.fields[i];
    if (f.type == 'C') Set(file, f.name, Filler(f, row));
  }
  for (const char* date : {"BIRTHDAY", "MARRIED", "WHDY"})
    if (FindField(file, date)) Set(file, date, "122519" + std::to_string(70 + row));
}

// What the test expects a field to show: its stored text cut to the cells
// the field takes, a date with its slashes, the initial with its point.
std::string Expected(const ScreenField& place, int file) {
  const FieldVar& f = *FindField(file, place.field.Layout().name);
  const std::string stored(f.value, f.length);
  if (std::strcmp(f.picture, "##/##/####") == 0)
    return stored.substr(0, 2) + "/" + stored.substr(2, 2) + "/" + stored.substr(4, 4);
  if (std::strcmp(f.picture, "U.") == 0) return stored + ".";
  return stored.substr(0, place.displayWidth);
}

struct Cell {
  char character;
  uint8_t attribute;
};

Cell At(Window* w, int column, int row) {
  const uint8_t* cell = w->buffer + ((row - 1) * w->canvasWidth + (column - 1)) * 2;
  return {static_cast<char>(cell[0]), cell[1]};
}

class ContactScreensDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::StartHeadlessDisplay(25, true);
    platform::UseVirtualClock(1990, 12, 25, 10, 0, 0);
    StartAllModules();
    ContactScreensInit();
    FieldAttributes().active = kActive;
    FieldAttributes().inactive = kInactive;
    ScreenWindows().path = std::string(QV_BUILD_DIR) + "/LS.ZVW";
    ASSERT_EQ(LoadWindowFile(ScreenWindows()), WindowFileResult::Loaded);
    for (int file = 1; file <= kApplicationFileCount; ++file) {
      File(file).RecordLength();
      File(file).Clear();
      FillRecord(file, 0);
    }
    // Marks: the contact counts scheduled items and categories but no
    // history; the current records of files 3 and 7 say the opposite, so
    // that the list screen on show is seen to take the contact's flag.
    Set(1, "IS1OPEN", std::string(1, kMark));
    Set(1, "IS3OPEN", std::string(1, kMark));
    Set(1, "IS4OPEN", std::string(1, kMark));
    Set(1, "IS7OPEN", " ");
    Set(1, "RECORD_NO", "        42");
    Set(2, "IS2OPEN", std::string(1, kMark));
    Set(3, "IS3OPEN", " ");
    Set(4, "IS4OPEN", std::string(1, kMark));
    Set(5, "IS5OPEN", " ");
    Set(6, "IS6OPEN", std::string(1, kMark));
    Set(7, "IS7OPEN", std::string(1, kMark));
    Set(1, "MIDDLE_INITIAL", "Q");
  }
  void TearDown() override { CloseWindowSet(ScreenWindows()); }

  // The background of a screen as the window file drew it.
  std::vector<Cell> Snapshot(Window* w) {
    std::vector<Cell> cells;
    for (int row = 1; row <= w->canvasHeight; ++row)
      for (int column = 1; column <= w->canvasWidth; ++column) cells.push_back(At(w, column, row));
    return cells;
  }

  struct Expectation {
    int column, row;
    std::string text;
    uint8_t attribute;
  };

  void Paint(int screen, int listRows) {
    for (int file = 1; file <= kScreenCount; ++file) {
      if (file != screen || !IsListScreen(screen)) {
        ShowScreenFields(file, screen, 0);
        continue;
      }
      for (int row = 0; row < listRows; ++row) {
        FillRecord(file, row);
        expected_rows_.push_back(row);
        for (const ScreenField& place : kScreenFields)
          if (place.screen == screen)
            expected_.push_back({place.column, place.row + row, Expected(place, file), kActive});
        ShowScreenFields(file, screen, row);
      }
    }
  }

  void ExpectScreen(int screen) {
    SCOPED_TRACE("screen " + std::to_string(screen));
    Window* w = ScreenWindow(screen);
    ASSERT_NE(w, nullptr);
    const std::vector<Cell> background = Snapshot(w);
    if (screen > 1)
      for (const ScreenField& place : kContactHeaderFields)
        expected_.push_back({place.column, place.row, Expected(place, 1), kInactive});
    for (const ScreenField& place : kScreenFields) {
      if (place.screen != screen || place.memoRows > 0 || IsListScreen(screen)) continue;
      const bool recordNo = place.field == FieldRef(contact::RECORD_NO);
      expected_.push_back(
          {place.column, place.row, Expected(place, screen), recordNo ? uint8_t{0x1F} : kActive});
    }
    // Screen 1's e-mail address: this contact keeps none.
    if (screen == 1)
      expected_.push_back({kPreferredEmailPlace.column, kPreferredEmailPlace.row,
                           std::string(kPreferredEmailPlace.width, ' '), kActive});
    // Marks: screen 3 on show takes the contact's IS3OPEN, and so on.
    const char* flags[] = {"",        "IS1OPEN", "IS2OPEN", "IS3OPEN",
                           "IS4OPEN", "IS5OPEN", "IS6OPEN", "IS7OPEN"};
    for (int marked = 1; marked <= kScreenCount; ++marked) {
      const int from = (marked == screen && IsListScreen(screen)) ? 1 : marked;
      expected_.push_back({ScreenMarkColumn(marked), ScreenMarkRow(screen),
                           std::string(1, FindField(from, flags[marked])->value[0]),
                           marked == screen ? uint8_t{0x87} : uint8_t{0x07}});
    }
    Paint(screen, kListRows);

    std::vector<bool> covered(background.size(), false);
    for (const Expectation& e : expected_) {
      for (std::size_t i = 0; i < e.text.size(); ++i) {
        const int column = e.column + static_cast<int>(i);
        const Cell cell = At(w, column, e.row);
        EXPECT_EQ(cell.character, e.text[i])
            << "column " << column << " row " << e.row << " in " << e.text;
        EXPECT_EQ(cell.attribute, e.attribute) << "column " << column << " row " << e.row;
        covered[static_cast<std::size_t>((e.row - 1) * w->canvasWidth + column - 1)] = true;
      }
    }
    // Nothing else changed: no field runs over a label or the frame.
    for (std::size_t i = 0; i < background.size(); ++i) {
      if (covered[i]) continue;
      const Cell now =
          At(w, static_cast<int>(i % w->canvasWidth) + 1, static_cast<int>(i / w->canvasWidth) + 1);
      EXPECT_EQ(now.character, background[i].character)
          << "column " << i % w->canvasWidth + 1 << " row " << i / w->canvasWidth + 1;
      EXPECT_EQ(now.attribute, background[i].attribute);
    }
  }

  std::vector<Expectation> expected_;
  std::vector<int> expected_rows_;
};

TEST_F(ContactScreensDisplay, ContactScreen) {
  ExpectScreen(1);
  // The record number stands in its own colour; the initial with its point.
  EXPECT_EQ(At(ScreenWindow(1), 71, 4).character, '2');
  EXPECT_EQ(At(ScreenWindow(1), 24, 4).character, '.');
}
TEST_F(ContactScreensDisplay, SecondAddressScreen) { ExpectScreen(2); }
TEST_F(ContactScreensDisplay, ScheduleScreenWithFourteenRows) { ExpectScreen(3); }
TEST_F(ContactScreensDisplay, CategoriesScreenWithFourteenRows) { ExpectScreen(4); }
TEST_F(ContactScreensDisplay, FirstNotesScreen) { ExpectScreen(5); }
TEST_F(ContactScreensDisplay, SecondNotesScreen) { ExpectScreen(6); }
TEST_F(ContactScreensDisplay, HistoryScreenWithFourteenRows) { ExpectScreen(7); }

TEST_F(ContactScreensDisplay, EmptyListRowsAreBlank) {
  // A row that held an item, then an empty row, then the first row emptied
  // and the second filled again: the separator of the time follows the row.
  for (int screen : {3, 4, 7}) {
    SCOPED_TRACE("screen " + std::to_string(screen));
    Window* w = ScreenWindow(screen);
    ASSERT_NE(w, nullptr);
    const std::vector<Cell> background = Snapshot(w);
    ShowScreenFields(screen, screen, 0);
    File(screen).Clear();
    ShowScreenFields(screen, screen, 1);
    ShowScreenFields(screen, screen, 0);
    FillRecord(screen, 1);
    ShowScreenFields(screen, screen, 1);
    for (int column = 2; column < w->canvasWidth; ++column) {
      if (At(w, column, kListFirstRow).character == ' ') continue;
      // What the empty row shows is blank, whatever the background holds.
      ADD_FAILURE() << "column " << column << " of an empty row shows '"
                    << At(w, column, kListFirstRow).character << "'";
    }
    if (screen == 4) continue;
    const int separator = screen == 3 ? 25 : 16;
    EXPECT_EQ(At(w, separator, kListFirstRow + 1).character, ':');
    for (int row : {kListFirstRow, kListFirstRow + 1}) {
      const std::size_t cell = static_cast<std::size_t>((row - 1) * w->canvasWidth + separator - 1);
      EXPECT_EQ(At(w, separator, row).attribute, background[cell].attribute) << "row " << row;
    }
  }
}

TEST_F(ContactScreensDisplay, KeyHintsNameOnlyKeysThatWorkWhileBrowsing) {
  // The screens are browsed from the menu bar, where Esc asks to quit and
  // F10 does nothing: a hint must not offer them as in a screen edit.
  for (int screen = 1; screen <= kScreenCount; ++screen) {
    Window* w = ScreenWindow(screen);
    ASSERT_NE(w, nullptr);
    std::string hints;
    for (int column = 1; column <= w->canvasWidth; ++column)
      hints += At(w, column, w->canvasHeight - 1).character;
    SCOPED_TRACE("screen " + std::to_string(screen) + ":" + hints);
    EXPECT_NE(hints.find("F1 Help"), std::string::npos);
    EXPECT_EQ(hints.find("F10"), std::string::npos);
    EXPECT_EQ(hints.find("Esc"), std::string::npos);
  }
}

TEST_F(ContactScreensDisplay, TheCurrentRecordsRowStandsOutWhileBrowsing) {
  constexpr uint8_t kEdit = 0x4E;
  FieldAttributes().edit = kEdit;
  for (int screen : {3, 4, 7}) {
    SCOPED_TRACE("screen " + std::to_string(screen));
    Window* w = ScreenWindow(screen);
    const int column = 3;  // the first field of every list row
    const auto paintRows = [screen] {
      for (int row = 0; row < 3; ++row) {
        FillRecord(screen, row);
        ShowScreenFields(screen, screen, row);
      }
    };
    File(screen).recordPresent = true;
    File(screen).currentRow = 2;
    paintRows();
    EXPECT_EQ(At(w, column, kListFirstRow).attribute, kActive);
    EXPECT_EQ(At(w, column, kListFirstRow + 1).attribute, kEdit);
    EXPECT_EQ(At(w, column, kListFirstRow + 2).attribute, kActive);
    // A screen edit colours only the field being typed; a screen without a
    // record of the contact has no current row.
    ScreenEdit().active = true;
    paintRows();
    EXPECT_EQ(At(w, column, kListFirstRow + 1).attribute, kActive);
    ScreenEdit().active = false;
    File(screen).recordPresent = false;
    paintRows();
    EXPECT_EQ(At(w, column, kListFirstRow + 1).attribute, kActive);
    File(screen).currentRow = 1;
  }
}

int memoScreen = 0;
void RememberMemo(int screen) { memoScreen = screen; }

TEST_F(ContactScreensDisplay, MemoAreasAreLeftToTheMemoDisplay) {
  SetMemoDisplayHook(RememberMemo);
  for (int screen : {1, 5, 6}) {
    memoScreen = 0;
    ShowScreenFields(screen, screen, 0);
    EXPECT_EQ(memoScreen, screen);
  }
  memoScreen = 0;
  ShowScreenFields(1, 2, 0);
  ShowScreenFields(5, 1, 0);
  EXPECT_EQ(memoScreen, 0) << "other screens and marks show no memo";
  SetMemoDisplayHook(nullptr);
}

TEST_F(ContactScreensDisplay, StoredBytesOutsideThePictureAreShownAsTheyAre) {
  // Written by another program: a byte the coded text would take as an
  // escape, control characters and a zero byte in the middle of a field.
  FieldVar* company = FindField(1, "COMPANY");
  std::memcpy(company->value,
              "\xFF\x01\x1B"
              "ab\0cd",
              8);
  FieldVar* birthday = FindField(1, "BIRTHDAY");
  std::memcpy(birthday->value,
              "1x\xFF"
              "5",
              4);
  ShowScreenFields(1, 1, 0);
  Window* w = ScreenWindow(1);
  EXPECT_EQ(static_cast<uint8_t>(At(w, 12, 3).character), 0xFF);
  EXPECT_EQ(At(w, 13, 3).character, '\x01');
  EXPECT_EQ(At(w, 16, 3).character, 'b');
  EXPECT_EQ(At(w, 18, 11).character, '1');
  EXPECT_EQ(static_cast<uint8_t>(At(w, 21, 11).character), 0xFF);
}

}  // namespace
}  // namespace qv
