// The search by key: the user picks one of the screen's named keys, types
// the beginning of a value, and lands on the only record that begins with
// it, or picks from the list of records opened at the nearest key.
//
// Letter case and accents make no difference: a key with a folded twin of
// our own (records/keys.h) is searched, and listed, in the twin ("gon",
// "GON" and "Gön" find Gonzalez).  Beside the named keys of the fixed
// indexes the search offers the telephone numbers of screens 1 and 2 by
// their digits, and on screen 1 the contact's kept e-mail addresses.
#pragma once

#include <cstdint>

#include "records/field_tables.h"

namespace qv {

// The key number last used in a search (1 at start); offered first next time.
extern int SearchKeyNo;

// Screen 1's key number for its contacts' e-mail addresses: the index is
// key 2 of the kept properties, whose records lead to their contact.
inline constexpr int kEmailSearchKey = 30;

// The name of a searchable key ("Company", "Last Name", ...), null for a key
// that cannot be chosen.
const char* SearchKeyName(FileId file, int key);

// Where the search of a file's key looks: the file and key of the index
// searched (the folded twin, the kept e-mail addresses, or the key itself).
struct SearchedIndex {
  FileId file;
  int key;
};
SearchedIndex SearchedIndexOf(FileId file, int key);
// The record of `file` a record found in the searched index stands for: the
// same record, or for a kept e-mail address its contact's; 0 for none.
int32_t RecordFoundFor(FileId file, const SearchedIndex& searched, int32_t found);

// Command 3: the search on CurrentScreen.
void SearchByKey();
// Commands 23 to 27: switch to the screen (1, 2, 3, 4 or 7) and search
// there, then back to the menu bar.
void SearchOnScreen(int screen);

}  // namespace qv
