// The keys of the application files: which index files each file has, how a
// key is built from the record buffer, and the link from a sub-record to its
// contact.
//
// A key is the concatenation of field parts (a whole field's stored text
// without its zero, or [start, count] of it), rewritten by KeyForm into the
// form kept in the index:
//   - the contact number (characters 0..9 of file 1 keys 2 and 14 and of key
//     1 of files 2 to 7) right-justified in 10 characters;
//   - the date of file 3 key 1 (characters 10..17), of file 3 key 2 and of
//     file 7 key 2 (characters 0..7) in its ascending sort form;
//   - file 7 key 1, the history link key, ordered newest first: its date
//     (10..17) in the descending sort form, the first AM letter (18)
//     complemented, HR (19..20) as 99 minus its value, TMIN (21) and MIN (22)
//     each as 9 minus the digit.
// Key 1 of files 2 to 7 begins with the contact's RECORD_NO: a record belongs
// to the contact whose key 2 equals those first 10 characters.
//
// Shape: the key table (records/key_table.h) is keyed by FileId and key
// number (1..14); a key is built from a file object's buffer (BuildKey
// (out, file, key)), and the link prefix of a sub-file from its parent's
// buffer.
#pragma once

#include "records/application_files.h"
#include "records/key_table.h"

namespace qv {

// The parts of the key concatenated from the file's record buffer.  out holds
// kKeyBufferSize bytes; empty for a key outside the table.
char* ComposeKey(char* out, const RecordFile& file, int key);
// Rewrites text in place into its stored form and cuts it back to its own
// length: a typed "5" for the contact key becomes a single blank.  Any other
// file and key leave the text as it is.
void KeyForm(char* text, FileId file, int key);
// ComposeKey followed by KeyForm.
char* BuildKey(char* out, const RecordFile& file, int key);

// The parent's key built from the parent's record buffer, cut to the link
// length; empty for a file without parent.  out holds kKeyBufferSize bytes.
char* LinkPrefix(char* out, const RecordFile& file);

// Whether text begins with prefix (an empty prefix begins every text).
bool StartsWith(const char* text, const char* prefix);

}  // namespace qv
