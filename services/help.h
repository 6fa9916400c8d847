// Context help: every help is a window shown until a key is pressed; an
// item without one gets a standard one-line box.  The help boxes of the
// choose box and the character picker are built here from fixed texts.
#pragma once

#include "screen/window.h"

namespace qv {

inline constexpr const char* kMissingHelpText =
    "No 'Context Sensitive Help' has been defined for this item.";

// Raises helpWindow to the top and shows it until a key other than F1 is
// pressed (F1 only shows it again); the key is taken.  The window is left
// open and hidden for its owner.  With a null window the missing-help box
// is shown on row 12 until any key, then closed.
void ShowHelp(Window* helpWindow);
// F1 on a data-entry field: the line of edit keys (at the bottom, or at the
// top when the cursor is near the bottom) together with ShowHelp.
void EditMenuHelp(Window* helpWindow);
// The choose box's F1 hook.
void ChooseHelp();
// F1 in the character picker.
void PickCharacterHelp();
// F1 in the list of records: its keys and clicks.
void RecordListHelp();

}  // namespace qv
