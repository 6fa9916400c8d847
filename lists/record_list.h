// The list of records: a modal browse window over one index of a data file,
// in key order, one line per record, the current record always on the middle
// line.  The user scrolls, jumps by typing the beginning of a key, scrolls
// long lines sideways, shows keys only (Alt-B), zooms (Alt-Z), resizes
// (Alt-R) and moves (Alt-M) the window, and picks with Enter or F10.
//
// The list knows nothing of the application's records: three routines
// registered at start-up read a record, build its line or the heading, and
// rewrite typed text into the form of a key.  The list is not re-entrant.
#pragma once

#include <cstdint>

#include "engine/index_file.h"

namespace qv {

inline constexpr int kListRowTextSize = 256;
inline constexpr int kListRingSlots = 46;

// Reads the record whose number stands in file's current-record slot into
// the file's record buffer.
using ListRecordReaderFunction = void (*)(int file);
// kind 'H': the column heading of file and key; 'D': the display line of the
// record in the file's buffer.  out holds 256 bytes.  An empty 'D' line means
// the file has no display line: the list then shows keys only.
using ListLineBuilderFunction = void (*)(char* out, char kind, int file, int key);
// Rewrites typed text (in) into the form that key is stored in (out); the
// list passes its key buffer as both.
using ListKeyTransformerFunction = void (*)(char* out, int file, int key, const char* in);

// Installed by the program at start-up.  Without a reader or a line builder
// ListRecords shows nothing and returns -1; without a transformer typed text
// is searched as it stands.
void SetListRecordReader(ListRecordReaderFunction reader);
void SetListLineBuilder(ListLineBuilderFunction builder);
void SetListKeyTransformer(ListKeyTransformerFunction transformer);
// The application's current-record slot of a file (by file number); every
// key step the list makes passes the slot of its file, so the slot always
// holds the record of the entry the list stands on.  Installed with the
// routines.
using ListRecordSlotFunction = int32_t& (*)(int file);
void SetListRecordSlot(ListRecordSlotFunction slot);

// Start-up, once: the row ring (46 slots) and the three routines cleared.
void RecordListInit();

// REQUIRES: index stands on the entry to show on the middle line, and that
// entry's record number is in file's slot.  Returns the record chosen with
// Enter or F10 (0 when the middle row is empty), 0 for Esc, -1 when the list
// cannot be shown.  Afterwards index and slot stand on the entry the list
// last stepped to, not necessarily the one chosen.  The geometry is adjusted
// to the screen: an even height loses 1, below 5 becomes 5, above rows - 4
// becomes 21; the width is kept within 44 .. columns - 2.
int32_t ListRecords(int file, int key, const char* startKey, IndexFile& index, int left, int top,
                    int width, int height);

// What a test or a caller may read of the list while it runs (from the key
// routine) or after it returned.
struct RecordListView {
  int left = 0, top = 0, width = 0, height = 0;
  int middle = 0;  // record row of the current record
  int above = 0;   // rows above the middle holding records
  int below = 0;   // rows below it holding records
  int offset = 1;  // first column of the row texts shown
  bool brief = false;
  const char* typed = "";
};
RecordListView CurrentRecordListView();
// Record number of record row 1..height (0 empty, negative when read under
// another user's lock) and its text.
int32_t ListRowRecord(int row);
const char* ListRowText(int row);

// A generic display line: for each field in table order, skipping memo
// fields and fields above the operator's access level, " │ " and the field's
// display text; cut at 252 characters.
struct RecordLineField {
  char type = 'C';
  uint8_t accessLevel = 0;
  const char* picture = "";
  const char* value = "";
};
void BuildRecordLine(char* out, const RecordLineField* fields, int count, int operatorLevel);

}  // namespace qv
