// Where the fields of the seven contact screens stand.  This table is the
// contract between the screen backgrounds of "LS.ZVW" (drawn in
// resources/LS.zvw.txt) and the code that shows and edits the fields: the
// resource compiler refuses a background whose labels cover a field's area,
// and the data-entry code places its fields from the same numbers.
//
// Every screen window of "LS.ZVW" has its canvas at column 1, row 1, so a
// field's position is the same relative to its window and on the screen.
//
// displayWidth is the number of cells the field takes on the screen: the
// edit width where the screen gives one, otherwise the width of the field's
// expanded picture (a "##/##/####" date takes 10 cells).  editWidth is the
// width handed to the field editor, 0 meaning "the whole picture".  A memo
// takes memoRows rows of displayWidth cells.  On the list screens 3, 4 and 7
// a field stands on each of the kListRows rows from kListFirstRow down.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "formats/screen_layout_check.h"
#include "records/field_tables.h"

namespace qv {

struct ScreenField {
  uint8_t screen;  // 1..7: the screen the field is shown on
  FieldRef field;  // the field and the application file its value comes from
  uint8_t column;
  uint8_t row;
  uint8_t displayWidth;
  uint8_t editWidth;  // 0 = whole picture
  uint8_t memoRows;   // 0 for a one-line field
  uint8_t help;       // help window of "LS.ZVH"; 0 = display only
};

inline constexpr int kScreenCount = 7;
inline constexpr int kListFirstRow = 7;
inline constexpr int kListRows = 14;

inline constexpr bool IsListScreen(int screen) { return screen == 3 || screen == 4 || screen == 7; }

// The row of seven screen marks, one cell each, stands on every screen: row
// 3 on screen 1, row 2 on the others; the mark of screen k is at column
// 57 + 3k (60, 63, ... 78).
inline constexpr int ScreenMarkRow(int screen) { return screen == 1 ? 3 : 2; }
inline constexpr int ScreenMarkColumn(int markedScreen) { return 57 + 3 * markedScreen; }

// The fields of screen 1's record shown at the top of screens 2 to 7.
inline constexpr std::array<ScreenField, 6> kContactHeaderFields = {{
    {0, contact::COMPANY, 12, 2, 40, 0, 0, 0},
    {0, contact::NAME, 12, 3, 40, 0, 0, 0},
    {0, contact::TITLE, 12, 4, 40, 0, 0, 0},
    {0, contact::BIRTHDAY, 65, 3, 10, 0, 0, 0},
    {0, contact::MARRIEDYND, 63, 4, 1, 0, 0, 0},
    {0, contact::MARRIED, 69, 4, 10, 0, 0, 0},
}};

// The fields of each screen in display and edit order.
inline constexpr std::array<ScreenField, 67> kScreenFields = {{
    // Screen 1: the contact.
    {1, contact::COMPANY, 12, 3, 29, 29, 0, 1},
    {1, contact::FIRST_NAME, 12, 4, 10, 0, 0, 2},
    {1, contact::MIDDLE_INITIAL, 23, 4, 2, 0, 0, 3},
    {1, contact::LAST_NAME, 26, 4, 15, 15, 0, 4},
    {1, contact::SALUTATION, 54, 4, 4, 0, 0, 40},
    {1, contact::AKA, 12, 5, 29, 29, 0, 5},
    {1, contact::TITLE, 12, 6, 29, 29, 0, 6},
    {1, contact::PHONE1, 12, 7, 25, 0, 0, 7},
    {1, contact::PHONE2, 12, 8, 25, 0, 0, 7},
    {1, contact::FAX1, 12, 9, 25, 0, 0, 8},
    {1, contact::FAX2, 12, 10, 25, 0, 0, 8},
    {1, contact::ADDRESS1, 48, 5, 31, 31, 0, 9},
    {1, contact::ADDRESS2, 48, 6, 31, 31, 0, 10},
    {1, contact::ADDRESS3, 48, 7, 31, 31, 0, 11},
    {1, contact::CITY, 48, 8, 31, 31, 0, 12},
    {1, contact::STATE, 48, 9, 15, 15, 0, 13},
    {1, contact::ZIPCODE, 69, 9, 10, 0, 0, 14},
    {1, contact::COUNTRY, 48, 10, 31, 31, 0, 15},
    {1, contact::BIRTHDAY, 18, 11, 10, 0, 0, 16},
    {1, contact::MARRIEDYND, 48, 11, 1, 0, 0, 39},
    {1, contact::MARRIED, 50, 11, 10, 0, 0, 37},
    {1, contact::SPOUSES_NAME, 64, 11, 15, 0, 0, 17},
    {1, contact::NOTES, 3, 13, 76, 0, 9, 18},
    {1, contact::RECORD_NO, 62, 4, 10, 0, 0, 0},
    // Screen 2: second address, associates and referral.
    {2, second_address::ADDRESS2KIND, 41, 7, 1, 0, 0, 19},
    {2, second_address::ADDRESS12, 12, 8, 31, 31, 0, 20},
    {2, second_address::ADDRESS22, 12, 9, 31, 31, 0, 21},
    {2, second_address::ADDRESS32, 12, 10, 31, 31, 0, 22},
    {2, second_address::CITY2, 12, 11, 31, 31, 0, 23},
    {2, second_address::STATE2, 12, 12, 31, 31, 0, 24},
    {2, second_address::ZIPCODE2, 12, 13, 10, 0, 0, 25},
    {2, second_address::MOBILEPHONE, 17, 16, 26, 0, 0, 26},
    {2, second_address::PAGER, 17, 17, 26, 0, 0, 27},
    {2, second_address::REFERRAL, 17, 18, 26, 26, 0, 28},
    {2, second_address::OTHERNOTES, 3, 20, 40, 40, 0, 29},
    {2, second_address::ASSOCIATE1, 53, 7, 26, 26, 0, 30},
    {2, second_address::ASSOC1TITLE, 53, 8, 26, 26, 0, 31},
    {2, second_address::ASSOC1PHONE, 53, 9, 26, 26, 0, 32},
    {2, second_address::ASSOC1FAX, 53, 10, 26, 26, 0, 33},
    {2, second_address::ASSOCIATE2, 53, 12, 26, 26, 0, 30},
    {2, second_address::ASSOC2TITLE, 53, 13, 26, 26, 0, 31},
    {2, second_address::ASSOC2PHONE, 53, 14, 26, 26, 0, 32},
    {2, second_address::ASSOC2FAX, 53, 15, 26, 26, 0, 33},
    {2, second_address::ASSOCIATE3, 53, 17, 26, 26, 0, 30},
    {2, second_address::ASSOC3TITLE, 53, 18, 26, 26, 0, 31},
    {2, second_address::ASSOC3PHONE, 53, 19, 26, 26, 0, 32},
    {2, second_address::ASSOC3FAX, 53, 20, 26, 26, 0, 33},
    // Screen 3: scheduled calls, meetings and to-do items (a list).
    {3, schedule::WHT, 3, 7, 8, 0, 0, 34},
    {3, schedule::WHDY, 12, 7, 10, 0, 0, 34},
    {3, schedule::HR, 23, 7, 2, 0, 0, 34},
    {3, schedule::TMIN, 26, 7, 1, 0, 0, 34},
    {3, schedule::MIN, 27, 7, 1, 0, 0, 34},
    {3, schedule::AM, 28, 7, 2, 0, 0, 34},
    {3, schedule::DSC, 31, 7, 48, 48, 0, 34},
    // Screen 4: the contact's categories (a list).
    {4, contact_category::CTGRY, 3, 7, 40, 0, 0, 35},
    // Screens 5 and 6: free notes.
    {5, notes5::CNCRNG5, 34, 6, 20, 0, 0, 36},
    {5, notes5::NOTES_SCRN5, 3, 7, 76, 0, 14, 36},
    {6, notes6::CNCRNG6, 33, 6, 20, 0, 0, 36},
    {6, notes6::NOTES_SCRN6, 3, 7, 76, 0, 14, 36},
    // Screen 7: history of completed items (a list).
    {7, history::WHDY, 3, 7, 10, 0, 0, 38},
    {7, history::HR, 14, 7, 2, 0, 0, 38},
    {7, history::TMIN, 17, 7, 1, 0, 0, 38},
    {7, history::MIN, 18, 7, 1, 0, 0, 38},
    {7, history::AM, 19, 7, 2, 0, 0, 38},
    {7, history::WHT, 22, 7, 8, 0, 0, 38},
    {7, history::RSLT, 31, 7, 7, 0, 0, 38},
    {7, history::DSC, 39, 7, 40, 40, 0, 34},
}};

// Screen 1 shows the contact's preferred e-mail address (of those it keeps,
// records/kept_properties.h) on row 2, display only: its place.
struct ScreenPlace {
  uint8_t screen, column, row, width;
};
inline constexpr ScreenPlace kPreferredEmailPlace = {1, 12, 2, 46};

// Every field area of the seven screens: the screen's own fields, the
// contact header on screens 2 to 7, the seven screen marks and screen 1's
// e-mail address.
inline std::vector<FieldArea> AllFieldAreas() {
  static const char* const kMarkNames[kScreenCount] = {"mark 1", "mark 2", "mark 3", "mark 4",
                                                       "mark 5", "mark 6", "mark 7"};
  std::vector<FieldArea> areas;
  for (const ScreenField& field : kScreenFields) {
    int rows = field.memoRows > 0 ? field.memoRows : 1;
    if (IsListScreen(field.screen) && field.row == kListFirstRow) rows = kListRows;
    areas.push_back({field.screen, field.field.Layout().name, field.column, field.row,
                     field.displayWidth, rows});
  }
  for (int screen = 1; screen <= kScreenCount; ++screen) {
    if (screen > 1)
      for (const ScreenField& field : kContactHeaderFields)
        areas.push_back(
            {screen, field.field.Layout().name, field.column, field.row, field.displayWidth, 1});
    for (int marked = 1; marked <= kScreenCount; ++marked)
      areas.push_back(
          {screen, kMarkNames[marked - 1], ScreenMarkColumn(marked), ScreenMarkRow(screen), 1, 1});
  }
  const ScreenPlace& email = kPreferredEmailPlace;
  areas.push_back({email.screen, "e-mail", email.column, email.row, email.width, 1});
  return areas;
}

}  // namespace qv
