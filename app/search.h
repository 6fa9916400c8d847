// The search by key: the user picks one of the screen's named keys, types
// the beginning of a value, and lands on the only record that begins with
// it, or picks from the list of records opened at the nearest key.
#pragma once

#include "records/field_tables.h"

namespace qv {

// The key number last used in a search (1 at start); offered first next time.
extern int SearchKeyNo;

// The name of a searchable key ("Company", "Last Name", ...), null for a key
// that cannot be chosen.
const char* SearchKeyName(FileId file, int key);

// Command 3: the search on CurrentScreen.
void SearchByKey();
// Commands 23 to 27: switch to the screen (1, 2, 3, 4 or 7) and search
// there, then back to the menu bar.
void SearchOnScreen(int screen);

}  // namespace qv
