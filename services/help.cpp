#include "services/help.h"

#include <cstring>
#include <iterator>
#include <string>

#include "screen/colour_set.h"
#include "console/keyboard.h"
#include "console/video.h"

namespace qv {
namespace {

constexpr int kMissingHelpRow = 12;
constexpr uint8_t kEditKeysAttribute = 0x3F;  // bright white on cyan
constexpr uint8_t kShadow = 0x08;
constexpr int kTitleTopLeft = 0;

constexpr const char* kEditKeysText =
    "Esc-Exit F10-Save&Exit F5-Clear Line (Memos : Ctrl+PgUp/PgDn-Prev/Next Field)";

constexpr const char* kChooseHelpLines[6] = {
    "Move the highlight bar over the",
    "required choice and press <Enter>,",
    "",
    "or press the character that",
    "corresponds to the first letter",
    "of the required choice.",
};

constexpr const char* kPickHelpLines[4] = {
    "Move the cursor block with the arrow keys and press",
    "<Enter>, or press any key of the standard keyboard to",
    "select that character.",
    "<Esc> aborts.",
};

constexpr const char* kListHelpLines[] = {
    "Up, Down, PgUp, PgDn    move through the list",
    "Left, Right, Tab,       scroll the rows sideways",
    "  Shift-Tab",
    "Letters and digits      go to the first key that",
    "                        begins with what is typed",
    "Backspace               take back a letter typed",
    "Enter, F10              take the middle row",
    "Click on a row          make it the middle row;",
    "                        a second click takes it",
    "Esc                     leave the list",
    "Alt-B keys only  Alt-Z zoom  Alt-R resize  Alt-M move",
};

// A hidden box in the help colours; null when it cannot be opened.
Window* OpenHelpBox(int x, int y, int width, int height, const uint8_t* frame, int titlePosition,
                    const char* title) {
  // The box becomes the top window when it opens, so TopWindow must be asked before anything else
  // opens one.
  if (!OpenWindow(0, x, y, width, height, kHelpBoxAttribute, kHelpBoxFrameAttribute,
                  kHelpBoxShadowAttribute, frame, titlePosition, title))
    return nullptr;
  return TopWindow();
}

const uint8_t* Frame(const char* characters) {
  return reinterpret_cast<const uint8_t*>(characters);
}

void ShowBuiltInHelp(int x, int y, int width, const char* const* lines, int count,
                     const std::string& title, int titlePosition) {
  Window* box =
      OpenHelpBox(x, y, width, count, Frame(kSingleFrame.c_str()), titlePosition, title.c_str());
  // Without this return a null box would make ShowHelp put up the missing-help text instead.
  if (!box) return;
  for (int row = 0; row < count; ++row) WriteText(lines[row], 0, 2, row + 1, box);
  ShowHelp(box);
  CloseWindow(box);
}

}  // namespace

void ShowHelp(Window* helpWindow) {
  Window* missing = nullptr;
  Window* shown = helpWindow;
  if (!shown) {
    const int length = static_cast<int>(std::strlen(kMissingHelpText));
    // The 59 characters of the text give x = (80 - 59) / 2 = 10 and width 61, which leaves one
    // blank on either side of text written at column 2. The centring assumes 80 columns.
    missing = OpenHelpBox((80 - length) / 2, kMissingHelpRow, length + 2, 1,
                          Frame(kHelpBoxFrame.c_str()), kTitleTopCentred, nullptr);
    if (!missing) {
      // Even with no box to show, one key is taken, as it would have been with the box.
      ReadKey();
      return;
    }
    WriteText(kMissingHelpText, 0, 2, 1, missing);
    shown = missing;
  } else {
    RaiseWindow(shown);
  }
  for (;;) {
    ShowWindow(Visibility::Shown, shown);
    const uint8_t key = ReadKey();
    ShowWindow(Visibility::Hidden, shown);
    // F1 repeats only a window the caller supplied; the missing-help box goes away on any key.
    if (missing || key != key::F1) break;
  }
  if (missing) CloseWindow(missing);
}

void EditMenuHelp(Window* helpWindow) {
  CursorState cursor;
  CursorOp(CursorOperation::Read, cursor);
  const int rows = Video().rows;
  // Keeps the line away from the cursor: on 25 rows a cursor at row 10 puts it at row 24, a cursor
  // at row 22 puts it at row 2.
  const int row = cursor.row < rows - 3 ? rows - 1 : 2;
  Window* line = nullptr;
  if (OpenWindow(0, 2, row, 78, 1, kEditKeysAttribute, kEditKeysAttribute, kShadow,
                 Frame(kSingleFrame.c_str()), kTitleTopCentred, " Edit Menu ")) {
    line = TopWindow();
    const int surplus = 78 - static_cast<int>(std::strlen(kEditKeysText));
    // The text has 77 characters, so surplus is 1 and writing starts at column 2; a text of 78 or
    // more would start at column 1.
    WriteText(kEditKeysText, kEditKeysAttribute, 1 + (surplus > 0 ? (surplus + 1) / 2 : 0), 1,
              line);
    ShowWindow(Visibility::Shown, line);
  }
  ShowHelp(helpWindow);
  if (line) CloseWindow(line);
}

void ChooseHelp() {
  // The 6 is also the box height and must change together with kChooseHelpLines; RecordListHelp
  // takes its count from the array instead.
  ShowBuiltInHelp(20, 10, 40, kChooseHelpLines, 6, Utf8ToCp437("─ Choose Help ─"),
                  kTitleTopCentred);
}

void RecordListHelp() {
  constexpr int kLines = static_cast<int>(std::size(kListHelpLines));
  ShowBuiltInHelp(12, 6, 56, kListHelpLines, kLines, Utf8ToCp437("─ List of Records Help ─"),
                  kTitleTopCentred);
}

void PickCharacterHelp() {
  ShowBuiltInHelp(12, 17, 57, kPickHelpLines, 4, Utf8ToCp437("┤ Pick Character ├"), kTitleTopLeft);
}

}  // namespace qv
