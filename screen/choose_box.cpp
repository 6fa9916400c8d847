/*
 * Shows a list in a framed box near the cursor and lets the user pick an item by the arrow keys,
 * by its first character or by a mouse click. ChooseBox opens the window, runs the key loop and
 * closes the window again, with one ChooseBoxState passed through all the steps. The settings and
 * the help hook are shared by every box of the program. ChooseInit has to run first, as it starts
 * the screen, window and keyboard code used here.
 */
#include "screen/choose_box.h"

#include <vector>
#include <utility>

#include "screen/choose_list.h"
#include "screen/colour_set.h"
#include "console/keyboard.h"
#include "console/video.h"
#include "screen/window.h"
#include "util/sound.h"

namespace qv {

namespace {

// The routine the choose box calls outward: F1 help.
struct ChooseBoxHooks {
  ChooseHelpFunction help = nullptr;
};
ChooseBoxHooks chooseHooks;

constexpr uint8_t kUpArrow = 0x18, kDownArrow = 0x19, kFrameLine = 0xC4;

struct ChooseBoxState {
  std::vector<std::string> stored, shown;
  int itemLength = 0, count = 0, visibleRows = 0, boxWidth = 0;
  // Both count from 1: current is the chosen item and barRow the window row it stands on. They
  // have to change together, since top() is worked out from the two.
  int current = 1, barRow = 1;
  Window* window = nullptr;
  int top() const { return current - barRow + 1; }  // first item shown
};

void DrawItem(const ChooseBoxState& s, int item, int row, uint8_t attribute) {
  std::string text = s.shown[item - 1];
  text.resize(s.boxWidth, ' ');
  WriteText(AsPlainCodedText(text).c_str(), attribute, 1, row, s.window);
}

void DrawItemsFrom(const ChooseBoxState& s, int first) {
  // Expects visibleRows items from first on; a first above count - visibleRows + 1 would read past
  // the end of the list.
  for (int row = 1; row <= s.visibleRows; ++row)
    DrawItem(s, first + row - 1, row, kChooseBoxAttribute);
}

// Straight on the screen in the frame's colours, after everything else has
// been drawn: a redraw of the window restores its plain frame.
void DrawScrollMarks(const ChooseBoxState& s) {
  if (s.count <= s.visibleRows) return;
  const int row = s.window->viewY + s.visibleRows;
  // With 30 items on 23 rows, top 1 shows only the down arrow; at top 8 the last row holds item
  // 30, so only the up arrow is left.
  const char marks[3] = {
      static_cast<char>(s.top() > 1 ? kUpArrow : kFrameLine),
      static_cast<char>(s.top() + s.visibleRows - 1 < s.count ? kDownArrow : kFrameLine), 0};
  WriteText(marks, 0, s.window->viewX + 3, row, nullptr);
}

int BoxColumn(const ChooseBoxState& s, int cursorColumn, int storedLength) {
  const int columns = Video().columns;
  // Right of the stored text if the box fits there, else left of the cursor, else centred. On 80
  // columns with the cursor at 60, a stored length of 10 and a box 15 wide, 71 + 15 + 1 passes 80,
  // so x becomes 60 - 15 - 1 = 44.
  int x = cursorColumn + storedLength + 1;
  if (x + s.boxWidth + 1 > columns) x = cursorColumn - s.boxWidth - 1;
  if (x <= 1) x = (columns - s.boxWidth) / 2;
  return x;
}

int BoxRow(const ChooseBoxState& s, int cursorRow) {
  const int rows = Video().rows;
  // The frame needs a row above and below the items; where the cursor's row leaves no room for it,
  // the box is centred instead.
  if (cursorRow == 1 || cursorRow + s.visibleRows + 1 > rows) return (rows - s.visibleRows) / 2;
  return cursorRow;
}

bool OpenBox(ChooseBoxState& s, std::string_view storedList, std::string_view shownList) {
  s.stored = NormalisedItems(storedList);
  s.shown = shownList.empty() ? s.stored : NormalisedItems(shownList);
  s.count = static_cast<int>(s.shown.size());
  if (s.count == 0) return false;
  // The first item alone sets the width; DrawItem pads or cuts each item to the box.
  s.itemLength = static_cast<int>(s.shown[0].size());
  // Two rows are kept for the frame: a 25-row screen shows at most 23 items and scrolls the rest.
  s.visibleRows = s.count < Video().rows - 2 ? s.count : Video().rows - 2;
  s.boxWidth = s.itemLength > 8 ? s.itemLength : 8;  // room for the title "Choose"
  CursorState cursor;
  CursorOp(CursorOperation::Read, cursor);
  const int storedLength = s.stored.empty() ? 0 : static_cast<int>(s.stored[0].size());
  if (!OpenWindow(0, BoxColumn(s, cursor.column, storedLength), BoxRow(s, cursor.row), s.boxWidth,
                  s.visibleRows, kChooseBoxAttribute, kChooseBoxFrameAttribute, 8,
                  kSingleFrame.c_str(), kTitleTopCentred, "Choose"))
    return false;
  s.window = TopWindow();
  ShowWindow(Visibility::Shown, s.window);
  DrawItemsFrom(s, 1);
  return true;
}

// The first item (in list order) whose first non-blank character is key.
int HotItem(const ChooseBoxState& s, uint8_t key) {
  for (int item = 1; item <= s.count; ++item) {
    const std::string& text = s.shown[item - 1];
    const std::size_t first = text.find_first_not_of(' ');
    if (first != std::string::npos && static_cast<uint8_t>(text[first]) == key) return item;
  }
  return 0;
}

void MoveUp(ChooseBoxState& s) {
  if (s.current <= 1) return;
  --s.current;
  // The bar moves within the window while it can; at the top row it stays and the items scroll by
  // one. RunBox draws the bar itself on its next round.
  if (s.barRow > 1)
    --s.barRow;
  else
    DrawItemsFrom(s, s.current);
}

void MoveDown(ChooseBoxState& s) {
  if (s.current >= s.count) return;
  ++s.current;
  if (s.barRow < s.visibleRows)
    ++s.barRow;
  else
    DrawItemsFrom(s, s.current - s.visibleRows + 1);
}

// A left click on an item of the box chooses it, as Enter on it would.
bool ChooseBoxClick(ChooseBoxState& box, const MouseClick& click, uint8_t* key) {
  ChooseBoxState* s = &box;
  if (s->window == nullptr || click.buttons != 1) return false;
  const int row = click.row - s->window->canvasY + 1;
  const int column = click.column - s->window->canvasX + 1;
  if (row < 1 || row > s->visibleRows || column < 1 || column > s->boxWidth) return false;
  const int item = s->top() + row - 1;
  if (item > s->count) return false;
  s->current = item;
  // Row and item are set together, which leaves top() unchanged. The click then goes on as Enter
  // and ends the box through the same path as the key.
  s->barRow = row;
  *key = key::Enter;
  return true;
}

uint8_t ReadBoxKey(ChooseBoxState& s) {
  // The handler holds a reference to the box state, so it must not outlive this wait for a key.
  const ClickHandlerScope clicks(
      [&s](const MouseClick& click, uint8_t* key) { return ChooseBoxClick(s, click, key); });
  return ReadKey();
}

// Runs the keys until the box ends; returns false on Esc.
bool RunBox(ChooseBoxState& s) {
  ChooseBoxSettings& settings = ChooseSettings();
  for (;;) {
    DrawItem(s, s.current, s.barRow, FieldAttributes().active);
    DrawScrollMarks(s);
    uint8_t key = ReadBoxKey(s);
    if (key >= 'a' && key <= 'z') key = static_cast<uint8_t>(key - 'a' + 'A');
    // The bar is taken off before the key is handled, while current and barRow still tell where it
    // was drawn.
    DrawItem(s, s.current, s.barRow, kChooseBoxAttribute);
    if (settings.escapeAllowed) settings.lastKey = key;
    switch (key) {
      case key::Enter:
      case key::F10: return true;
      case ' ': break;
      case key::F1:
        if (chooseHooks.help) chooseHooks.help();
        break;
      case key::Up: MoveUp(s); break;
      case key::Down: MoveDown(s); break;
      default:
        // When Esc is not allowed it is treated like any other key: it is looked up as a first
        // character and otherwise beeps.
        if (key == key::Esc && settings.escapeAllowed) return false;
        if (const int item = HotItem(s, key)) {
          // barRow is left behind here, which does no harm because the box closes without drawing
          // again.
          s.current = item;
          return true;
        }
        Beep(BeepKind::ShortHigh);
    }
  }
}

}  // namespace

ChooseBoxSettings& ChooseSettings() {
  static ChooseBoxSettings settings;
  return settings;
}

ChooseHelpFunction SetChooseHelpHook(ChooseHelpFunction hook) {
  // Gives back the previous hook, so a caller can put it back later.
  return std::exchange(chooseHooks.help, hook);
}

void ChooseInit() {
  static bool started = false;
  if (started) return;
  started = true;
  BreakAndErrorInit();
  VideoInit();
  WindowsInit();
  KeyboardInit();
  // Set at the first call only; a later ChooseInit leaves a changed setting alone.
  ChooseSettings().escapeAllowed = false;
}

// Returns the number of the chosen item, counted from 1, or 0 with an empty value when the list is
// empty, the window cannot be opened or the user leaves with Esc.
int ChooseBox(std::string_view storedList, std::string_view shownList, std::string& value) {
  value.clear();
  ChooseBoxState s;
  if (!OpenBox(s, storedList, shownList)) return 0;
  const bool chosen = RunBox(s);
  CloseWindow(s.window);
  if (!chosen) return 0;
  // The shown list may be longer than the stored one; an item beyond its end still returns its
  // number, but value stays empty.
  if (s.current <= static_cast<int>(s.stored.size())) value = s.stored[s.current - 1];
  return s.current;
}

void ChooseValue(std::string& status, std::string_view storedList, std::string_view shownList,
                 std::string& value) {
  ChooseBox(storedList, shownList, value);
  status = "ERROR";
}

}  // namespace qv
