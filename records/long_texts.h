// Texts longer than their field: the first part in the field, the rest in
// a memo chain of the same file (records/memo_chains.h) named by a memo
// field of the record.  Used by the files of our own, whose values (a
// photo, a long UID) have no fixed length.
#pragma once

#include <string>
#include <string_view>

#include "records/application_files.h"

namespace qv {

// Puts text into `field` (its first placeholder-count bytes, blank-padded)
// and the rest into the chain named by `more`, which replaces the chain the
// buffer named (that one's records are reused or deleted).  The record
// itself is the caller's to write.
void StoreLongText(RecordFile& file, FieldRef field, FieldRef more, std::string_view text);
// The text of `length` bytes so stored.
std::string ReadLongText(RecordFile& file, FieldRef field, FieldRef more, std::size_t length);
// The text so stored when its length was not kept: its trailing blanks are
// taken off (the texts stored without a length have none).
std::string ReadLongTextTrimmed(RecordFile& file, FieldRef field, FieldRef more);
// Deletes the chain the buffer names and sets `more` to 0.
void DropLongTextChain(RecordFile& file, FieldRef more);

}  // namespace qv
