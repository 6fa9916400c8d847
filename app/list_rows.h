// The rows of the list screens 3, 4 and 7: a window of up to 14 consecutive
// records of the contact in key 1 order, starting at the file's
// topRowRecordNo, with the current record on its currentRow.
#pragma once

#include "records/application_files.h"

namespace qv {

// Paints the rows of a list file's screen, moving the window of rows by one
// record when currentRow is 0 or 15 after a step; a file of one row (or the
// list file of a record being added) is painted with its record on
// currentRow.  Installed as the screens' list-rows painter.
void PaintListRows(RecordFile& file);

}  // namespace qv
