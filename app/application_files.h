// The eight application files in the data path, each with its index files:
//   1 "LS1.DAT"      contacts             14 keys   created when missing
//   2 "LS2.DAT"      second address        8 keys   created when missing
//   3 "LS3.DAT"      scheduled items       2 keys   created when missing
//   4 "LS4.DAT"      contact categories    2 keys   created when missing
//   5 "LS5.DAT"      notes                 1 key    created when missing
//   6 "LS6.DAT"      notes                 1 key    created when missing
//   7 "LS7.DAT"      history               2 keys   created when missing
//   8 "CTGRIE1.DAT"  the categories list   1 key    shipped, never created
// Between OpenAllFiles (when it succeeds) and CloseAllFiles every slot of a
// file and of each of its defined keys holds an open handle; outside that
// time every slot is empty.
#pragma once

#include <string>

#include "engine/data_file.h"
#include "engine/index_file.h"

namespace qv {

struct ApplicationFile {
  const char* dataFileName;
  int rowsPerScreen;  // above 1: a list screen of up to 14 rows
  bool createdWhenMissing;
};
// REQUIRES file 1..8.
const ApplicationFile& ApplicationFileOf(int file);

// True when OpenAllFiles opened every data and index file and no
// CloseAllFiles came after; only this module changes it.
bool AllFilesOpen();

// Builds the field tables, then opens every file and index in the data path,
// creating files 1 to 7 (with all their indexes) when they do not open.  A
// data file that opens is never re-created, so a missing index of an existing
// file fails the start-up.  On failure everything opened is closed again and
// every slot is empty.  Sets and returns AllFilesOpen.
bool OpenAllFiles();
// Closes every open data and index file and empties the slots.  Doubles as
// the engine's fatal-error hook, so it does nothing for slots already empty.
void CloseAllFiles();

// A name of one of the application's files in the data path: the data and
// index files above, or a file of the program's own ("QV..."); the only
// names its journal may name.
bool IsApplicationFileName(const std::string& name);

// The open handles (null while the files are not open).
DataFile* DataFileSlot(int file);
IndexFile* IndexFileSlot(int file, int key);

}  // namespace qv
