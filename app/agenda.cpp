/*
 * Turns scheduled items into rows of text, shows them in a pop-up box and jumps to the record
 * behind the row the user picks. ShowAgenda drives it: BuildAgendaRows sorts the items and renders
 * headings and item rows, RunBox opens the window and runs the key loop, and the chosen record
 * number comes back for the screen switch. The helpers share one Box, whose top and current are
 * indexes into its rows; drawing and clicks translate between those indexes and window lines.
 * Headings carry record 0 and cannot become current.
 */
#include "app/agenda.h"

#include <algorithm>
#include <utility>

#include "app/screen_state.h"
#include "app/screen_switch.h"
#include "app/trace_back.h"
#include "console/keyboard.h"
#include "console/video.h"
#include "menu/menu_runner.h"
#include "platform/clock.h"
#include "platform/cp437.h"
#include "screen/colour_set.h"
#include "screen/window.h"
#include "services/help.h"
#include "util/sound.h"
#include "util/strings.h"

namespace qv {
namespace {

constexpr int kScheduleScreen = 3;
constexpr int kBoxWidth = 78;
constexpr uint8_t kBoxTextAttribute = 15;  // the colours of the list of records
constexpr uint8_t kBoxFrameAttribute = 31;
constexpr uint8_t kBoxShadow = 8;
constexpr uint8_t kMarkAttribute = 0x4F;  // bright white on red, as the notices
constexpr int kDescriptionWidth = 24;
constexpr int kMarkColumn = 2;
constexpr char kColumnSeparator = static_cast<char>(0xB3);  // "│"

std::string Padded(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

// Over the columns of ItemText.
const std::string kColumnHeading = "   " + Padded("Date", 11) + Padded("Time", 10) +
                                   Padded("Kind", 9) + Padded("Description", 25) +
                                   kColumnSeparator + " Contact";
// Code-page literals are named before they are used (clang 14 cannot take
// them as temporaries in an initializer).
constexpr const auto& kHelpLine =
    "↑↓ PgUp PgDn Home End   ◄─┘ = Go to the contact   Esc = Close"_cp437;
constexpr const auto& kCutMark = "»"_cp437;

// The first n characters and "»" when the text is longer, else a blank.
std::string Fit(const std::string& text, std::size_t n) {
  // The result has n + 1 characters whatever the input, so the separator after it stays aligned:
  // with n = 24, a text of 30 gives 24 characters and the mark, a text of 10 gives those 10 and 15
  // blanks.
  std::string fitted = text.substr(0, n);
  fitted.resize(n, ' ');
  return fitted + (text.size() > n ? kCutMark.c_str() : " ");
}

// A company equal to the name is shown once, and without a name the company stands alone, with no
// comma.
std::string WhoOf(const ScheduledItem& item) {
  std::string who = item.name;
  if (!item.company.empty() && item.company != item.name)
    who += (who.empty() ? "" : ", ") + item.company;
  return who;
}

// The widths must match kColumnHeading: 3 blanks, date 10 + 1, time 8 + 2, kind 8 + 1 and
// description 24 + 1 put the separator after 58 characters in both.
std::string ItemText(const ScheduledItem& item, bool withDate) {
  char time[12] = "";
  std::string when = item.timed ? std::string(TwelveHourText(item.wall, time)) : "";
  // Right-aligns the time in 8 characters. The min keeps the unsigned subtraction from wrapping
  // round if the text is longer.
  when.insert(0, 8 - std::min<std::size_t>(8, when.size()), ' ');
  std::string kind = item.kind;
  kind.resize(8, ' ');
  const std::string date = withDate ? ListDateText(item.date) : std::string(10, ' ');
  std::string text = "   " + date + " " + when + "  " + kind + " " +
                     Fit(item.description, kDescriptionWidth) + kColumnSeparator + " " +
                     WhoOf(item);
  text.resize(kBoxWidth, ' ');
  return text;
}

std::string DayHeading(DayNumber day, DayNumber today) {
  std::string heading = LongDate(DayNumberToStoredDate(day));
  while (!heading.empty() && heading.back() == ' ') heading.pop_back();
  if (day == today) heading += "  today";
  if (day == today + 1) heading += "  tomorrow";
  return " " + heading;
}

// Minutes into the day, untimed items first.
int MinuteOf(const ScheduledItem& item) {
  // 14:30 gives 870 and midnight 0, so -1 sorts an untimed item before even a midnight one.
  return item.timed ? item.wall.hour * 60 + item.wall.minute : -1;
}

struct Box {
  std::vector<AgendaRow> rows;
  Window* window = nullptr;
  int listRows = 1;  // rows between the column heading and the help line
  int top = 0;       // the row shown first
  int current = -1;  // the current item's row, -1 when there is none
};

void DrawRow(Box& box, int shownRow) {
  const int index = box.top + shownRow;
  const FieldAttributeSet& colours = FieldAttributes();
  const int y = shownRow + 2;
  if (index >= static_cast<int>(box.rows.size())) {
    // Lines below the last row are blanked too, which wipes whatever was drawn there before.
    WriteText(AsPlainCodedText(std::string(kBoxWidth, ' ')).c_str(), colours.active, 1, y,
              box.window);
    return;
  }
  const AgendaRow& row = box.rows[static_cast<std::size_t>(index)];
  const uint8_t attribute = row.heading            ? colours.inactive
                            : index == box.current ? colours.edit
                                                   : colours.active;
  std::string text = row.text;
  text.resize(kBoxWidth, ' ');
  WriteText(AsPlainCodedText(text).c_str(), attribute, 1, y, box.window);
  // Must follow the row's text, because it overwrites the second of the three blanks ItemText
  // starts with.
  if (row.overdue) WriteText("!", kMarkAttribute, kMarkColumn, y, box.window);
}

void DrawList(Box& box) {
  for (int shown = 0; shown < box.listRows; ++shown) DrawRow(box, shown);
}

// The current row in view; an item right under its heading shows it too.
void KeepCurrentInView(Box& box) {
  if (box.current < 0) return;
  int wanted = box.current;
  if (wanted > 0 && box.rows[static_cast<std::size_t>(wanted) - 1].heading) --wanted;
  if (wanted < box.top) box.top = wanted;
  // With 19 rows shown and top 0, current 19 gives top 1 and becomes the last row shown. Coming
  // after the heading test, this keeps the item itself in view even if its heading does not fit.
  if (box.current >= box.top + box.listRows) box.top = box.current - box.listRows + 1;
}

// The item `steps` items away from the current one (negative: back),
// stopping at the first and the last; false when it cannot move.
bool MoveBy(Box& box, int steps) {
  if (box.current < 0) return false;
  const int direction = steps < 0 ? -1 : 1;
  int at = box.current, moved = 0;
  // moved takes the sign of steps, so one test ends both directions, and headings are not counted.
  // Asking for 19 items with 5 left stops at the last one and still counts as a move.
  for (int i = box.current + direction;
       i >= 0 && i < static_cast<int>(box.rows.size()) && moved != steps; i += direction) {
    if (box.rows[static_cast<std::size_t>(i)].heading) continue;
    at = i;
    moved += direction;
  }
  if (at == box.current) return false;
  box.current = at;
  KeepCurrentInView(box);
  return true;
}

int FirstItem(const Box& box) {
  for (std::size_t i = 0; i < box.rows.size(); ++i)
    if (!box.rows[i].heading) return static_cast<int>(i);
  return -1;
}

bool ClickOnRow(Box& box, const MouseClick& click, uint8_t* key) {
  const Window* w = box.window;
  if (click.buttons != 1 || w == nullptr) return false;
  // The reverse of DrawRow's placing: list row 0 is the window's second line, at viewY + 1.
  const int shownRow = click.row - w->viewY - 1;
  if (click.column < w->viewX || click.column >= w->viewX + w->viewWidth || shownRow < 0 ||
      shownRow >= box.listRows)
    return false;
  const int index = box.top + shownRow;
  if (index >= static_cast<int>(box.rows.size()) ||
      box.rows[static_cast<std::size_t>(index)].heading)
    return false;
  // The click both selects the item and reports Enter, the key RunBox takes as the choice.
  box.current = index;
  *key = key::Enter;
  return true;
}

// Runs the box; the chosen item's record, 0 for Esc.
int32_t RunBox(Box& box) {
  // A 25-row display gives height 21: the column heading, 19 list rows and the help line. The
  // floor of 5 leaves 3 list rows.
  const int height = std::max(5, Video().rows - 4);
  if (!OpenWindow(0, 2, 2, kBoxWidth, height, kBoxTextAttribute, kBoxFrameAttribute, kBoxShadow,
                  kSingleFrame.c_str(), kTitleTopCentred,
                  (" " + std::string(kAgendaTitle) + " ").c_str()))
    return 0;
  box.window = TopWindow();
  box.listRows = height - 2;
  const FieldAttributeSet& colours = FieldAttributes();
  std::string heading = kColumnHeading;
  heading.resize(kBoxWidth, ' ');
  WriteText(AsPlainCodedText(heading).c_str(), colours.inactive, 1, 1, box.window);
  char help[256];
  CenterString(help, kHelpLine.c_str(), kBoxWidth);
  WriteText(AsPlainCodedText(help).c_str(), colours.edit, 1, height, box.window);
  box.current = FirstItem(box);
  box.top = 0;
  KeepCurrentInView(box);
  DrawList(box);
  ShowWindow(Visibility::Shown, box.window);
  // The handler refers to box, which belongs to the caller and so outlives this scope.
  const ClickHandlerScope clicks(
      [&box](const MouseClick& click, uint8_t* key) { return ClickOnRow(box, click, key); });
  int32_t chosen = 0;
  for (;;) {
    const uint8_t key = ReadKey();
    const bool extended = Keyboard().lastKeyExtended;
    bool moved = true;
    if (!extended && key == key::Enter) {
      // Happens when the list holds just the "nothing scheduled" heading; there is no row to
      // index.
      if (box.current < 0) {
        Beep(BeepKind::Refused);
        continue;
      }
      chosen = box.rows[static_cast<std::size_t>(box.current)].record;
      break;
    }
    if (!extended && key == key::Esc) break;
    if (!extended) {
      Beep(BeepKind::Refused);
      continue;
    }
    switch (key) {
      case key::Up: moved = MoveBy(box, -1); break;
      case key::Down: moved = MoveBy(box, 1); break;
      // A page is listRows items, not lines, so with headings in between it can span more than the
      // box shows.
      case key::PgUp: moved = MoveBy(box, -box.listRows); break;
      case key::PgDn: moved = MoveBy(box, box.listRows); break;
      // There are at least as many rows as items, so this many steps reach the first item from
      // anywhere.
      case key::Home: moved = MoveBy(box, -static_cast<int>(box.rows.size())); break;
      case key::End: moved = MoveBy(box, static_cast<int>(box.rows.size())); break;
      case key::F1: ShowHelp(HelpWindows().windows[kAgendaHelpWindow]); break;
      default: moved = false; break;
    }
    if (!moved && key != key::F1) Beep(BeepKind::Refused);
    DrawList(box);
  }
  CloseWindow(box.window);
  return chosen;
}

}  // namespace

// The items come by value, so sorting them leaves the caller's list as it was.
std::vector<AgendaRow> BuildAgendaRows(std::vector<ScheduledItem> items, int64_t now) {
  const platform::LocalTime clock = platform::CalendarSecondsToLocalTime(now);
  const DayNumber today = DateToDayNumber(ComposeStoredDate(clock.day, clock.month, clock.year));
  // Stable, so items of the same day and minute keep the order they came in.
  std::stable_sort(items.begin(), items.end(), [](const ScheduledItem& a, const ScheduledItem& b) {
    return a.day != b.day ? a.day < b.day : MinuteOf(a) < MinuteOf(b);
  });
  // Only today's items need the moment: the others lie wholly before or
  // after it.
  const auto overdue = [&](const ScheduledItem& item) {
    if (item.day != today) return item.day < today;
    // An untimed item of today is not overdue; a timed one is from its very minute on, since
    // equality counts.
    return item.timed && DueMoment(item.wall) <= now;
  };
  std::vector<AgendaRow> rows;
  bool headed = false;
  for (const ScheduledItem& item : items) {
    if (!overdue(item)) continue;
    if (!headed) rows.push_back({true, false, std::string(" ") + kOverdueHeading, 0});
    headed = true;
    rows.push_back({false, true, ItemText(item, true), item.record});
  }
  DayNumber shownDay = 0;
  for (const ScheduledItem& item : items) {
    if (overdue(item)) continue;
    // The items are in day order, so a change of day is enough to start a new heading.
    if (item.day != shownDay) rows.push_back({true, false, DayHeading(item.day, today), 0});
    shownDay = item.day;
    rows.push_back({false, false, ItemText(item, false), item.record});
  }
  // Added as a heading, so FirstItem finds no item and Enter is refused.
  if (rows.empty()) rows.push_back({true, false, std::string("  ") + kNothingScheduled, 0});
  return rows;
}

void ShowAgenda() {
  Box box;
  box.rows =
      BuildAgendaRows(ScheduledItemsBetween(kFirstDay, kLastDay), platform::CalendarSeconds());
  const int32_t chosen = RunBox(box);
  // 0 stands for Esc and also for a window that could not be opened.
  if (chosen <= 0) return;
  // As a search hit on screen 3: the item current, its contact with it.
  CurrentScreen = kScheduleScreen;
  ShowScreen(' ');
  GoToRecord(chosen);
  // Repeats until nothing is left to leave, so nested submenus are closed as well as the
  // innermost.
  while (LeaveSubmenu(ApplicationMenus())) {
  }
}

}  // namespace qv
