/*
 * Draws a month grid in a pop-up window and runs the key loop that moves the selected day.
 * ShowCalendar owns one CalendarState for the whole visit. CalendarMonthOf derives the layout from
 * the selected day, and the Draw functions paint window, heading, weeks and borders from that
 * state alone. A move inside the month repaints the same window, while a move to another month
 * closes it and opens a new one of the right height. On Enter the selected day goes out through
 * the three installed hooks, which live for the whole process.
 */
#include "entry/calendar.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "platform/cp437.h"
#include "console/keyboard.h"
#include "screen/window.h"
#include "util/sound.h"

namespace qv {

namespace {

// What the calendar asks of the application: the field it was opened
// from, where a picked date goes and which fields take one.
struct CalendarHooks {
  CalendarTargetFunction calendarTargetHook = nullptr;
  CalendarStoreFunction calendarStoreHook = nullptr;
  CalendarAcceptsFunction calendarAcceptsHook = nullptr;
};
CalendarHooks calendarHooks;

// The window: no frame (the grid draws its own), shadow, 29 columns; the
// height is 5 rows of heading and borders plus two rows a week.
constexpr int kCalendarX = 37;
constexpr int kCalendarY = 4;
// Seven day cells of 3 columns, 6 separators between them and 2 border columns: 21 + 6 + 2 = 29.
constexpr int kCalendarWidth = 29;
constexpr int kInnerWidth = kCalendarWidth - 2;
// Weeks stand on the even rows from here (6, 8, 10 ...) and the rules between them on the odd
// rows. CalendarClick relies on this as much as DrawDays does.
constexpr int kFirstWeekRow = 6;
// Each mark is 8 characters wide, so it fills columns 21 to 28 and leaves the corner in column 29
// intact.
constexpr int kMarkColumn = 21;

constexpr uint8_t kCalendarAttribute = 0x30;  // black on cyan
constexpr uint8_t kDateLineAttribute = 0x31;  // blue on cyan
constexpr uint8_t kSelectedAttribute = 0x3E;  // yellow on cyan
constexpr uint8_t kHintAttribute = 0x4E;      // yellow on red
constexpr uint8_t kHintEdgeAttribute = 0x43;  // the half blocks join cyan to red
constexpr uint8_t kShadowAttribute = 0x08;

// Except between a move and the redraw, `view` is the month that holds `selected`. The drawing
// code takes the day from one and the month and year from the other, so they must agree.
struct CalendarState {
  Window* window = nullptr;
  CalendarMonth view;
  DayNumber selected = 0;
  bool hint = true;  // until the first move
};

// Box-drawing text, written readably here and kept as CP437.
std::string Box(std::string_view utf8) { return Utf8ToCp437(utf8); }

std::string Repeat(std::string_view piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

// The rows between the parts of the grid, in single lines inside the
// double outer border.
std::string GridLine(std::string_view cross) {
  // The cross arrives already converted to CP437, as the callers pass it through Box. The line
  // comes to 1 + 7 * 3 + 6 + 1 = 29 characters.
  std::string line = Box("╟");
  for (int day = 0; day < 7; ++day) {
    line += Repeat(Box("─"), 3);
    line += day < 6 ? std::string(cross) : Box("╢");
  }
  return line;
}

std::string Centred(std::string_view text, int width) {
  if (static_cast<int>(text.size()) >= width) return std::string(text.substr(0, width));
  // An odd surplus puts the extra blank on the left: 12 characters in 27 leave 15, so 8 go before
  // and 7 after. The result fills the width exactly, which wipes a longer date drawn earlier.
  const int surplus = width - static_cast<int>(text.size());
  return std::string((surplus + 1) / 2, ' ') + std::string(text) + std::string(surplus / 2, ' ');
}

std::string TrimmedRight(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return std::string(text);
}

void Write(const std::string& text, uint8_t attribute, int x, int y, Window* w) {
  WriteText(text.c_str(), attribute, x, y, w);
}

// Five weeks give 15 rows and six give 17. The last row is the bottom border, directly below the
// last week.
int WindowHeight(const CalendarMonth& view) { return 5 + 2 * view.weekRows; }

void DrawTopBorder(const CalendarState& s) {
  Write(Box("╔") + Repeat(Box("═"), kInnerWidth) + Box("╗"), kCalendarAttribute, 1, 1, s.window);
  // The border has just been drawn in full, so once the hint is off this repaint also erases it.
  if (!s.hint) return;
  Write(Box("▌"), kHintEdgeAttribute, 3, 1, s.window);
  Write("F1 = ShortCut Key List.", kHintAttribute, 4, 1, s.window);
  Write(Box("▐"), kHintEdgeAttribute, 27, 1, s.window);
}

void DrawDateLine(const CalendarState& s) {
  const DateParts d = DayNumberToDate(s.selected);
  const std::string date = TrimmedRight(MonthNameAt(s.view.month)) + " " + std::to_string(d.day) +
                           ", " + std::to_string(s.view.year) + ":";
  Write(Box("║"), kCalendarAttribute, 1, 2, s.window);
  Write(Centred(date, kInnerWidth), kDateLineAttribute, 2, 2, s.window);
  Write(Box("║"), kCalendarAttribute, kCalendarWidth, 2, s.window);
}

void DrawWeekdayLine(const CalendarState& s) {
  static constexpr const char* kShort[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kCapitals[7] = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};
  const int selected = WeekdayOf(s.selected);
  Write(GridLine(Box("┬")), kCalendarAttribute, 1, 3, s.window);
  Write(Box("║") + Repeat(Box("   │"), 6) + Box("   ║"), kCalendarAttribute, 1, 4, s.window);
  for (int day = 1; day <= 7; ++day) {
    const bool chosen = day == selected;
    // Cell n starts at column 4n - 2: Sunday at 2, Saturday at 26. DrawDays and CalendarClick use
    // the same spacing.
    Write(chosen ? kCapitals[day - 1] : kShort[day - 1],
          chosen ? kSelectedAttribute : kCalendarAttribute, 4 * day - 2, 4, s.window);
  }
  Write(GridLine(Box("┼")), kCalendarAttribute, 1, 5, s.window);
}

void DrawDays(const CalendarState& s) {
  const int selectedDay = DayOf(s.selected);
  for (int week = 0; week < s.view.weekRows; ++week) {
    const int row = kFirstWeekRow + 2 * week;
    Write(Box("║") + Repeat(Box("   │"), 6) + Box("   ║"), kCalendarAttribute, 1, row, s.window);
    for (int weekday = 1; weekday <= 7; ++weekday) {
      // Counts cells from the Sunday of the first week. When the 1st is a Wednesday (4), cell 4 of
      // week 0 gives 4 - 4 + 1 = 1, and cell 1 gives -2, which is left blank.
      const int day = week * 7 + weekday - s.view.firstWeekday + 1;
      if (day < 1 || day > s.view.length) continue;
      char number[16];
      std::snprintf(number, sizeof number, "%3d", day);
      Write(number, day == selectedDay ? kSelectedAttribute : kCalendarAttribute, 4 * weekday - 2,
            row, s.window);
    }
    // No rule follows the last week, because the bottom border takes that row.
    if (week + 1 < s.view.weekRows)
      Write(GridLine(Box("┼")), kCalendarAttribute, 1, row + 1, s.window);
  }
}

void DrawBottomBorder(const CalendarState& s) {
  std::string line = Box("╚");
  for (int day = 0; day < 7; ++day) {
    line += Repeat(Box("═"), 3);
    line += day < 6 ? Box("╧") : Box("╝");
  }
  const int row = WindowHeight(s.view);
  Write(line, kCalendarAttribute, 1, row, s.window);
  // Today is read at each drawing, so a calendar left open over midnight shows the right mark at
  // its next repaint.
  const DayNumber today = TodayDayNumber();
  const std::string mark = s.selected < today    ? Box("╡ Past ╞")
                           : s.selected == today ? Box("╡Today!╞")
                                                 : Box("╡Future╞");
  Write(mark, kCalendarAttribute, kMarkColumn, row, s.window);
}

// The parts together cover every row of the window, so a repaint needs no clearing and also
// removes the key list.
void DrawCalendar(const CalendarState& s) {
  DrawTopBorder(s);
  DrawDateLine(s);
  DrawWeekdayLine(s);
  DrawDays(s);
  DrawBottomBorder(s);
}

// Rows 5 to 13 give way to the list of keys until the next key.
void DrawKeyList(const CalendarState& s) {
  static constexpr const char* kLines[7] = {
      "`Esc' for Calendar - THEN:", " 1.Arrow Keys to Chng Date", " 2.PgDn/PgUp    +/-30 Days",
      " 3.Ctl+PgDn/Up  +/- 1 Year", " 4.End/Home     +/- 5 Yrs ", " 5.Ctl+End/Home +/-10 Yrs ",
      " 6.Enter/Esc   Choose/Exit"};
  const std::string rule = Box("╟") + Repeat(Box("─"), kInnerWidth) + Box("╢");
  Write(rule, kCalendarAttribute, 1, 5, s.window);
  for (int i = 0; i < 7; ++i) {
    std::string line(kLines[i]);
    // Pads each line to the inner width so that the right border lines up and no grid characters
    // show through.
    line.resize(kInnerWidth, ' ');
    Write(Box("║") + line + Box("║"), kCalendarAttribute, 1, 6 + i, s.window);
  }
  Write(rule, kCalendarAttribute, 1, 13, s.window);
}

bool OpenCalendarWindow(CalendarState& s) {
  // The layout must be known first, since the number of weeks sets the window's height. The grid
  // is drawn before ShowWindow makes the window visible.
  s.view = CalendarMonthOf(s.selected);
  if (!OpenWindow(0, kCalendarX, kCalendarY, kCalendarWidth, WindowHeight(s.view),
                  kCalendarAttribute, kCalendarAttribute, kShadowAttribute,
                  static_cast<const uint8_t*>(nullptr), 0, nullptr))
    return false;
  s.window = TopWindow();
  DrawCalendar(s);
  ShowWindow(Visibility::Shown, s.window);
  return true;
}

// Days a key moves the selection by; 0 for a key that is no move.
int MoveOf(uint8_t key) {
  // Moves are fixed numbers of days, not calendar months or years: 30 days on from 31 January is 2
  // March in a common year. ShowCalendar takes 0 as the sign to close.
  switch (key) {
    case key::Up: return -7;
    case key::Down: return 7;
    case key::Left: return -1;
    case key::Right: return 1;
    case key::PgUp: return -30;
    case key::PgDn: return 30;
    case key::CtrlPgUp: return -365;
    case key::CtrlPgDn: return 365;
    case key::Home: return -1825;
    case key::End: return 1825;
    case key::CtrlHome: return -3650;
    case key::CtrlEnd: return 3650;
    default: return 0;
  }
}

// A left click on a day of the month picks that day, as moving there and
// pressing Enter would.
bool CalendarClick(CalendarState& calendar, const MouseClick& click, uint8_t* key) {
  CalendarState* s = &calendar;
  if (s->window == nullptr || click.buttons != 1) return false;
  // Turns the screen position into the 1-based window coordinates that the drawing code uses.
  const int x = click.column - s->window->canvasX + 1;
  const int y = click.row - s->window->canvasY + 1;
  // Refuses the rules between weeks, the left border and the separators: columns 5, 9 ... 29 leave
  // remainder 3.
  if (y < kFirstWeekRow || (y - kFirstWeekRow) % 2 != 0 || x < 2 || (x - 2) % 4 == 3) return false;
  const int week = (y - kFirstWeekRow) / 2;
  const int weekday = (x - 2) / 4 + 1;
  // The inverse of DrawDays. With the 1st on a Wednesday, row 8 and column 15 give week 1 and
  // weekday 4, so day 7 + 4 - 4 + 1 = 8.
  const int day = week * 7 + weekday - s->view.firstWeekday + 1;
  if (week >= s->view.weekRows || weekday > 7 || day < 1 || day > s->view.length) return false;
  // Shifts within the month shown: from the 20th, a click on the 8th adds -12.
  s->selected += day - DayOf(s->selected);
  *key = key::Enter;
  return true;
}

uint8_t ReadCalendarKey(CalendarState& s) {
  // The handler refers to `s` and is installed for this one read only, so it cannot outlive the
  // state.
  const ClickHandlerScope clicks(
      [&s](const MouseClick& click, uint8_t* key) { return CalendarClick(s, click, key); });
  return ReadKey();
}

}  // namespace

CalendarMonth CalendarMonthOf(DayNumber n) {
  const DateParts d = DayNumberToDate(n);
  CalendarMonth view;
  view.month = d.month;
  view.year = d.year;
  // The first of the month and days 29 to 31 are composed in the country
  // order, so the layout is the same whatever the order.
  view.firstWeekday = WeekdayOf(DateToDayNumber(ComposeStoredDate(1, d.month, d.year)));
  if (view.firstWeekday < 1 || view.firstWeekday > 7) view.firstWeekday = 1;  // before year 1
  // The longest day that forms a complete date wins, which settles leap years without a table: in
  // a common February 29 to 31 all fail and 28 stays.
  view.length = 28;
  for (int day = 29; day <= 31; ++day)
    if (IsCompleteDate(ComposeStoredDate(day, d.month, d.year))) view.length = day;
  // A 31-day month starting on Friday (6) needs 5 + 31 = 36 cells and so 6 rows; starting on
  // Thursday it needs 35 and fits in 5. A 28-day month starting on Sunday still gets 5 rows, the
  // last one blank.
  view.weekRows = view.firstWeekday - 1 + view.length > 35 ? 6 : 5;
  return view;
}

CalendarTargetFunction SetCalendarTargetHook(CalendarTargetFunction hook) {
  return std::exchange(calendarHooks.calendarTargetHook, hook);
}

CalendarStoreFunction SetCalendarStoreHook(CalendarStoreFunction hook) {
  return std::exchange(calendarHooks.calendarStoreHook, hook);
}

CalendarAcceptsFunction SetCalendarAcceptsHook(CalendarAcceptsFunction hook) {
  return std::exchange(calendarHooks.calendarAcceptsHook, hook);
}

void ShowCalendar(DayNumber n) {
  CalendarState s;
  s.selected = n;
  if (!OpenCalendarWindow(s)) return;
  bool keyList = false;
  for (;;) {
    // Every key counts: a pause that took a key typed meanwhile lost every
    // second one of a burst or of key repeat.
    uint8_t key = ReadCalendarKey(s);
    if (key >= 'a' && key <= 'z') key = static_cast<uint8_t>(key - 'a' + 'A');
    // The key that ends the key list is used up here: it neither moves the selection nor closes
    // the calendar.
    if (keyList) {
      keyList = false;
      DrawCalendar(s);
      continue;
    }
    if (key == key::F1) {
      keyList = true;
      DrawKeyList(s);
      continue;
    }
    const int move = MoveOf(key);
    if (move == 0) {
      // The calendar is closed before the hooks run, so they find it gone from the screen.
      CloseWindow(s.window);
      if (key == key::Enter && calendarHooks.calendarTargetHook &&
          calendarHooks.calendarStoreHook && calendarHooks.calendarAcceptsHook) {
        const CalendarTarget target = calendarHooks.calendarTargetHook();
        if (calendarHooks.calendarAcceptsHook(target.screen, target.fieldNo))
          calendarHooks.calendarStoreHook(DayNumberToStoredDate(s.selected));
      }
      return;
    }
    s.hint = false;
    s.selected += move;
    const DateParts d = DayNumberToDate(s.selected);
    // The year is compared too, since a move of 365 days often lands in the same month of another
    // year.
    if (d.month == s.view.month && d.year == s.view.year) {
      DrawCalendar(s);
      continue;
    }
    // The new month may need another number of weeks, and the height is set when the window is
    // opened. If opening fails, the visit ends with nothing stored.
    CloseWindow(s.window);
    if (!OpenCalendarWindow(s)) return;
  }
}

}  // namespace qv
