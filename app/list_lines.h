// The lines the list of records shows for each file and key: a column
// heading, and a display line for the record in the file's record buffer.
#pragma once

namespace qv {

inline constexpr int kListLineLength = 255;

// kind 'H': the heading of file and key; 'D': the display line of the
// record in file's buffer.  out holds 256 bytes and always receives 255
// characters (blank-padded) and a zero.  Registered with the list of
// records.
void ListLineBuilder(char* out, char kind, int file, int key);

// Installs the application's routines and current-record slots with the
// list of records: the record reader (a record of any contact, loaded
// without its sub-files), ListLineBuilder and KeyForm for typed text.
void RegisterListRoutines();

}  // namespace qv
