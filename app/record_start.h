// The record state at the start of the main loop.
#pragma once

namespace qv {

// LastCommand 0, the screen-saver delay from the settings block, screen 1
// on top, the record flags off; every file's record state emptied and its
// buffer cleared, present when the file has records; then the files without
// parent (the contacts and the categories list) on their first records.
// Installs the list rows as the screens' list painter.  REQUIRES the files
// open.
void PrepareRecordState();

}  // namespace qv
